// Formatting and parsing of the protocol's lines over plain char buffers. Nothing here allocates,
// so the server uses these on its serving path; the client uses the same ones.
#pragma once

#include <cstddef>

#include "protocol.h"

// Writes "LGIN %03d%03d%03d %s\r\n" into line. Returns the length of the line, or -1 when it
// does not fit into size bytes with its zero.
int format_login_line(char *line, std::size_t size, int red, int green, int blue, const char *name);

// Writes "SEND %s\r\n" with the text into line. Returns the length of the line, or -1 when it does
// not fit into size bytes with its zero.
int format_send_line(char *line, std::size_t size, const char *text);

// Reads the tail of an LGIN line (the bytes behind "LGIN ") the way the server does, with the scan
// format "%03d%03d%03d %30s" built from HANDLE_NAME_WIDTH: three numbers of at most three
// characters each, any run of white space, and a name of which the first 30 bytes count. The name
// is zeroed first, so a tail without a name leaves it empty; colours not converted keep their values.
void scan_login_tail(const char *tail, int *red, int *green, int *blue,
                     char name[HANDLE_NAME_FIELD_SIZE]);

// Formats one of the three notices (LOGIN_NOTICE_FORMAT, LOGOUT_NOTICE_FORMAT,
// TIMEOUT_NOTICE_FORMAT) into record. Returns its length.
int compose_notice(char record[BOARD_TEXT_SIZE], const char *notice_format, int red, int green,
                   int blue, const char *name);

// Composes the record line of a posted text: the prefix "%03d%03d%03d\t%s\t" and the text, which is
// the bytes of the SEND line behind "SEND " up to its first CR or LF, control characters other
// than TAB replaced by CONTROL_CHARACTER_REPLACEMENT. When the text was followed by nothing but
// its line end (CR LF or LF) and the whole fits into RECORD_LINE_MAX bytes, the record keeps that
// line end; otherwise (a lone CR, no line end, too long) the text is cut to what fits and ends
// with CR LF. So a record never holds a CR or LF before its line end. Returns the length.
int compose_send_record(char record[BOARD_TEXT_SIZE], int red, int green, int blue,
                        const char *name, const char *text);

// Formats a roster reply's line for a logged-in user, "%03d%03d%03d\t%s\r\n" (name at most
// HANDLE_NAME_WIDTH bytes), into line. Returns its length.
int compose_member_line(char line[MEMBER_LINE_MAX + 1], int red, int green, int blue,
                        const char *name);

// A record line as the client shows it.
struct RecordFields {
    int red;
    int green;
    int blue;
    char name[HANDLE_NAME_FIELD_SIZE];  // the sender, cut to fit
    char text[BOARD_TEXT_SIZE];         // everything behind the second TAB, blanks kept, without
                                        // the line end; cut to fit
};

// Reads a record line (with or without its line end): the colour code as "%03d%03d%03d" reads it,
// a TAB, the sender up to the next TAB, and the text. Every field is bounded; nothing is written
// past it. Returns the number of fields found: 5 for a whole record line (an empty text counts),
// fewer when the line stops early.
int parse_record_line(const char *line, RecordFields *fields);
