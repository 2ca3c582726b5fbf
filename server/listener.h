// The listener process: start-up, accept loop, the fork into connection processes, and the one
// exit routine.
#pragma once

// Opens the listening socket on all local IPv4 interfaces; a failure ends the program.
void open_listen_socket(unsigned short port);

// Accepts clients until a stop signal or a failure of the wait, then ends the program.
[[noreturn]] void run_accept_loop();

// The listener's only way out: prints step in the perror form unless it is null, closes the
// sockets, releases the board and exits with status.
[[noreturn]] void exit_server(int status, const char *step);
