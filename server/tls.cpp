#include "tls.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <malloc.h>
#include <openssl/err.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>
#include <poll.h>
#include <pthread.h>
#include <unistd.h>

#include "event_log.h"
#include "listener.h"
#include "monotonic_clock.h"
#include "regular_file.h"
#include "server_state.h"

namespace {

SSL_CTX *tls_context = nullptr;
TlsFiles tls_files = {nullptr, nullptr, nullptr};  // as given at start; a reload reads them again

// Why the last context could not be made: the option, the file and what is wrong with it.
char failure[512];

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

bool fail(const char *option, const char *path, const char *what, const char *reason)
{
    std::snprintf(failure, sizeof failure, "%s %s: %s%s", option, path, what, reason);
    return false;
}

// Opened here first, so that a missing or unreadable file is told in the system's words, and a
// FIFO or a directory as what it is (OpenSSL would wait for a FIFO's writer, or fail obscurely).
bool check_readable(const char *option, const char *path)
{
    const char *not_regular = nullptr;
    int fd = open_regular_file(path, O_RDONLY, 0, &not_regular);
    if (fd == -1)
        return fail(option, path, "", not_regular != nullptr ? not_regular : std::strerror(errno));
    close(fd);
    return true;
}

// OpenSSL would ask for a passphrase on the terminal: an encrypted key is refused instead.
int refuse_passphrase(char *, int, int, void *)
{
    return 0;
}

bool load_certificate_and_key(SSL_CTX *context, const TlsFiles &files)
{
    if (!check_readable("--tls-cert", files.certificate))
        return false;
    clear_failures();
    if (SSL_CTX_use_certificate_chain_file(context, files.certificate) != 1)
        return fail("--tls-cert", files.certificate, "no PEM certificate chain: ",
                    failure_reason());

    if (!check_readable("--tls-key", files.key))
        return false;
    clear_failures();
    bool loaded = SSL_CTX_use_PrivateKey_file(context, files.key, SSL_FILETYPE_PEM) == 1;
    if (!loaded && ERR_GET_REASON(ERR_peek_last_error()) != X509_R_KEY_VALUES_MISMATCH)
        return fail("--tls-key", files.key, "no unencrypted PEM private key: ", failure_reason());
    if (!loaded || SSL_CTX_check_private_key(context) != 1)
        return fail("--tls-key", files.key, "", "not the key of the certificate");
    return true;
}

// The CA's names are also sent to clients, so that one holding several certificates can pick.
bool require_client_certificates(SSL_CTX *context, const char *client_ca)
{
    if (!check_readable("--tls-client-ca", client_ca))
        return false;
    clear_failures();
    STACK_OF(X509_NAME) *names = SSL_load_client_CA_file(client_ca);
    if (names == nullptr || SSL_CTX_load_verify_locations(context, client_ca, nullptr) != 1) {
        sk_X509_NAME_pop_free(names, X509_NAME_free);
        return fail("--tls-client-ca", client_ca, "no PEM certificate: ", failure_reason());
    }
    SSL_CTX_set_client_CA_list(context, names);
    SSL_CTX_set_verify(context, SSL_VERIFY_PEER | SSL_VERIFY_FAIL_IF_NO_PEER_CERT, nullptr);
    return true;
}

// OpenSSL looks its algorithms up at their first use and keeps them. Each connection process
// doing that itself would pay for it at every handshake (milliseconds, and pages copied from the
// listener): one handshake of the context with itself, over memory and before any fork, does it
// once for all of them. Its outcome does not matter.
void shake_hands_once(SSL_CTX *context)
{
    SSL_CTX *client_context = SSL_CTX_new(TLS_client_method());
    SSL *client = client_context != nullptr ? SSL_new(client_context) : nullptr;
    SSL *server = SSL_new(context);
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

// Why a handshake step that wants no more bytes has failed.
const char *handshake_failure(int error)
{
    if (error == SSL_ERROR_ZERO_RETURN || (error == SSL_ERROR_SYSCALL && errno == 0))
        return "the client closed the connection";
    return failure_reason();
}

SSL *give_up_handshake(SSL *session, const char *reason)
{
    write_error_line("TLS handshake with %s failed: %s", client_peer, reason);
    SSL_free(session);
    return nullptr;
}

// Partial writes: a write that fills the connection returns what went out, as write() does, so
// that the writer bounds it the same way; the buffer of a retried write may then move on. Idle
// sessions give their buffers back: twenty connection processes each hold one. Returns the
// context, or null with failure telling why.
SSL_CTX *make_tls_context(const TlsFiles &files)
{
    // Before any other call of OpenSSL: its own clean-up at exit would free all it holds in every
    // connection process, copying every page it touches; the end of a process frees it anyway.
    OPENSSL_init_ssl(OPENSSL_INIT_NO_ATEXIT, nullptr);
    clear_failures();
    SSL_CTX *context = SSL_CTX_new(TLS_server_method());
    if (context == nullptr) {
        std::snprintf(failure, sizeof failure, "TLS: %s", failure_reason());
        return nullptr;
    }
    SSL_CTX_set_min_proto_version(context, TLS1_2_VERSION);
    SSL_CTX_set_options(context,
                        SSL_OP_NO_RENEGOTIATION | SSL_OP_NO_TICKET | SSL_OP_IGNORE_UNEXPECTED_EOF);
    SSL_CTX_set_num_tickets(context, 0);
    SSL_CTX_set_session_cache_mode(context, SSL_SESS_CACHE_OFF);
    SSL_CTX_set_mode(context, SSL_MODE_ENABLE_PARTIAL_WRITE | SSL_MODE_ACCEPT_MOVING_WRITE_BUFFER |
                                  SSL_MODE_RELEASE_BUFFERS);
    SSL_CTX_set_default_passwd_cb(context, refuse_passphrase);

    if (!load_certificate_and_key(context, files) ||
        (files.client_ca != nullptr && !require_client_certificates(context, files.client_ca))) {
        SSL_CTX_free(context);
        return nullptr;
    }
    shake_hands_once(context);
    return context;
}

void *make_tls_context_in_thread(void *made)
{
    *static_cast<SSL_CTX **>(made) = make_tls_context(tls_files);
    return nullptr;
}

// A TLS connection process copies every page of the listener that it writes to. Its own
// allocations would fill the gaps that setting up OpenSSL leaves between the objects that stay,
// copying a page of the listener for each: so OpenSSL is set up in a thread of its own, which the
// C library gives an arena of its own, and the connection processes allocate in the main arena's
// fresh pages (about 30 KiB less per connection). The thread holds every signal back, so that the
// handlers still run in the main thread only; it has ended before the next fork.
SSL_CTX *make_tls_context_apart()
{
    SSL_CTX *made = nullptr;
    sigset_t all, mask;
    sigfillset(&all);
    pthread_sigmask(SIG_SETMASK, &all, &mask);
    pthread_t maker;
    bool made_apart = pthread_create(&maker, nullptr, make_tls_context_in_thread, &made) == 0;
    pthread_sigmask(SIG_SETMASK, &mask, nullptr);
    if (made_apart)
        pthread_join(maker, nullptr);
    else
        made = make_tls_context(tls_files);
    malloc_trim(0);  // what setting up alone needed goes back, in every arena
    return made;
}

// When the certificate in use ends, as OpenSSL prints it.
void describe_expiry(SSL_CTX *context, char *text, int size)
{
    std::snprintf(text, static_cast<std::size_t>(size), "?");
    X509 *certificate = SSL_CTX_get0_certificate(context);
    BIO *printed = BIO_new(BIO_s_mem());
    if (certificate != nullptr && printed != nullptr &&
        ASN1_TIME_print(printed, X509_get0_notAfter(certificate)) == 1) {
        int length = BIO_read(printed, text, size - 1);
        text[length > 0 ? length : 0] = '\0';
    }
    BIO_free(printed);
}

}  // namespace

void open_tls_context(const TlsFiles &files)
{
    tls_files = files;
    tls_context = make_tls_context_apart();
    if (tls_context == nullptr) {
        write_error_line("%s", failure);
        exit_server(-1, nullptr);
    }
}

bool tls_in_use()
{
    return tls_context != nullptr;
}

// Connection processes forked before hold a copy of the old context of their own: freeing it
// here changes nothing for them.
bool reload_tls_context()
{
    SSL_CTX *made = make_tls_context_apart();
    if (made == nullptr) {
        write_error_line("reload: %s; the TLS files read before stay in use", failure);
        return false;
    }
    SSL_CTX_free(tls_context);
    tls_context = made;
    char expiry[64];
    describe_expiry(tls_context, expiry, sizeof expiry);
    log_event("reload: TLS files read again; the certificate is valid until %s", expiry);
    return true;
}

// Stop signals may cut a wait short; the deadline holds all the same.
SSL *accept_tls_session(int fd)
{
    clear_failures();
    SSL *session = SSL_new(tls_context);
    if (session == nullptr || fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK) == -1 ||
        SSL_set_fd(session, fd) != 1)
        return give_up_handshake(session, failure_reason());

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
            return give_up_handshake(session, handshake_failure(error));

        long long left = deadline - monotonic_microseconds();
        if (left <= 0)
            return give_up_handshake(session, "not completed in time");
        poll(&wanted, 1, static_cast<int>((left + 999) / 1000));
    }
}
