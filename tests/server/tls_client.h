// TLS for the server's tests and benchmark: throwaway certificates made with the openssl command,
// and a client of the chat protocol over a TLS session.
#pragma once

#include <memory>
#include <string>

#include "server_fixture.h"

typedef struct ssl_ctx_st SSL_CTX;
typedef struct ssl_st SSL;

// A CA, a server certificate from it for 127.0.0.1 and a renewed one to replace it, and a client
// certificate from it, each with its key, in a temporary directory. made() tells whether the
// openssl command made them all.
class TestCertificates {
public:
    TestCertificates();
    bool made() const { return made_; }
    std::string path(const std::string &name) const { return directory_.path() + "/" + name; }
    std::string ca() const { return path("ca.pem"); }
    std::string server_certificate() const { return path("server.pem"); }
    std::string server_key() const { return path("server.key"); }
    std::string renewed_certificate() const { return path("renewed.pem"); }  // CN "chatd test renewed"
    std::string renewed_key() const { return path("renewed.key"); }
    std::string client_certificate() const { return path("client.pem"); }
    std::string client_key() const { return path("client.key"); }

private:
    TempDirectory directory_;
    bool made_ = false;
};

struct TlsClientOptions {
    std::string ca;           // the server's certificate must come from it
    std::string certificate;  // the client's own, with key; none when empty
    std::string key;
    std::string source;       // the client's address (127.0.0.2, say); any when empty
};

// Connects to 127.0.0.1 and runs the handshake within five seconds. A handshake that fails
// leaves a client that receives nothing: the server's refusal of a client certificate may come
// only after the client has finished its side (TLS 1.3), so tests look at what the client gets.
class TlsClient : public Client {
public:
    TlsClient(int port, const TlsClientOptions &options, int receive_buffer_size = 0);
    ~TlsClient() override;

    const std::string &handshake_failure() const { return handshake_failure_; }
    // The common name of the server's certificate ("chatd test server"), empty without one.
    std::string server_name() const;
    // Sends what the connection takes at once; returns how many bytes of bytes that was.
    std::size_t send_without_waiting(const std::string &bytes);
    void close() override;  // with a close_notify

protected:
    ssize_t transmit(const char *bytes, std::size_t length) override;
    ssize_t receive(char *buffer, std::size_t size, Milliseconds deadline) override;

private:
    // Waits at most deadline for the socket to be ready for what the last call wanted.
    bool wait_for(int result, Milliseconds deadline);
    SSL_CTX *context_ = nullptr;
    SSL *session_ = nullptr;
    std::string handshake_failure_;
};
