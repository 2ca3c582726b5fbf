// Trust on first use of servers' certificates that the system does not trust (self-signed ones, as
// on most small networks): the SHA-256 fingerprint that the user accepted for a host and port is
// remembered in the program's settings (group TrustedCertificates, key "host:port", or
// "[address]:port" for an IPv6 address). A different certificate for that host and port is refused
// until the user removes the entry.
#pragma once

#include <QDateTime>
#include <QList>
#include <QSslError>
#include <QString>

class QSslCertificate;

// What the user is shown of a server's certificate. Every text comes from the server.
struct ServerCertificate {
    QString host;
    quint16 port = 0;
    QString fingerprint;  // SHA-256, upper-case hex pairs separated by colons
    QString subject;
    QString issuer;
    QDateTime validFrom;
    QDateTime validUntil;
    // Why the system does not trust it, as the TLS library found (expired, another host's, ...).
    QList<QSslError> problems;

    static ServerCertificate of(const QSslCertificate& certificate, const QString& host, quint16 port);
};

namespace CertificateTrust {

// The settings key of host and port in the group TrustedCertificates, also how the boxes name the
// server: "host:port", with an IPv6 address in brackets ("[::1]:12346"), whose colons would
// otherwise run into the port's.
QString keyOf(const QString& host, quint16 port);

// A key as the settings file writes it: letters, digits, "-", "_" and "." as they are, every other
// character as "%" and its hex code ("127.0.0.1%3A12346", "%5B%3A%3A1%5D%3A12346").
QString fileFormOf(const QString& key);

// The fingerprint remembered for host and port; empty when none is.
QString rememberedFingerprint(const QString& host, quint16 port);

void remember(const ServerCertificate& certificate);

}  // namespace CertificateTrust
