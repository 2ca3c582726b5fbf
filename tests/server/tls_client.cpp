/*
 * Makes throwaway certificates by running a shell script of openssl commands, and carries a test
 * client's bytes over a TLS session on the socket that Client opened. The constructor runs the
 * handshake, and the transmit and receive overrides then do the input and output. The socket is
 * non-blocking: each OpenSSL call is tried first, and wait_for polls for what it lacked, until a
 * fixed end time. A null session_ or a non-empty handshake_failure_ turns sending and receiving
 * off, so a failed client can still be used and closed.
 */
#include "tls_client.h"

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <fcntl.h>
#include <fstream>
#include <openssl/err.h>
#include <openssl/ssl.h>
#include <openssl/x509v3.h>
#include <poll.h>
#include <unistd.h>

namespace {

using Clock = std::chrono::steady_clock;

const Milliseconds HANDSHAKE_DEADLINE(5000);
const Milliseconds SEND_DEADLINE(5000);

// The extensions of the server's and the client's certificates.
const char EXTENSIONS[] = R"([server]
basicConstraints = critical, CA:FALSE
keyUsage = critical, digitalSignature
extendedKeyUsage = serverAuth
subjectAltName = IP:127.0.0.1, DNS:localhost
[client]
basicConstraints = critical, CA:FALSE
keyUsage = critical, digitalSignature
extendedKeyUsage = clientAuth
)";

// Small elliptic-curve keys: made in milliseconds.
const char MAKE_CERTIFICATES[] = R"(set -e
key="-newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes"
openssl req -x509 $key -days 2 -subj "/CN=chatd test CA" \
    -addext "basicConstraints=critical,CA:TRUE" -addext "keyUsage=critical,keyCertSign,cRLSign" \
    -keyout ca.key -out ca.pem
serial=1
for name_and_kind in server:server client:client renewed:server; do
    name=${name_and_kind%:*}
    serial=$((serial + 1))
    openssl req -new $key -subj "/CN=chatd test $name" -keyout $name.key -out $name.csr
    openssl x509 -req -in $name.csr -CA ca.pem -CAkey ca.key -set_serial $serial -days 2 \
        -extensions ${name_and_kind#*:} -extfile extensions.cnf -out $name.pem
done
)";

}  // namespace

TestCertificates::TestCertificates()
{
    std::ofstream(path("extensions.cnf")) << EXTENSIONS;
    std::ofstream(path("make.sh")) << MAKE_CERTIFICATES;
    // The script's set -e makes the first openssl command that fails end it with a non-zero
    // status, which is what made_ rests on.
    std::string command = "cd '" + directory_.path() + "' && sh make.sh >make.log 2>&1";
    made_ = std::system(command.c_str()) == 0;
}

TlsClient::TlsClient(int port, const TlsClientOptions &options, int receive_buffer_size)
    : Client(port, receive_buffer_size, options.source)
{
    context_ = SSL_CTX_new(TLS_client_method());
    SSL_CTX_set_verify(context_, SSL_VERIFY_PEER, nullptr);
    // Partial writes let SSL_write return after one record: of 20000 bytes it may report 16384.
    // The moving buffer lets a caller repeat an unfinished write from another address, as a string
    // that was changed in between may need.
    SSL_CTX_set_mode(context_, SSL_MODE_ENABLE_PARTIAL_WRITE | SSL_MODE_ACCEPT_MOVING_WRITE_BUFFER);
    if (SSL_CTX_load_verify_locations(context_, options.ca.c_str(), nullptr) != 1)
        handshake_failure_ = "the CA cannot be read";
    if (!options.certificate.empty() &&
        (SSL_CTX_use_certificate_file(context_, options.certificate.c_str(), SSL_FILETYPE_PEM) !=
             1 ||
         SSL_CTX_use_PrivateKey_file(context_, options.key.c_str(), SSL_FILETYPE_PEM) != 1))
        handshake_failure_ = "the client's certificate cannot be read";
    // Tested last, so this reason replaces one about the files.
    if (fd() == -1)
        handshake_failure_ = "not connected";
    if (!handshake_failure_.empty())
        return;

    session_ = SSL_new(context_);
    X509_VERIFY_PARAM_set1_ip_asc(SSL_get0_param(session_), "127.0.0.1");
    fcntl(fd(), F_SETFL, fcntl(fd(), F_GETFL) | O_NONBLOCK);
    SSL_set_fd(session_, fd());
    Clock::time_point end = Clock::now() + HANDSHAKE_DEADLINE;
    for (;;) {
        int result = SSL_connect(session_);
        if (result == 1)
            return;
        auto left = std::chrono::duration_cast<Milliseconds>(end - Clock::now());
        if (!wait_for(result, left)) {
            // The queue is empty when time merely ran out, hence the fallback text.
            unsigned long error = ERR_get_error();
            handshake_failure_ = error != 0 ? ERR_reason_error_string(error) : "no handshake";
            return;
        }
    }
}

