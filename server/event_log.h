// The event log (--log): one line per event that an operator follows, on standard error, where
// the journal keeps it for the service: the start, each connection, login, logout, time-out and
// refusal, the end of each connection, reloads and the stop. Without --log only the lines that
// chatd always writes (failures) appear.
//
// Every line is written with one write(), so that lines of different processes never mix, and
// only from the main flow of a process, never from a signal handler. A line is plain UTF-8 text
// that a client cannot forge: a handle name is converted from code page 932, and whatever does
// not convert to a printable character (control characters, bytes that are no code page 932,
// characters of the user-defined area) is written as \xNN escapes of its bytes, the backslash
// itself as \\ .
#pragma once

#include <cstddef>

#include "protocol.h"

// 1 with --log. Set in the listener; connection processes inherit it.
extern int event_log;

// In the listener at start, with --log: what converting names needs, before any fork.
void open_event_log();

// "chatd: " and the formatted text as one line on standard error, with or without --log.
void write_error_line(const char *format, ...) __attribute__((format(printf, 1, 2)));

// The same, only with --log.
void log_event(const char *format, ...) __attribute__((format(printf, 1, 2)));

// Room for a handle name as the log shows it: each of its bytes may become a four-character
// escape.
constexpr std::size_t LOGGED_NAME_SIZE = 4 * HANDLE_NAME_FIELD_SIZE + 1;

// name (code page 932, zero-terminated, at most HANDLE_NAME_FIELD_SIZE - 1 bytes) as the log
// shows it, into text.
void name_for_log(const char *name, char (&text)[LOGGED_NAME_SIZE]);
