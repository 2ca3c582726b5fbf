// TLS for client tests: throwaway certificates made with the openssl command in a temporary folder,
// and a TLS server on 127.0.0.1 that accepts clients on a free port, keeps every byte it receives
// and sends the bytes a test gives it. Its waits run the event loop, so the client under test works
// meanwhile.
#pragma once

#include "loopback_peer.h"

#include <QFile>
#include <QProcess>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QSslKey>
#include <QSslSocket>
#include <QTcpServer>
#include <QTemporaryDir>

#include <memory>
#include <string>

// A test CA; two self-signed server certificates for 127.0.0.1 with the same subject and
// different keys, as a server's certificate before and after it was made anew; a self-signed one
// that expired in 2020 and one made out to another host; a server certificate for 127.0.0.1
// signed by the CA; and a client certificate for "guest1" signed by the CA. Made once per test
// program.
class TestCertificates {
public:
    static const TestCertificates& get()
    {
        static const TestCertificates certificates;
        return certificates;
    }

    bool made() const { return m_made; }
    QString path(const QString& name) const { return m_dir.filePath(name); }
    QSslCertificate certificate(const QString& name) const { return QSslCertificate::fromPath(path(name + QStringLiteral(".pem"))).value(0); }
    QSslKey key(const QString& name) const
    {
        QFile file(path(name + QStringLiteral(".key")));
        return file.open(QIODevice::ReadOnly) ? QSslKey(file.readAll(), QSsl::Ec) : QSslKey();
    }

private:
    TestCertificates()
    {
        const QStringList newKey = {QStringLiteral("-newkey"), QStringLiteral("ec"), QStringLiteral("-pkeyopt"),
                                    QStringLiteral("ec_paramgen_curve:prime256v1"), QStringLiteral("-nodes")};
        QFile extensions(path(QStringLiteral("server.ext")));
        m_made = extensions.open(QIODevice::WriteOnly) && extensions.write("subjectAltName=IP:127.0.0.1\n") > 0;
        extensions.close();
        m_made = m_made && selfSigned(newKey, QStringLiteral("ca"), QStringLiteral("/CN=Brisko Test CA"));
        for (const char* name : {"first", "second"})
            m_made = m_made && selfSigned(newKey, QLatin1String(name), QStringLiteral("/O=Brisko Test/CN=chat.test"));
        // A subject that holds markup (openssl's form: a slash in a value is escaped).
        m_made = m_made && selfSigned(newKey, QStringLiteral("markup"),
                                      QStringLiteral("/O=Brisko Test/CN=<h1>chat<\\/h1><a href=\"http:\\/\\/x\\/\">link<\\/a>"));
        m_made = m_made && selfSigned(newKey, QStringLiteral("otherhost"), QStringLiteral("/CN=other.test"),
                                      QStringLiteral("subjectAltName=DNS:other.test"));
        m_made = m_made && expiredSelfSigned(newKey, QStringLiteral("expired"), QStringLiteral("/CN=chat.test"));
        m_made = m_made && signedByCa(newKey, QStringLiteral("trusted"), QStringLiteral("/CN=127.0.0.1"), true);
        m_made = m_made && signedByCa(newKey, QStringLiteral("client"), QStringLiteral("/CN=guest1"), false);
    }

    bool openssl(const QStringList& arguments) const
    {
        QProcess process;
        process.setWorkingDirectory(m_dir.path());
        process.start(QStringLiteral("openssl"), arguments);
        return process.waitForFinished(30000) && process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
    }

    bool selfSigned(const QStringList& newKey, const QString& name, const QString& subject,
                    const QString& names = QStringLiteral("subjectAltName=IP:127.0.0.1")) const
    {
        return openssl(QStringList{QStringLiteral("req"), QStringLiteral("-x509")} + newKey +
                       QStringList{QStringLiteral("-keyout"), name + QStringLiteral(".key"), QStringLiteral("-out"),
                                   name + QStringLiteral(".pem"), QStringLiteral("-days"), QStringLiteral("2"),
                                   QStringLiteral("-subj"), subject, QStringLiteral("-addext"), names});
    }

