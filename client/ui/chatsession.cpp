#include "chatsession.h"

#include "clientcertificatedialog.h"
#include "connectdialog.h"
#include "logdocument.h"
#include "messagebox.h"
#include "program.h"
#include "protocol.h"

#include <QColor>
#include <QSettings>

namespace {

// The caption of every box the session shows for the connection.
const QString ERROR_CAPTION = QStringLiteral("エラー");

}  // namespace

ChatSession::ChatSession(LogDocument* log, QWidget* window, QObject* parent)
    : QObject(parent),
      m_log(log),
      m_window(window),
      m_connection(new ChatConnection(this)),
      m_connectDialog(new ConnectDialog(window)),
      m_clientCertificateDialog(new ClientCertificateDialog(window))
{
    connect(m_connection, &ChatConnection::recordReceived, this, [this](const Reply& record) {
        const TextColour& colour = record.colour;
        m_log->beginAppending();  // the records of one pass are one edit of the log
        m_log->appendLine(record.logLine(), QColor(colour.red, colour.green, colour.blue));
    });
    connect(m_connection, &ChatConnection::arrivalsHandled, m_log, &LogDocument::endAppending);
    connect(m_connection, &ChatConnection::errorReplyReceived, this, &ChatSession::showErrorReply);
    connect(m_connection, &ChatConnection::connectFailed, this, &ChatSession::showConnectFailed);
    connect(m_connection, &ChatConnection::socketCreationFailed, this, &ChatSession::showSocketCreationFailed);
    connect(m_connection, &ChatConnection::noResponse, this, &ChatSession::showNoResponse);
    connect(m_connection, &ChatConnection::trustRequested, this, &ChatSession::askTrust);
    connect(m_connection, &ChatConnection::certificateChanged, this, &ChatSession::showCertificateChanged);
    connect(m_connection, &ChatConnection::tlsFailed, this, &ChatSession::showTlsFailure);
}

ChatSession::~ChatSession()
{
    delete m_connectDialog;
    delete m_clientCertificateDialog;
}

ChatConnection* ChatSession::connection() const
{
    return m_connection;
}

ConnectDialog* ChatSession::connectDialog() const
{
    return m_connectDialog;
}

void ChatSession::readSettings(QSettings& settings)
{
    m_connectDialog->readSettings(settings);
    m_clientCertificateDialog->readSettings(settings);
}

void ChatSession::writeSettings(QSettings& settings) const
{
    m_connectDialog->writeSettings(settings);
    m_clientCertificateDialog->writeSettings(settings);
}

void ChatSession::connectToServer()
{
    if (m_connection->hasSocket())
        return;
    // Host, handle name and colour are offered as last confirmed; the port always as the default.
    m_connectDialog->setPort(DEFAULT_PORT);
    if (m_connectDialog->exec() != QDialog::Accepted)
        return;
    TlsOptions tls;
    tls.enabled = m_connectDialog->usesTls();
    QString error;
    if (tls.enabled && m_clientCertificateDialog->isChosen() &&
        !m_clientCertificateDialog->load(&tls.clientCertificate, &tls.clientKey, &error)) {
        showMessageBox(m_window, QMessageBox::Critical, ERROR_CAPTION, error);
        return;
    }
    const QColor colour = m_connectDialog->colour();
    m_connection->connectToServer(m_connectDialog->host(), quint16(m_connectDialog->port()),
                                  m_connectDialog->handle(), TextColour{colour.red(), colour.green(), colour.blue()},
                                  tls);
}

void ChatSession::chooseClientCertificate()
{
    m_clientCertificateDialog->exec();
}

void ChatSession::disconnectFromServer()
{
    m_connection->disconnectFromServer();
}

void ChatSession::sendChatText(const QString& text)
{
    m_connection->sendChatText(text);
}

void ChatSession::showErrorReply(const QString& message)
{
    showMessageBox(m_window, QMessageBox::Critical, ERROR_CAPTION, message);
}

void ChatSession::showConnectFailed(int errorNumber)
{
    showMessageBox(m_window, QMessageBox::NoIcon, ERROR_CAPTION,
                   QStringLiteral("エラーが発生しました (%1)").arg(errorNumber));
}

void ChatSession::showSocketCreationFailed()
{
    // A box that belongs to the program rather than to the connection carries its name.
    showMessageBox(m_window, QMessageBox::Warning, Program::name(),
                   QStringLiteral("Socketの作成に失敗しました"));
}

void ChatSession::showNoResponse()
{
    showMessageBox(m_window, QMessageBox::Critical, ERROR_CAPTION,
                   QStringLiteral("応答がありませんでした。サーバーかポート番号が間違っている可能性があります"));
}

