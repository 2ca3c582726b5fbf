// The connection handler: what a connection process does for its one client.
#pragma once

#include "protocol.h"

// The login state of one connection.
struct LoginState {
    int logged_in;
    int red;
    int green;
    int blue;
    char name[HANDLE_NAME_FIELD_SIZE];  // at most HANDLE_NAME_WIDTH bytes and a zero
};

// Reads and carries out the client's lines until the client leaves, times out, or the listener
// has gone; posts the notice that fits on the way out.
void serve_connection();

// Carries out one received line (at most LINE_BUFFER_SIZE - 2 bytes and a zero) for the client
// on client_socket: error replies, posts and deliveries. Needs the board opened (open_board) and
// the signal handlers installed (install_signal_handlers), since a post re-arms the tick.
void carry_out(LoginState &login, const char *line);

// Reads up to and including an LF, at most size - 1 bytes, and puts a zero behind them.
// Returns a positive count, 0 at end of input before the first byte, -1 on a read error, the idle
// time-out, a stalled client or the listener's end. logged_in: whether the client is logged in,
// which decides when its idle time-out is noticed (see wait_readable).
int read_line(char *line, int size, bool logged_in);

// Takes one byte of the client's input. Returns 1, 0 at end of input, or -1 as read_line.
int read_byte(char *byte, bool logged_in);

// Waits until fd is readable. Returns more than 0 when it is, 0 at the idle time-out, -1 when the
// wait failed or the listener has gone. The time-out of a logged-in client is noticed at its next
// tick, that of one not logged in when its time is up.
int wait_readable(int fd, bool logged_in);
