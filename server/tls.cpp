#include "tls.h"

#include <arpa/inet.h>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <malloc.h>
#include <netinet/in.h>
#include <openssl/err.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>
#include <poll.h>
#include <pthread.h>
#include <sys/socket.h>
#include <unistd.h>

#include "listener.h"
#include "monotonic_clock.h"
#include "regular_file.h"

namespace {

SSL_CTX *tls_context = nullptr;

// The reason OpenSSL gives first (the cause; later ones name the steps above it), or the
// system's when it gives none.
const char *failure_reason()
{
    const char *reason = ERR_reason_error_string(ERR_peek_error());
    if (reason != nullptr)
        return reason;
    return errno != 0 ? std::strerror(errno) : "unknown failure";
}

void clear_failures()
{
    ERR_clear_error();
    errno = 0;
}

[[noreturn]] void refuse_start(const char *option, const char *path, const char *what,
                               const char *reason)
{
    std::fprintf(stderr, "chatd: %s %s: %s%s\n", option, path, what, reason);
    exit_server(-1, nullptr);
}

// Opened here first, so that a missing or unreadable file is told in the system's words, and a
// FIFO or a directory as what it is (OpenSSL would wait for a FIFO's writer, or fail obscurely).
void check_readable(const char *option, const char *path)
{
    const char *not_regular = nullptr;
    int fd = open_regular_file(path, O_RDONLY, 0, &not_regular);
    if (fd == -1)
        refuse_start(option, path, "", not_regular != nullptr ? not_regular : std::strerror(errno));
    close(fd);
}

// OpenSSL would ask for a passphrase on the terminal: an encrypted key is refused instead.
int refuse_passphrase(char *, int, int, void *)
{
    return 0;
}

void load_certificate_and_key(const TlsFiles &files)
{
    check_readable("--tls-cert", files.certificate);
    clear_failures();
    if (SSL_CTX_use_certificate_chain_file(tls_context, files.certificate) != 1)
        refuse_start("--tls-cert", files.certificate, "no PEM certificate chain: ",
                     failure_reason());

    check_readable("--tls-key", files.key);
    clear_failures();
    bool loaded = SSL_CTX_use_PrivateKey_file(tls_context, files.key, SSL_FILETYPE_PEM) == 1;
    if (!loaded && ERR_GET_REASON(ERR_peek_last_error()) != X509_R_KEY_VALUES_MISMATCH)
        refuse_start("--tls-key", files.key, "no unencrypted PEM private key: ", failure_reason());
    if (!loaded || SSL_CTX_check_private_key(tls_context) != 1)
        refuse_start("--tls-key", files.key, "", "not the key of the certificate");
}

// The CA's names are also sent to clients, so that one holding several certificates can pick.
void require_client_certificates(const char *client_ca)
{
    check_readable("--tls-client-ca", client_ca);
    clear_failures();
    STACK_OF(X509_NAME) *names = SSL_load_client_CA_file(client_ca);
    if (names == nullptr || SSL_CTX_load_verify_locations(tls_context, client_ca, nullptr) != 1)
        refuse_start("--tls-client-ca", client_ca, "no PEM certificate: ", failure_reason());
    SSL_CTX_set_client_CA_list(tls_context, names);
    SSL_CTX_set_verify(tls_context, SSL_VERIFY_PEER | SSL_VERIFY_FAIL_IF_NO_PEER_CERT, nullptr);
}

// OpenSSL looks its algorithms up at their first use and keeps them. Each connection process
// doing that itself would pay for it at every handshake (milliseconds, and pages copied from the
// listener): one handshake of the context with itself, over memory and before any fork, does it
// once for all of them. Its outcome does not matter.
void shake_hands_once()
{
    SSL_CTX *client_context = SSL_CTX_new(TLS_client_method());
    SSL *client = client_context != nullptr ? SSL_new(client_context) : nullptr;
    SSL *server = SSL_new(tls_context);
    BIO *client_end = nullptr;
    BIO *server_end = nullptr;
    if (client != nullptr && server != nullptr &&
        BIO_new_bio_pair(&client_end, 0, &server_end, 0) == 1) {
        SSL_set_bio(client, client_end, client_end);
        SSL_set_bio(server, server_end, server_end);
        SSL_set_verify(server, SSL_VERIFY_NONE, nullptr);  // no client certificate here
        SSL_set_connect_state(client);
        SSL_set_accept_state(server);
        for (int flight = 0; flight < 8; ++flight)
            if ((SSL_do_handshake(client) == 1) & (SSL_do_handshake(server) == 1))
                break;
    }
    SSL_free(client);
    SSL_free(server);
    SSL_CTX_free(client_context);
    clear_failures();
}

// "address:port" of the peer on fd.
void describe_peer(int fd, char *text, std::size_t size)
{
    struct sockaddr_in peer = {};
    socklen_t length = sizeof peer;
    char address[INET_ADDRSTRLEN] = "?";
    if (getpeername(fd, reinterpret_cast<struct sockaddr *>(&peer), &length) == 0)
        inet_ntop(AF_INET, &peer.sin_addr, address, sizeof address);
    std::snprintf(text, size, "%s:%u", address, static_cast<unsigned>(ntohs(peer.sin_port)));
}

// Why a handshake step that wants no more bytes has failed.
const char *handshake_failure(int error)
{
    if (error == SSL_ERROR_ZERO_RETURN || (error == SSL_ERROR_SYSCALL && errno == 0))
        return "the client closed the connection";
    return failure_reason();
}

SSL *give_up_handshake(SSL *session, int fd, const char *reason)
{
    char peer[INET_ADDRSTRLEN + 8];
    describe_peer(fd, peer, sizeof peer);
    std::fprintf(stderr, "chatd: TLS handshake with %s failed: %s\n", peer, reason);
    SSL_free(session);
    return nullptr;
}

}  // namespace

