/*
 * Moves the client's bytes straight over client_socket while session is null, and through OpenSSL
 * once use_tls_session has set it. A TLS call that moved nothing goes through tls_outcome, whose
 * fatal case sets session_failed: from then on reads and writes return -1 and close_transport
 * leaves out the close_notify. A caller given a TRANSPORT_WANTS_ value can hand it to
 * wait_for_socket, then call again.
 */
#include "transport.h"

#include <cerrno>
#include <openssl/ssl.h>
#include <poll.h>
#include <unistd.h>

#include "monotonic_clock.h"
#include "server_state.h"

namespace {

SSL *session = nullptr;
// After a fatal TLS failure the session may not be used again, not even for its close_notify.
bool session_failed = false;

// What a TLS read or write that moved no bytes means for its caller.
int tls_outcome(int result)
{
    switch (SSL_get_error(session, result)) {
    case SSL_ERROR_WANT_READ:
        return TRANSPORT_WANTS_READ;
    case SSL_ERROR_WANT_WRITE:
        return TRANSPORT_WANTS_WRITE;
    case SSL_ERROR_ZERO_RETURN:
        return 0;  // the client's close_notify
    default:
        session_failed = true;
        return -1;
    }
}

}  // namespace

void use_tls_session(SSL *tls_session)
{
    session = tls_session;
}

int transport_read(char *buffer, int size)
{
    if (session == nullptr)
        return static_cast<int>(read(client_socket, buffer, size));
    if (session_failed)
        return -1;
    int result = SSL_read(session, buffer, size);
    return result > 0 ? result : tls_outcome(result);
}

int transport_write(const char *bytes, std::size_t length)
{
    if (session == nullptr)
        return static_cast<int>(write(client_socket, bytes, length));
    if (session_failed)
        return -1;
    int result = SSL_write(session, bytes, static_cast<int>(length));
    return result > 0 ? result : tls_outcome(result);
}

bool transport_pending()
{
    return session != nullptr && !session_failed && SSL_pending(session) > 0;
}

int wait_for_socket(int wanted, long long microseconds)
{
    struct pollfd socket = {client_socket, 0, 0};
    socket.events = wanted == TRANSPORT_WANTS_READ ? POLLIN : POLLOUT;
    // Rounded up to whole milliseconds: 1 microsecond gives 1 and 1000 still gives 1. Rounding
    // down would turn a short wait into poll's 0, which returns at once.
    int milliseconds = static_cast<int>((microseconds + 999) / 1000);
    return poll(&socket, 1, milliseconds);
}

void close_transport()
{
    // A repeated call ends here, so the descriptor is closed only once.
    if (client_socket == -1)
        return;
    if (session != nullptr && !session_failed)
        SSL_shutdown(session);
    close(client_socket);
    client_socket = -1;
}
