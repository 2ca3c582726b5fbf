// The listener process: start-up, accept loop, the fork into connection processes, and the one
// exit routine.
#pragma once

// The first step of start-up: closes every descriptor that the launcher left open above the
// standard three, and opens /dev/null onto any of those that is closed. A connection process then
// holds nothing of the launcher, and a diagnostic never lands in a client's stream.
void tidy_inherited_descriptors();

// Opens a listening socket on port on all local IPv4 interfaces and returns it; a failure ends
// the program.
int open_listening_socket(unsigned short port);

// Closes listen_socket and tls_listen_socket, those that are open. Async-signal-safe.
void close_listening_sockets();

// Accepts clients on listen_socket and tls_listen_socket (either may be -1) until a stop signal
// or a failure of the wait, then ends the program.
[[noreturn]] void run_accept_loop();

// In the listener's reap_handler: a process that told a refused TLS client why has ended.
// Async-signal-safe.
void tls_refusal_ended();

// The listener's only way out: prints step in the perror form unless it is null, closes the
// sockets, releases the board and exits with status.
[[noreturn]] void exit_server(int status, const char *step);
