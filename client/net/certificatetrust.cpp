#include "certificatetrust.h"

#include <QCryptographicHash>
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
        const QStringList values = subject ? certificate.subjectInfo(a.attribute) : certificate.issuerInfo(a.attribute);
        for (const QString& value : values)
            parts.append(QLatin1String(a.label) + QLatin1Char('=') + value);
    }
    return parts.join(QStringLiteral(", "));
}

}  // namespace

ServerCertificate ServerCertificate::of(const QSslCertificate& certificate, const QString& host, quint16 port)
{
    ServerCertificate shown;
    shown.host = host;
    shown.port = port;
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
    return host.toLower() + QLatin1Char(':') + QString::number(port);
}

QString rememberedFingerprint(const QString& host, quint16 port)
{
    QSettings settings;
    settings.beginGroup(TRUST_GROUP);
    return settings.value(keyOf(host, port)).toString();
}

void remember(const ServerCertificate& certificate)
{
    QSettings settings;
    settings.beginGroup(TRUST_GROUP);
    settings.setValue(keyOf(certificate.host, certificate.port), certificate.fingerprint);
}

}  // namespace CertificateTrust