namespace {

QString dateOf(const QDateTime& time)
{
    return time.toLocalTime().toString(QStringLiteral("yyyy-MM-dd HH:mm"));
}

QString certificateLines(const ServerCertificate& certificate)
{
    return QStringLiteral("発行先: %1\n発行者: %2\n有効期間: %3 から %4 まで\nSHA-256 フィンガープリント:\n%5")
        .arg(certificate.subject, certificate.issuer, dateOf(certificate.validFrom),
             dateOf(certificate.validUntil), certificate.fingerprint);
}

QString serverOf(const ServerCertificate& certificate)
{
    return CertificateTrust::keyOf(certificate.host, certificate.port);
}

}  // namespace

// The certificate's texts come from the server: the box shows them as plain text.
void ChatSession::askTrust(const ServerCertificate& certificate)
{
    const QString question =
        QStringLiteral("サーバー %1 の証明書は、このコンピューターが信頼する発行元のものではありません。\n\n%2\n\n"
                       "このホストとポートについて、この証明書を信頼しますか? 信頼すると記憶され、"
                       "次からは尋ねません。")
            .arg(serverOf(certificate), certificateLines(certificate));
    const bool trusted = askMessageBox(m_window, QMessageBox::Warning, QStringLiteral("証明書の確認"), question,
                                       QStringLiteral("信頼する"), QStringLiteral("接続しない"));
    m_connection->answerTrust(trusted);
}

void ChatSession::showCertificateChanged(const ServerCertificate& certificate, const QString& rememberedFingerprint)
{
    showMessageBox(m_window, QMessageBox::Critical, ERROR_CAPTION,
                   QStringLiteral("サーバー %1 の証明書が、前に信頼した証明書と違います。接続しませんでした。\n\n"
                                  "前に信頼した証明書の SHA-256 フィンガープリント:\n%2\n\n今の証明書:\n%3\n\n"
                                  "サーバーの証明書が替わったことを確かめたら、設定ファイル %4 の "
                                  "[TrustedCertificates] から「%1」の行 (ファイルの中では「:」が「%5」) を"
                                  "消してください。それまでこのサーバーには接続しません。")
                       .arg(serverOf(certificate), rememberedFingerprint, certificateLines(certificate),
                            QSettings().fileName(), QStringLiteral("%3A")));
}

// Every way TLS can fail, in the user's words, with the TLS library's own text below.
void ChatSession::showTlsFailure(ChatConnection::TlsFailure failure, const QString& detail)
{
    QString text;
    switch (failure) {
    case ChatConnection::TlsFailure::Unsupported:
        text = QStringLiteral("このコンピューターでは暗号化 (TLS) を使えません。");
        break;
    case ChatConnection::TlsFailure::ConnectFailed:
        text = QStringLiteral("サーバーに接続できませんでした。ホスト名とポート番号を確かめてください。");
        break;
    case ChatConnection::TlsFailure::NotTls:
        text = QStringLiteral("サーバーが暗号化 (TLS) で応答しませんでした。暗号化しないポートかもしれません。"
                              "ポート番号を確かめてください。");
        break;
    case ChatConnection::TlsFailure::ClientCertificateRequired:
        text = QStringLiteral("このサーバーに接続するにはクライアント証明書が必要です。"
                              "[接続] メニューの [クライアント証明書...] で証明書と秘密鍵を選んでください。");
        break;
    case ChatConnection::TlsFailure::ClientCertificateRefused:
        text = QStringLiteral("サーバーがクライアント証明書を受け付けませんでした。");
        break;
    case ChatConnection::TlsFailure::ClosedBeforeAnswer:
        text = m_clientCertificateDialog->isChosen()
                   ? QStringLiteral("サーバーがログインに応答する前に接続を閉じました。"
                                    "クライアント証明書を受け付けなかったのかもしれません。")
                   : QStringLiteral("サーバーがログインに応答する前に接続を閉じました。"
                                    "クライアント証明書を求めるサーバーなら、[接続] メニューの "
                                    "[クライアント証明書...] で証明書と秘密鍵を選んでください。");
        break;
    case ChatConnection::TlsFailure::HandshakeFailed:
        text = QStringLiteral("サーバーとの暗号化 (TLS) の通信に失敗しました。");
        break;
    }
    if (!detail.isEmpty())
        text += QStringLiteral("\n\n(%1)").arg(detail);
    showMessageBox(m_window, QMessageBox::Critical, ERROR_CAPTION, text);
}