TlsClient::~TlsClient()
{
    close();
    SSL_CTX_free(context_);
}

void TlsClient::close()
{
    // SSL_shutdown needs the descriptor, so it comes before Client::close(). It is skipped after a
    // failed handshake, and nulling session_ makes a second call pass over the TLS part.
    if (session_ != nullptr) {
        if (handshake_failure_.empty())
            SSL_shutdown(session_);
        SSL_free(session_);
        session_ = nullptr;
    }
    Client::close();
}

// result must come from the latest call on session_, since SSL_get_error judges that call. False
// means a failure or no time left.
bool TlsClient::wait_for(int result, Milliseconds deadline)
{
    struct pollfd ready = {fd(), 0, 0};
    switch (SSL_get_error(session_, result)) {
    case SSL_ERROR_WANT_READ:
        ready.events = POLLIN;
        break;
    case SSL_ERROR_WANT_WRITE:
        ready.events = POLLOUT;
        break;
    default:
        return false;
    }
    // A negative time-out would make poll wait without end, so a deadline overrun by 3 ms (-3)
    // must stop here.
    return deadline.count() > 0 && poll(&ready, 1, static_cast<int>(deadline.count())) > 0;
}

std::string TlsClient::server_name() const
{
    // The certificate comes with a reference of its own, released below; X509_free accepts null.
    X509 *certificate = session_ != nullptr ? SSL_get_peer_certificate(session_) : nullptr;
    char name[256] = "";
    if (certificate != nullptr)
        X509_NAME_get_text_by_NID(X509_get_subject_name(certificate), NID_commonName, name,
                                  sizeof name);
    X509_free(certificate);
    return name;
}

// Returns 0 both when the socket is full and on failure. The caller must offer the unsent bytes
// again, unchanged, before any others.
std::size_t TlsClient::send_without_waiting(const std::string &bytes)
{
    if (session_ == nullptr || !handshake_failure_.empty())
        return 0;
    int written = SSL_write(session_, bytes.data(), static_cast<int>(bytes.size()));
    return written > 0 ? static_cast<std::size_t>(written) : 0;
}

// May take fewer than length bytes; the count tells how many.
ssize_t TlsClient::transmit(const char *bytes, std::size_t length)
{
    if (session_ == nullptr || !handshake_failure_.empty())
        return -1;
    Clock::time_point end = Clock::now() + SEND_DEADLINE;
    for (;;) {
        int written = SSL_write(session_, bytes, static_cast<int>(length));
        if (written > 0)
            return written;
        if (!wait_for(written, std::chrono::duration_cast<Milliseconds>(end - Clock::now())))
            return -1;
    }
}

// Text that the session holds already is taken without a wait.
ssize_t TlsClient::receive(char *buffer, std::size_t size, Milliseconds deadline)
{
    if (session_ == nullptr || !handshake_failure_.empty())
        return 0;
    Clock::time_point end = Clock::now() + deadline;
    for (;;) {
        int count = SSL_read(session_, buffer, static_cast<int>(size));
        if (count > 0)
            return count;
        int error = SSL_get_error(session_, count);
        if (error != SSL_ERROR_WANT_READ && error != SSL_ERROR_WANT_WRITE)
            return 0;  // the server's close_notify, its close, or a failure
        // A readable socket need not yield text: part of a record or a TLS 1.3 session ticket
        // leaves SSL_read wanting more, so the time left is worked out anew each round.
        auto left = std::chrono::duration_cast<Milliseconds>(end - Clock::now());
        // -1 says that nothing came in time, as opposed to 0 for a stream that has ended.
        if (!wait_for(count, left))
            return -1;
    }
}
