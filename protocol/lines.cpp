/*
 * Turns colours, names and texts into wire lines and back, in buffers the caller owns and with no
 * state kept between calls. The formats come from protocol.cpp, apart from the colour scan in
 * parse_record_line. Composing and parsing mirror each other: compose_send_record puts no CR or LF
 * of the text before the line end, and parse_record_line takes one line end off again. The two
 * format_ functions answer -1 when the buffer is too small.
 */
#include "lines.h"

#include <cstdio>
#include <cstring>

#include "text_checks.h"

namespace {

const int LOGIN_SCAN_FORMAT_SIZE = 64;

// Copies at most field_size - 1 bytes of [begin, end) and a zero.
void copy_bounded(char *field, std::size_t field_size, const char *begin, const char *end)
{
    std::size_t length = static_cast<std::size_t>(end - begin);
    // One byte stays free for the zero, so field_size must be at least 1: at 0 the subtraction
    // would wrap.
    if (length > field_size - 1)
        length = field_size - 1;
    std::memcpy(field, begin, length);
    field[length] = '\0';
}

bool is_line_end(char c)
{
    return c == '\0' || c == '\r' || c == '\n';
}

}  // namespace

int format_login_line(char *line, std::size_t size, int red, int green, int blue, const char *name)
{
    int length = std::snprintf(line, size, LOGIN_LINE_FORMAT, red, green, blue, name);
    // snprintf returns the length the whole line needs, so a result equal to size already means a
    // lost byte: "LGIN 255000128 bob\r\n" is 20 bytes and needs size 21.
    if (length < 0 || static_cast<std::size_t>(length) >= size)
        return -1;
    return length;
}

int format_send_line(char *line, std::size_t size, const char *text)
{
    int length = std::snprintf(line, size, SEND_LINE_FORMAT, text);
    if (length < 0 || static_cast<std::size_t>(length) >= size)
        return -1;
    return length;
}

void scan_login_tail(const char *tail, int *red, int *green, int *blue,
                     char name[HANDLE_NAME_FIELD_SIZE])
{
    char scan_format[LOGIN_SCAN_FORMAT_SIZE];
    std::snprintf(scan_format, sizeof scan_format, LOGIN_SCAN_FORMAT_TEMPLATE, HANDLE_NAME_WIDTH);
    std::memset(name, 0, HANDLE_NAME_FIELD_SIZE);
    // %s stops at white space, which drops the line end: "255000128 bob\r\n" gives 255, 0, 128 and
    // "bob".
    std::sscanf(tail, scan_format, red, green, blue, name);
}

int compose_notice(char record[BOARD_TEXT_SIZE], const char *notice_format, int red, int green,
                   int blue, const char *name)
{
    return std::snprintf(record, BOARD_TEXT_SIZE, notice_format, red, green, blue, name);
}

int compose_member_line(char line[MEMBER_LINE_MAX + 1], int red, int green, int blue,
                        const char *name)
{
    return std::snprintf(line, MEMBER_LINE_MAX + 1, MEMBER_LINE_FORMAT, red, green, blue, name);
}

int compose_send_record(char record[BOARD_TEXT_SIZE], int red, int green, int blue,
                        const char *name, const char *text)
{
    int prefix_length =
        std::snprintf(record, BOARD_TEXT_SIZE, RECORD_PREFIX_FORMAT, red, green, blue, name);

    // The text ends at its first CR or LF. Only a line end, CR LF or LF, may follow it there:
    // a lone CR would let every client start a second line, one that reads as a notice.
    int text_length = static_cast<int>(std::strcspn(text, "\r\n"));
    const char *line_end = text + text_length;
    bool ends_line = std::strcmp(line_end, "\r\n") == 0 || std::strcmp(line_end, "\n") == 0;
    int line_end_length = static_cast<int>(std::strlen(line_end));
    // With "a\rb\r\n" the text length is 1 and the rest is no plain line end, so the record
    // carries "a" and CR LF.
    if (!ends_line || prefix_length + text_length + line_end_length > RECORD_LINE_MAX) {
        line_end = "\r\n";
        line_end_length = LINE_END_LENGTH;
        int room = RECORD_LINE_MAX - LINE_END_LENGTH - prefix_length;
        if (text_length > room)
            text_length = room > 0 ? room : 0;
    }

    // A terminal client would run a control character as an escape.
    char *end = record + prefix_length;
    for (int i = 0; i < text_length; ++i)
        *end++ = is_control_character(text[i]) ? CONTROL_CHARACTER_REPLACEMENT : text[i];
    // The extra byte is the zero behind line_end.
    std::memcpy(end, line_end, line_end_length + 1);
    return static_cast<int>(end - record) + line_end_length;
}

int parse_record_line(const char *line, RecordFields *fields)
{
    std::memset(fields, 0, sizeof *fields);

    int colour_length = 0;
    // %n is stored only after all three numbers and is not counted in the result. It gives the
    // width really read, since %d also skips leading blanks.
    int colours = std::sscanf(line, "%03d%03d%03d%n", &fields->red, &fields->green,
                              &fields->blue, &colour_length);
    if (colours < 3)
        return colours < 0 ? 0 : colours;

    const char *name = line + colour_length;
    if (*name != '\t')
        return 3;
    ++name;
    const char *name_end = name;
    while (*name_end != '\t' && !is_line_end(*name_end))
        ++name_end;
    copy_bounded(fields->name, sizeof fields->name, name, name_end);
    if (*name_end != '\t')
        return 4;

    const char *text = name_end + 1;
    const char *text_end = text + std::strlen(text);
    // LF goes first because CR stands before it; the comparison keeps an empty text from looking
    // back at the TAB.
    if (text_end > text && text_end[-1] == '\n')
        --text_end;
    if (text_end > text && text_end[-1] == '\r')
        --text_end;
    copy_bounded(fields->text, sizeof fields->text, text, text_end);
    return 5;
}
