// Trust on first use of servers' certificates that the system does not trust (self-signed ones, as
// on most small networks): the SHA-256 fingerprint that the user accepted for a host and port is
// remembered in the program's settings (group TrustedCertificates, key "host:port"). A different
// certificate for that host and port is refused until the user removes the entry.
#pragma once

#include <QDateTime>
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

    static ServerCertificate of(const QSslCertificate& certificate, const QString& host, quint16 port);
};

namespace CertificateTrust {

// The settings key of host and port in the group TrustedCertificates: "host:port".
QString keyOf(const QString& host, quint16 port);

// The fingerprint remembered for host and port; empty when none is.
QString rememberedFingerprint(const QString& host, quint16 port);

void remember(const ServerCertificate& certificate);

}  // namespace CertificateTrust
