/*
 * Lets the user choose a certificate file and a private key file, and loads them when a connection
 * needs them. The edit fields are only a working copy of the two kept paths: showEvent() fills
 * them at each opening, and onOkClicked() takes them over once the files have proved readable.
 * Only paths are kept and written to the settings, so load() reads the files afresh each time. The
 * check on OK and the later loading share loadFiles(), which makes both accept the same files and
 * give the same messages.
 */
#include "clientcertificatedialog.h"

#include "dialogframe.h"
#include "messagebox.h"
#include "program.h"
#include "regularfile.h"

#include <QDialogButtonBox>
#include <QFileDialog>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSettings>
#include <QShowEvent>
#include <QVBoxLayout>

namespace {

// These names are how the paths are found again in the settings file; changing one loses what
// users have saved under it.
const QString SETTINGS_GROUP = QStringLiteral("ClientCertificate");
const QString CERTIFICATE_KEY = QStringLiteral("Certificate");
const QString KEY_KEY = QStringLiteral("Key");

// The file's bytes; none when it is not a regular file of sane size (a FIFO would hang the window)
// or cannot be read.
QByteArray readPemFile(const QString& path)
{
    // No error is passed on from here: empty bytes yield no certificate and a null key, which
    // loadFiles() reports with the path.
    QByteArray pem;
    readRegularFile(path, ClientCertificateDialog::MAX_FILE_BYTES, &pem);
    return pem;
}

// A private key in PEM of any kind Qt reads, without a pass phrase.
QSslKey readPrivateKey(const QByteArray& pem)
{
    // Qt has to be told the kind of key beforehand and gives a null key when it does not fit, so
    // each kind is tried until one does.
    for (QSsl::KeyAlgorithm algorithm : {QSsl::Rsa, QSsl::Ec, QSsl::Dsa}) {
        QSslKey key(pem, algorithm, QSsl::Pem, QSsl::PrivateKey);
        if (!key.isNull())
            return key;
    }
    return QSslKey();
}

bool loadFiles(const QString& certificatePath, const QString& keyPath, QSslCertificate* certificate, QSslKey* key,
               QString* errorMessage)
{
    // One path alone is an error here. The case of both empty, which means no certificate, has to
    // be sorted out by the callers with isChosen() or a test like it.
    if (certificatePath.isEmpty() || keyPath.isEmpty()) {
        *errorMessage = QStringLiteral("クライアント証明書と秘密鍵の両方を選んでください。");
        return false;
    }
    // A PEM file may hold several certificates, and the first is the one used below, so the
    // client's own must stand before those of its issuers.
    const QList<QSslCertificate> certificates = QSslCertificate::fromData(readPemFile(certificatePath), QSsl::Pem);
    if (certificates.isEmpty()) {
        *errorMessage = QStringLiteral("クライアント証明書を読み込めませんでした。\n%1").arg(certificatePath);
        return false;
    }
    *key = readPrivateKey(readPemFile(keyPath));
    if (key->isNull()) {
        *errorMessage = QStringLiteral("秘密鍵を読み込めませんでした (パスフレーズ付きの鍵は使えません)。\n%1").arg(keyPath);
        return false;
    }
    *certificate = certificates.constFirst();
    return true;
}

}  // namespace

ClientCertificateDialog::ClientCertificateDialog(QWidget* parent)
    : QDialog(parent, DIALOG_FRAME), m_certificateEdit(new QLineEdit(this)), m_keyEdit(new QLineEdit(this))
{
    setWindowTitle(QStringLiteral("クライアント証明書"));
    m_certificateEdit->setObjectName(QStringLiteral("certificate"));
    m_keyEdit->setObjectName(QStringLiteral("key"));

    auto* explanation = new QLabel(
        QStringLiteral("クライアント証明書を求めるサーバーに、暗号化 (TLS) の接続で示す証明書と秘密鍵 (PEM 形式)。"
                       "どちらも空にすると示しません。"),
        this);
    explanation->setWordWrap(true);

    auto* fields = new QGridLayout;
    // One entry for each row of the grid, so that both rows get the same label, field and browse
    // button wiring.
    const struct {
        const char16_t* label;
        QLineEdit* field;
        const char* browseName;
        const char16_t* caption;
    } rows[] = {
        {u"証明書(&C):", m_certificateEdit, "browseCertificate", u"クライアント証明書を選ぶ"},
        {u"秘密鍵(&K):", m_keyEdit, "browseKey", u"秘密鍵を選ぶ"},
    };
    int row = 0;
    for (const auto& r : rows) {
        auto* label = new QLabel(QString::fromUtf16(r.label), this);
        label->setBuddy(r.field);
        auto* browse = new QPushButton(QStringLiteral("参照..."), this);
        browse->setObjectName(QLatin1String(r.browseName));
        // Otherwise a browse button with the focus would take over Enter from OK.
        browse->setAutoDefault(false);
        const QString caption = QString::fromUtf16(r.caption);
        // The lambda copies the pointer and the caption, because the table is gone by the time the
        // button is clicked.
        QLineEdit* field = r.field;
        connect(browse, &QPushButton::clicked, this, [this, field, caption] { this->browse(field, caption); });
        fields->addWidget(label, row, 0);
        fields->addWidget(r.field, row, 1);
        fields->addWidget(browse, row, 2);
        ++row;
    }
    fields->setColumnMinimumWidth(1, fontMetrics().averageCharWidth() * 40);

    auto* buttons = new QDialogButtonBox(this);
    QPushButton* ok = buttons->addButton(QStringLiteral("OK"), QDialogButtonBox::AcceptRole);
    ok->setObjectName(QStringLiteral("ok"));
    ok->setDefault(true);
    QPushButton* cancel = buttons->addButton(QStringLiteral("ｷｬﾝｾﾙ"), QDialogButtonBox::RejectRole);
    cancel->setObjectName(QStringLiteral("cancel"));
    // Not connected to accept(): the dialog must stay open when a file turns out to be wrong.
    connect(ok, &QPushButton::clicked, this, &ClientCertificateDialog::onOkClicked);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(explanation);
    layout->addLayout(fields);
    layout->addWidget(buttons);
    layout->setSizeConstraint(QLayout::SetFixedSize);
}