    // Valid for one day in 2020 only; "openssl req" takes no dates in the past, "openssl ca" does.
    bool expiredSelfSigned(const QStringList& newKey, const QString& name, const QString& subject) const
    {
        QFile config(path(QStringLiteral("expired.cnf")));
        if (!config.open(QIODevice::WriteOnly) ||
            config.write("[ca]\ndefault_ca = test\n[test]\ndatabase = index.txt\nnew_certs_dir = .\n"
                         "serial = serial.txt\ndefault_md = sha256\npolicy = any\ncopy_extensions = copy\n"
                         "unique_subject = no\n[any]\ncommonName = supplied\n") <= 0)
            return false;
        config.close();
        QFile index(path(QStringLiteral("index.txt")));
        QFile serial(path(QStringLiteral("serial.txt")));
        if (!index.open(QIODevice::WriteOnly) || !serial.open(QIODevice::WriteOnly) || serial.write("01\n") <= 0)
            return false;
        index.close();
        serial.close();
        return openssl(QStringList{QStringLiteral("req"), QStringLiteral("-new")} + newKey +
                       QStringList{QStringLiteral("-keyout"), name + QStringLiteral(".key"), QStringLiteral("-out"),
                                   name + QStringLiteral(".csr"), QStringLiteral("-subj"), subject,
                                   QStringLiteral("-addext"), QStringLiteral("subjectAltName=IP:127.0.0.1")}) &&
               openssl({QStringLiteral("ca"), QStringLiteral("-batch"), QStringLiteral("-config"), QStringLiteral("expired.cnf"),
                        QStringLiteral("-selfsign"), QStringLiteral("-keyfile"), name + QStringLiteral(".key"),
                        QStringLiteral("-in"), name + QStringLiteral(".csr"), QStringLiteral("-out"),
                        name + QStringLiteral(".pem"), QStringLiteral("-notext"), QStringLiteral("-startdate"),
                        QStringLiteral("20200101000000Z"), QStringLiteral("-enddate"), QStringLiteral("20200102000000Z")});
    }

    bool signedByCa(const QStringList& newKey, const QString& name, const QString& subject, bool forServer) const
    {
        QStringList sign = {QStringLiteral("x509"), QStringLiteral("-req"), QStringLiteral("-in"), name + QStringLiteral(".csr"),
                            QStringLiteral("-CA"), QStringLiteral("ca.pem"), QStringLiteral("-CAkey"), QStringLiteral("ca.key"),
                            QStringLiteral("-CAcreateserial"), QStringLiteral("-out"), name + QStringLiteral(".pem"),
                            QStringLiteral("-days"), QStringLiteral("2")};
        if (forServer)
            sign += {QStringLiteral("-extfile"), QStringLiteral("server.ext")};
        return openssl(QStringList{QStringLiteral("req")} + newKey +
                       QStringList{QStringLiteral("-keyout"), name + QStringLiteral(".key"), QStringLiteral("-out"),
                                   name + QStringLiteral(".csr"), QStringLiteral("-subj"), subject}) &&
               openssl(sign);
    }

    QTemporaryDir m_dir;
    bool m_made = false;
};

// A TLS server with one of the test certificates. It may admit only clients that present a
// certificate signed by the test CA: telling a client without one with an alert, as an OpenSSL
// server does, or only closing the connection.
class TlsPeer : public QTcpServer {
public:
    enum class ClientCertificate { NotAsked, RequiredWithAlert, RequiredSilently };

    explicit TlsPeer(const QString& certificate, ClientCertificate clientCertificate = ClientCertificate::NotAsked,
                     quint16 port = 0)
        : m_clientCertificate(clientCertificate)
    {
        const TestCertificates& certificates = TestCertificates::get();
        m_certificate = certificates.certificate(certificate);
        m_key = certificates.key(certificate);
        m_clientCa = certificates.certificate(QStringLiteral("ca"));
        listen(QHostAddress::LocalHost, port);
    }

    int Port() const { return serverPort(); }
    // How many clients have connected so far.
    int Connections() const { return m_connections; }

    const std::string& Received() const { return m_received; }
    bool WaitReceived(const std::string& expected) { return waitFor([&] { return m_received == expected; }); }
    bool Send(const std::string& bytes)
    {
        return m_client && m_client->write(bytes.data(), qint64(bytes.size())) == qint64(bytes.size());
    }
    // The certificate the client presented, if any.
    QSslCertificate PresentedCertificate() const { return m_client ? m_client->peerCertificate() : QSslCertificate(); }

protected:
    void incomingConnection(qintptr descriptor) override
    {
        ++m_connections;
        delete m_client;
        m_received.clear();
        m_client = new QSslSocket(this);
        m_client->setSocketDescriptor(descriptor);
        m_client->setLocalCertificate(m_certificate);
        m_client->setPrivateKey(m_key);
        if (m_clientCertificate != ClientCertificate::NotAsked) {
            QSslConfiguration configuration = m_client->sslConfiguration();
            configuration.setCaCertificates({m_clientCa});
            configuration.setMissingCertificateIsFatal(m_clientCertificate == ClientCertificate::RequiredWithAlert);
            m_client->setSslConfiguration(configuration);
            m_client->setPeerVerifyMode(QSslSocket::VerifyPeer);
        } else {
            m_client->setPeerVerifyMode(QSslSocket::VerifyNone);
        }
        QSslSocket* client = m_client;
        connect(client, &QSslSocket::readyRead, this, [this, client] { m_received += client->readAll().toStdString(); });
        client->startServerEncryption();
    }

private:
    ClientCertificate m_clientCertificate;
    QSslCertificate m_certificate;
    QSslKey m_key;
    QSslCertificate m_clientCa;
    QSslSocket* m_client = nullptr;
    int m_connections = 0;
    std::string m_received;
};