namespace {

// Partial writes: a write that fills the connection returns what went out, as write() does, so
// that the writer bounds it the same way; the buffer of a retried write may then move on. Idle
// sessions give their buffers back: twenty connection processes each hold one.
void make_tls_context(const TlsFiles &files)
{
    // Before any other call of OpenSSL: its own clean-up at exit would free all it holds in every
    // connection process, copying every page it touches; the end of a process frees it anyway.
    OPENSSL_init_ssl(OPENSSL_INIT_NO_ATEXIT, nullptr);
    clear_failures();
    tls_context = SSL_CTX_new(TLS_server_method());
    if (tls_context == nullptr) {
        std::fprintf(stderr, "chatd: TLS: %s\n", failure_reason());
        exit_server(-1, nullptr);
    }
    SSL_CTX_set_min_proto_version(tls_context, TLS1_2_VERSION);
    SSL_CTX_set_options(tls_context,
                        SSL_OP_NO_RENEGOTIATION | SSL_OP_NO_TICKET | SSL_OP_IGNORE_UNEXPECTED_EOF);
    SSL_CTX_set_num_tickets(tls_context, 0);
    SSL_CTX_set_session_cache_mode(tls_context, SSL_SESS_CACHE_OFF);
    SSL_CTX_set_mode(tls_context, SSL_MODE_ENABLE_PARTIAL_WRITE |
                                      SSL_MODE_ACCEPT_MOVING_WRITE_BUFFER |
                                      SSL_MODE_RELEASE_BUFFERS);
    SSL_CTX_set_default_passwd_cb(tls_context, refuse_passphrase);

    load_certificate_and_key(files);
    if (files.client_ca != nullptr)
        require_client_certificates(files.client_ca);
    shake_hands_once();
}

void *make_tls_context_in_thread(void *files)
{
    make_tls_context(*static_cast<const TlsFiles *>(files));
    return nullptr;
}

}  // namespace

// A TLS connection process copies every page of the listener that it writes to. Its own
// allocations would fill the gaps that setting up OpenSSL leaves between the objects that stay,
// copying a page of the listener for each: so OpenSSL is set up in a thread of its own, which the
// C library gives an arena of its own, and the connection processes allocate in the main arena's
// fresh pages (about 30 KiB less per connection). The thread holds every signal back, so that the
// handlers still run in the main thread only; it has ended before the first fork.
void open_tls_context(const TlsFiles &files)
{
    sigset_t all, mask;
    sigfillset(&all);
    pthread_sigmask(SIG_SETMASK, &all, &mask);
    pthread_t maker;
    bool made_apart = pthread_create(&maker, nullptr, make_tls_context_in_thread,
                                     const_cast<TlsFiles *>(&files)) == 0;
    pthread_sigmask(SIG_SETMASK, &mask, nullptr);
    if (made_apart)
        pthread_join(maker, nullptr);
    else
        make_tls_context(files);
    malloc_trim(0);  // what setting up alone needed goes back, in every arena
}

// Stop signals may cut a wait short; the deadline holds all the same.
SSL *accept_tls_session(int fd)
{
    clear_failures();
    SSL *session = SSL_new(tls_context);
    if (session == nullptr || fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK) == -1 ||
        SSL_set_fd(session, fd) != 1)
        return give_up_handshake(session, fd, failure_reason());

    long long deadline =
        monotonic_microseconds() + HANDSHAKE_TIMEOUT_SECONDS * MICROSECONDS_PER_SECOND;
    for (;;) {
        clear_failures();
        int result = SSL_accept(session);
        if (result == 1) {
            malloc_trim(0);  // what the handshake alone needed goes back: twenty of us may run
            return session;
        }
        int error = SSL_get_error(session, result);
        struct pollfd wanted = {fd, 0, 0};
        if (error == SSL_ERROR_WANT_READ)
            wanted.events = POLLIN;
        else if (error == SSL_ERROR_WANT_WRITE)
            wanted.events = POLLOUT;
        else
            return give_up_handshake(session, fd, handshake_failure(error));

        long long left = deadline - monotonic_microseconds();
        if (left <= 0)
            return give_up_handshake(session, fd, "not completed in time");
        poll(&wanted, 1, static_cast<int>((left + 999) / 1000));
    }
}
