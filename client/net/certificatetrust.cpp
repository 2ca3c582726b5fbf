/*
 * Turns a server's certificate into the texts shown to the user and keeps accepted fingerprints in
 * QSettings. ServerCertificate::of() gathers the values, remember() stores the fingerprint under
 * keyOf(), and rememberedFingerprint() reads it back by the same key. Comparing the two is left to
 * the caller.
 */
#include "certificatetrust.h"

#include <QCryptographicHash>
#include <QHostAddress>
#include <QSettings>
#include <QSslCertificate>

namespace {

const QString TRUST_GROUP = QStringLiteral("TrustedCertificates");

// A name of the certificate as its attributes give it, the most telling first: "CN=chat.example,
// O=Example".
QString distinguishedName(const QSslCertificate& certificate, bool subject)
{
    const struct {
        QSslCertificate::SubjectInfo attribute;
        const char* label;
    } attributes[] = {
        {QSslCertificate::CommonName, "CN"},       {QSslCertificate::OrganizationalUnitName, "OU"},
        {QSslCertificate::Organization, "O"},      {QSslCertificate::LocalityName, "L"},
        {QSslCertificate::StateOrProvinceName, "ST"}, {QSslCertificate::CountryName, "C"},
    };
    QStringList parts;
    for (const auto& a : attributes) {
        // An attribute may have several values, each with its own label ("OU=A, OU=B"); one that
        // is absent adds nothing.
        const QStringList values = subject ? certificate.subjectInfo(a.attribute) : certificate.issuerInfo(a.attribute);
        for (const QString& value : values)
            parts.append(QLatin1String(a.label) + QLatin1Char('=') + value);
    }
    return parts.join(QStringLiteral(", "));
}

}  // namespace

ServerCertificate ServerCertificate::of(const QSslCertificate& certificate, const QString& host, quint16 port)
{
    // The problems list stays empty here; ChatConnection fills it before it asks the user.
    ServerCertificate shown;
    shown.host = host;
    shown.port = port;
    // The stored text is compared character by character, so another case or separator here would
    // make every remembered certificate look changed.
    shown.fingerprint = QString::fromLatin1(certificate.digest(QCryptographicHash::Sha256).toHex(':').toUpper());
    shown.subject = distinguishedName(certificate, true);
    shown.issuer = distinguishedName(certificate, false);
    shown.validFrom = certificate.effectiveDate();
    shown.validUntil = certificate.expiryDate();
    return shown;
}

namespace CertificateTrust {

QString keyOf(const QString& host, quint16 port)
{
    // Host names are the same in any case.
    const QString name = host.toLower();
    // A host name does not parse as an address, so it stays without brackets, as an IPv4 address
    // does.
    const bool ipv6 = QHostAddress(name).protocol() == QAbstractSocket::IPv6Protocol;
    return (ipv6 ? QLatin1Char('[') + name + QLatin1Char(']') : name) + QLatin1Char(':') + QString::number(port);
}

QString fileFormOf(const QString& key)
{
    QString form;
    for (const QChar ch : key) {
        // Works on UTF-16 units: U+30C6 becomes "%U30C6", and a character beyond U+FFFF gives two
        // such codes.
        const char16_t unit = ch.unicode();
        if ((unit >= 'a' && unit <= 'z') || (unit >= 'A' && unit <= 'Z') || (unit >= '0' && unit <= '9') ||
            unit == '-' || unit == '_' || unit == '.')
            form += ch;
        else if (unit <= 0xFF)
            form += QStringLiteral("%%1").arg(unsigned(unit), 2, 16, QLatin1Char('0')).toUpper();
        else
            form += QStringLiteral("%U%1").arg(unsigned(unit), 4, 16, QLatin1Char('0')).toUpper();
    }
    return form;
}

QString rememberedFingerprint(const QString& host, quint16 port)
{
    // The default constructor finds its storage by the application's organisation and name, which
    // must be set before this and be the same in remember().
    QSettings settings;
    settings.beginGroup(TRUST_GROUP);
    return settings.value(keyOf(host, port)).toString();
}

void remember(const ServerCertificate& certificate)
{
    QSettings settings;
    settings.beginGroup(TRUST_GROUP);
    // Replaces an earlier entry without a question; ChatConnection asks for trust only where no
    // fingerprint is remembered.
    settings.setValue(keyOf(certificate.host, certificate.port), certificate.fingerprint);
}

}  // namespace CertificateTrust
