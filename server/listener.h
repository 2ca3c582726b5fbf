// The listener process: start-up, accept loop, the fork into connection processes, and the one
// exit routine.
#pragma once

#include <sys/socket.h>

// The first step of start-up: closes every descriptor that the launcher left open above the
// standard three, and opens /dev/null onto any of those that is closed. A connection process then
// holds nothing of the launcher, and a diagnostic never lands in a client's stream.
void tidy_inherited_descriptors();

// Opens a listening socket on address (with its port) for the plain port or the TLS port, among
// listen_sockets. A failure ends the program, its step naming the address ("bind [::]:12345:
// Address already in use"). With may_be_missing, an address that the system lacks altogether
// (IPv6 switched off) is no failure: returns false, and nothing listens there.
bool open_listening_socket(const struct sockaddr_storage &address, bool tls, bool may_be_missing);

// With --log: the line of the start, with the addresses and ports listened on, the delivery and
// the limits.
void log_start();

// Closes listen_sockets, those that are open. Async-signal-safe.
void close_listening_sockets();

// Accepts clients on listen_sockets until a stop signal or a failure of the wait, then ends the
// program. Reads the TLS files again on SIGHUP, and keeps the service status current.
[[noreturn]] void run_accept_loop();

// In the listener's reap_handler: a process that told a refused TLS client why has ended.
// Async-signal-safe.
void tls_refusal_ended();

// The listener's only way out: prints step in the perror form unless it is null, closes the
// sockets, releases the board and exits with status.
[[noreturn]] void exit_server(int status, const char *step);
