// The client's connection as its connection process reads and writes it: the plain socket
// client_socket, or a TLS session over it. Every read and write of the client goes through here.
#pragma once

#include <cstddef>

typedef struct ssl_st SSL;

// What transport_read and transport_write return when TLS needs the socket before it can go on
// (the socket of a TLS session does not block): wait until it is readable or writable, then
// call again.
constexpr int TRANSPORT_WANTS_READ = -2;
constexpr int TRANSPORT_WANTS_WRITE = -3;

// In a connection process after the handshake: the client is served over session from now on.
void use_tls_session(SSL *session);

// Reads at most size bytes. Returns how many, 0 at the end of input, -1 on a failure (errno
// EINTR: interrupted by a signal before any byte), or a TRANSPORT_WANTS_ value.
int transport_read(char *buffer, int size);

// Writes at most length bytes. Returns how many, -1 on a failure (errno tells, EINTR and EAGAIN
// included), or a TRANSPORT_WANTS_ value.
int transport_write(const char *bytes, std::size_t length);

// Whether TLS holds received text that has not been read: the socket then stays quiet about it.
bool transport_pending();

// Waits until the socket is readable (for TRANSPORT_WANTS_READ) or writable, at most
// microseconds. Returns more than 0 when it is, 0 when the time ran out, -1 when a signal or a
// failure ended the wait.
int wait_for_socket(int wanted, long long microseconds);

// Ends the session (with a close_notify when the connection takes one at once) and closes
// client_socket.
void close_transport();
