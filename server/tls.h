// TLS for chatd (--tls-cert and the options with it): the one context, made by the listener at
// start (and again on SIGHUP) and inherited by every connection process, and the handshake that
// a connection process runs after the fork. Without these options nothing of OpenSSL is touched.
#pragma once

typedef struct ssl_st SSL;

constexpr unsigned short DEFAULT_TLS_PORT = 12346;

// A client that has not completed its handshake by then is dropped; meanwhile it counts as a
// connection. The test build gives up sooner.
#ifdef CHATD_TEST_HANDSHAKE_TIMEOUT_SECONDS
constexpr int HANDSHAKE_TIMEOUT_SECONDS = CHATD_TEST_HANDSHAKE_TIMEOUT_SECONDS;
#else
constexpr int HANDSHAKE_TIMEOUT_SECONDS = 10;
#endif

struct TlsFiles {
    const char *certificate;  // PEM: the server's certificate, then its chain
    const char *key;          // PEM: its private key, not encrypted
    const char *client_ca;    // PEM: the CA whose certificates clients must present, or null
};

// In the listener at start: TLS 1.2 or later with the library's default ciphers, no
// renegotiation, no session resumption (it would not reach across forked processes), and with
// client_ca every client's certificate checked. A file that cannot be read or used ends the
// program with one line on standard error and status 255.
void open_tls_context(const TlsFiles &files);

// Whether open_tls_context has made the context.
bool tls_in_use();

// In the listener, on SIGHUP: reads the files given at start again into a new context, which the
// connections accepted from now on use; those served already keep theirs. When a file cannot be
// read or used, the context in use stays, and one line on standard error tells why. Returns
// whether the files read now are in use.
bool reload_tls_context();

// In a connection process: the server's side of the handshake on fd, which it makes
// non-blocking, within HANDSHAKE_TIMEOUT_SECONDS. Returns the session, or null after one line on
// standard error naming the peer (client_peer).
SSL *accept_tls_session(int fd);