// One path is enough to count as chosen. load() then fails with a message, rather than the
// connection going ahead without the certificate the user meant to show.
bool ClientCertificateDialog::isChosen() const
{
    return !m_certificatePath.isEmpty() || !m_keyPath.isEmpty();
}

bool ClientCertificateDialog::load(QSslCertificate* certificate, QSslKey* key, QString* errorMessage) const
{
    return loadFiles(m_certificatePath, m_keyPath, certificate, key, errorMessage);
}

void ClientCertificateDialog::readSettings(QSettings& settings)
{
    settings.beginGroup(SETTINGS_GROUP);
    m_certificatePath = settings.value(CERTIFICATE_KEY).toString();
    m_keyPath = settings.value(KEY_KEY).toString();
    settings.endGroup();
}

void ClientCertificateDialog::writeSettings(QSettings& settings) const
{
    settings.beginGroup(SETTINGS_GROUP);
    if (isChosen()) {
        settings.setValue(CERTIFICATE_KEY, m_certificatePath);
        settings.setValue(KEY_KEY, m_keyPath);
    } else {
        // An empty key removes everything in the current group, so paths saved earlier do not come
        // back at the next start.
        settings.remove(QString());
    }
    settings.endGroup();
}

void ClientCertificateDialog::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    // A spontaneous event comes from the window system, for example when a minimised window is
    // restored. Filling the fields then would wipe out what the user has typed; on a real opening
    // it discards what an earlier Cancel left behind.
    if (event->spontaneous())
        return;
    m_certificateEdit->setText(m_certificatePath);
    m_keyEdit->setText(m_keyPath);
    // With the Tab reason the line edit also selects its text, so typing replaces the old path.
    m_certificateEdit->setFocus(Qt::TabFocusReason);
}

void ClientCertificateDialog::browse(QLineEdit* field, const QString& caption)
{
    QFileDialog dialog(this, caption);
    dialog.setNameFilters({QStringLiteral("PEM (*.pem *.crt *.key)"), QStringLiteral("すべてのﾌｧｲﾙ (*)")});
    dialog.setFileMode(QFileDialog::ExistingFile);
    if (!field->text().isEmpty())
        dialog.selectFile(field->text());
    if (dialog.exec() == QDialog::Accepted && !dialog.selectedFiles().isEmpty())
        field->setText(dialog.selectedFiles().constFirst());
}

// Both files are checked before they are kept: the user hears of a wrong file now, not at the
// next connection.
void ClientCertificateDialog::onOkClicked()
{
    // Trimmed first, so that a field with only blanks counts as empty.
    const QString certificatePath = m_certificateEdit->text().trimmed();
    const QString keyPath = m_keyEdit->text().trimmed();
    QSslCertificate certificate;
    QSslKey key;
    QString error;
    // Both fields empty skips the check and is accepted: that is how a choice is taken back.
    const bool chosen = !certificatePath.isEmpty() || !keyPath.isEmpty();
    if (chosen && !loadFiles(certificatePath, keyPath, &certificate, &key, &error)) {
        showMessageBox(this, QMessageBox::Warning, Program::name(), error);
        return;
    }
    // Reached only after the check, so a wrong file leaves the earlier paths in force. The
    // certificate and key loaded for the check are dropped.
    m_certificatePath = certificatePath;
    m_keyPath = keyPath;
    accept();
}
