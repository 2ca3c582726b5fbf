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
    int history_spent;  // 1 once HIST has been answered, or the first login has ended
};

// Reads and carries out the client's lines until the client leaves, times out, or the listener
// has gone; posts the notice that fits on the way out.
void serve_connection();

// Carries out one received line (at most RECEIVED_LINE_MAX bytes and a zero) for the client on
// client_socket: error replies, posts and deliveries. Needs the board opened (open_board) and the
// signal handlers installed (install_signal_handlers), since a post re-arms the tick.
void carry_out(LoginState &login, const char *line);
