// The dialog "クライアント証明書" (from the 接続 menu): the certificate and private key files, in
// PEM, that a TLS connection presents to servers that admit only clients with a certificate. Both
// empty: none is presented. The files are kept between runs (group ClientCertificate).
#pragma once

#include <QDialog>
#include <QSslCertificate>
#include <QSslKey>
#include <QString>

class QLineEdit;
class QSettings;

class ClientCertificateDialog : public QDialog {
    Q_OBJECT

public:
    // Certificates and keys are small: a larger file is none, and is not read.
    static constexpr qint64 MAX_FILE_BYTES = 1024 * 1024;

    explicit ClientCertificateDialog(QWidget* parent = nullptr);

    // Whether a certificate is chosen at all.
    bool isChosen() const;
    // Reads the chosen certificate and key. False, with the reason for the user, when either
    // cannot be read (a key with a pass phrase included, a file that is not a regular one or is
    // larger than MAX_FILE_BYTES).
    bool load(QSslCertificate* certificate, QSslKey* key, QString* errorMessage) const;

    void readSettings(QSettings& settings);
    void writeSettings(QSettings& settings) const;

private:
    void showEvent(QShowEvent* event) override;
    void browse(QLineEdit* field, const QString& caption);
    void onOkClicked();

    QString m_certificatePath;
    QString m_keyPath;
    QLineEdit* m_certificateEdit;
    QLineEdit* m_keyEdit;
};
