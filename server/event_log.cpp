#include "event_log.h"

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <iconv.h>
#include <unistd.h>

#include "text_checks.h"

int event_log = 0;

namespace {

// Longer lines are cut: every line that chatd makes is far shorter.
constexpr std::size_t LINE_SIZE = 1024;
const char LINE_START[] = "chatd: ";

iconv_t to_utf8 = reinterpret_cast<iconv_t>(-1);

// Resumed after a signal and after a short write: the line still goes out as one write() when
// the descriptor takes it, which pipes, sockets and files do for a line this short.
void write_whole(const char *bytes, std::size_t length)
{
    while (length > 0) {
        ssize_t written = write(STDERR_FILENO, bytes, length);
        if (written == -1 && errno == EINTR)
            continue;
        if (written <= 0)
            return;
        bytes += written;
        length -= static_cast<std::size_t>(written);
    }
}

void write_line(const char *format, va_list arguments)
{
    char line[LINE_SIZE];
    std::size_t length = sizeof LINE_START - 1;
    std::snprintf(line, sizeof line, "%s", LINE_START);
    int text = std::vsnprintf(line + length, sizeof line - length - 1, format, arguments);
    if (text < 0)
        return;
    length += static_cast<std::size_t>(text) < sizeof line - length - 1
                  ? static_cast<std::size_t>(text)
                  : sizeof line - length - 2;
    line[length++] = '\n';
    write_whole(line, length);
}

// The code point of the UTF-8 character that utf8 begins with.
char32_t first_code_point(const unsigned char *utf8)
{
    if (utf8[0] < 0x80)
        return utf8[0];
    if (utf8[0] < 0xe0)
        return (utf8[0] & 0x1f) << 6 | (utf8[1] & 0x3f);
    if (utf8[0] < 0xf0)
        return (utf8[0] & 0x0f) << 12 | (utf8[1] & 0x3f) << 6 | (utf8[2] & 0x3f);
    return (utf8[0] & 0x07) << 18 | (utf8[1] & 0x3f) << 12 | (utf8[2] & 0x3f) << 6 |
           (utf8[3] & 0x3f);
}

// What a reader sees as itself. Not: control characters (C0, DEL, C1), the backslash that starts
// the escapes, and the user-defined area, which shows as nothing or as anything.
bool shows_as_itself(char32_t c)
{
    return c >= 0x20 && c != 0x7f && !(c >= 0x80 && c < 0xa0) && c != '\\' &&
           !(c >= 0xe000 && c <= 0xf8ff);
}

// The character of length bytes at bytes in UTF-8, into utf8 (at least 8 bytes). Returns its
// length, or 0 when it is no code page 932 character (or nothing converts).
std::size_t convert_character(const unsigned char *bytes, std::size_t length, char *utf8)
{
    if (to_utf8 == reinterpret_cast<iconv_t>(-1)) {
        if (length != 1 || bytes[0] >= 0x80)
            return 0;
        utf8[0] = static_cast<char>(bytes[0]);
        return 1;
    }
    char *in = const_cast<char *>(reinterpret_cast<const char *>(bytes));
    std::size_t in_left = length;
    char *out = utf8;
    std::size_t out_left = 8;
    if (iconv(to_utf8, &in, &in_left, &out, &out_left) == static_cast<std::size_t>(-1) ||
        in_left != 0) {
        iconv(to_utf8, nullptr, nullptr, nullptr, nullptr);
        return 0;
    }
    return 8 - out_left;
}

}  // namespace

// glibc finds and loads its converter here, before any fork and before any sandbox could hide it.
// Without one, the log shows the bytes of every non-ASCII character as escapes.
void open_event_log()
{
    to_utf8 = iconv_open("UTF-8", "CP932");
}

void write_error_line(const char *format, ...)
{
    va_list arguments;
    va_start(arguments, format);
    write_line(format, arguments);
    va_end(arguments);
}

void log_event(const char *format, ...)
{
    if (!event_log)
        return;
    va_list arguments;
    va_start(arguments, format);
    write_line(format, arguments);
    va_end(arguments);
}

// A lead byte whose pair is no character is escaped alone: the byte after it may begin one.
void name_for_log(const char *name, char (&text)[LOGGED_NAME_SIZE])
{
    const unsigned char *at = reinterpret_cast<const unsigned char *>(name);
    std::size_t out = 0;
    for (std::size_t taken = 0; *at != 0 && taken < HANDLE_NAME_FIELD_SIZE - 1;) {
        std::size_t length = is_lead_byte(at[0]) && at[1] != 0 ? 2 : 1;
        char utf8[8];
        std::size_t converted = convert_character(at, length, utf8);
        if (converted == 0)
            length = 1;
        if (converted > 0 &&
            shows_as_itself(first_code_point(reinterpret_cast<unsigned char *>(utf8)))) {
            for (std::size_t i = 0; i < converted; ++i)
                text[out++] = utf8[i];
        } else if (length == 1 && at[0] == '\\') {
            text[out++] = '\\';
            text[out++] = '\\';
        } else {
            for (std::size_t i = 0; i < length; ++i)
                out += static_cast<std::size_t>(
                    std::snprintf(text + out, sizeof text - out, "\\x%02X", at[i]));
        }
        at += length;
        taken += length;
    }
    text[out] = '\0';
}
