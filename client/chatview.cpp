#include "chatview.h"

#include "clientcertificatedialog.h"
#include "connectdialog.h"
#include "messagebox.h"
#include "program.h"
#include "protocol.h"

#include <QScrollBar>
#include <QSettings>
#include <QTextCursor>
#include <QTextDocument>

namespace {

// The caption of every box the chat view shows for the connection.
const QString ERROR_CAPTION = QStringLiteral("エラー");

}  // namespace

ChatView::ChatView(QWidget* parent)
    : QTextEdit(parent),
      m_connection(new ChatConnection(this)),
      m_connectDialog(new ConnectDialog(this)),
      m_clientCertificateDialog(new ClientCertificateDialog(this))
{
    // The log is for reading: its lines come from the server only. Its text can be selected
    // with the mouse and with Shift and the arrow keys, and copied.
    setReadOnly(true);
    setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    setAccessibleName(QStringLiteral("チャットのログ"));
    setAccessibleDescription(QStringLiteral("届いた行。送った人の名前、コロン、本文が、その人の色で並びます"));
    useWhitePage();
    followTheEnd();

    connect(m_connection, &ChatConnection::recordReceived, this,
            [this](const Reply& record) {
                const TextColour& colour = record.colour;
                appendLog(record.logLine(), QColor(colour.red, colour.green, colour.blue));
            });
    connect(m_connection, &ChatConnection::errorReplyReceived, this, &ChatView::showErrorReply);
    connect(m_connection, &ChatConnection::connectFailed, this, &ChatView::showConnectFailed);
    connect(m_connection, &ChatConnection::socketCreationFailed, this,
            &ChatView::showSocketCreationFailed);
    connect(m_connection, &ChatConnection::noResponse, this, &ChatView::showNoResponse);
    connect(m_connection, &ChatConnection::trustRequested, this, &ChatView::askTrust);
    connect(m_connection, &ChatConnection::certificateChanged, this, &ChatView::showCertificateChanged);
    connect(m_connection, &ChatConnection::tlsFailed, this, &ChatView::showTlsFailure);
}

// The connection, a child, closes without a word to the server as it goes.
ChatView::~ChatView() = default;

ChatConnection* ChatView::connection() const
{
    return m_connection;
}

ConnectDialog* ChatView::connectDialog() const
{
    return m_connectDialog;
}

ClientCertificateDialog* ChatView::clientCertificateDialog() const
{
    return m_clientCertificateDialog;
}

// The senders chose their colours for a white page, and the saved RTF shows them on one: the log
// keeps it on a dark desktop too, where the default black text would all but vanish. The rest of
// the window follows the desktop.
void ChatView::useWhitePage()
{
    QPalette page = palette();
    for (QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
        page.setColor(group, QPalette::Base, Qt::white);
        page.setColor(group, QPalette::Text, Qt::black);
    }
    setPalette(page);
}

// Each change of the log's height comes as a new range of the scroll bar: while the reader is at
// the end, the view goes to the new end. A reader who has scrolled back is not moved (a selection
// stays too); scrolled to the end again, they follow again.
void ChatView::followTheEnd()
{
    QScrollBar* bar = verticalScrollBar();
    connect(bar, &QScrollBar::valueChanged, this, [this, bar](int value) { m_followsEnd = value == bar->maximum(); });
    connect(bar, &QScrollBar::rangeChanged, this, [this, bar](int, int maximum) {
        if (m_followsEnd)
            bar->setValue(maximum);
    });
}

void ChatView::appendLog(const QString& text, const QColor& colour)
{
    QTextDocument* log = document();
    // Nothing the server wrote can be undone; switching undo off also drops any history there was.
    const bool undoEnabled = log->isUndoRedoEnabled();
    log->setUndoRedoEnabled(false);

    QTextCursor cursor(log);
    cursor.movePosition(QTextCursor::End);
    QTextCharFormat format = cursor.charFormat();
    format.setForeground(colour);
    // One edit, so that the view lays the new line out once.
    cursor.beginEditBlock();
    cursor.insertText(text, format);
    cursor.insertBlock();
    cursor.endEditBlock();

    log->setUndoRedoEnabled(undoEnabled);
    // The log never counts as a change to the document.
    log->setModified(false);
}

void ChatView::connectToServer()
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
        showMessageBox(this, QMessageBox::Critical, ERROR_CAPTION, error);
        return;
    }
    const QColor colour = m_connectDialog->colour();
    m_connection->connectToServer(m_connectDialog->host(), quint16(m_connectDialog->port()),
                                  m_connectDialog->handle(), TextColour{colour.red(), colour.green(), colour.blue()},
                                  tls);
}

void ChatView::chooseClientCertificate()
{
    m_clientCertificateDialog->exec();
}

void ChatView::disconnectFromServer()
{
    m_connection->disconnectFromServer();
}

void ChatView::sendChatText(const QString& text)
{
    m_connection->sendChatText(text);
}

void ChatView::showErrorReply(const QString& message)
{
    showMessageBox(this, QMessageBox::Critical, ERROR_CAPTION, message);
}

void ChatView::showConnectFailed(int errorNumber)
{
    showMessageBox(this, QMessageBox::NoIcon, ERROR_CAPTION,
                   QStringLiteral("エラーが発生しました (%1)").arg(errorNumber));
}

void ChatView::showSocketCreationFailed()
{
    // A box that belongs to the program rather than to the view carries its name.
    showMessageBox(window(), QMessageBox::Warning, Program::name(),
                   QStringLiteral("Socketの作成に失敗しました"));
}

void ChatView::showNoResponse()
{
    showMessageBox(this, QMessageBox::Critical, ERROR_CAPTION,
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
void ChatView::askTrust(const ServerCertificate& certificate)
{
    const QString question =
        QStringLiteral("サーバー %1 の証明書は、このコンピューターが信頼する発行元のものではありません。\n\n%2\n\n"
                       "このホストとポートについて、この証明書を信頼しますか? 信頼すると記憶され、"
                       "次からは尋ねません。")
            .arg(serverOf(certificate), certificateLines(certificate));
    const bool trusted = askMessageBox(this, QMessageBox::Warning, QStringLiteral("証明書の確認"), question,
                                       QStringLiteral("信頼する"), QStringLiteral("接続しない"));
    m_connection->answerTrust(trusted);
}

void ChatView::showCertificateChanged(const ServerCertificate& certificate, const QString& rememberedFingerprint)
{
    showMessageBox(this, QMessageBox::Critical, ERROR_CAPTION,
                   QStringLiteral("サーバー %1 の証明書が、前に信頼した証明書と違います。接続しませんでした。\n\n"
                                  "前に信頼した証明書の SHA-256 フィンガープリント:\n%2\n\n今の証明書:\n%3\n\n"
                                  "サーバーの証明書が替わったことを確かめたら、設定ファイル %4 の "
                                  "[TrustedCertificates] から「%1」の行 (ファイルの中では「:」が「%5」) を"
                                  "消してください。それまでこのサーバーには接続しません。")
                       .arg(serverOf(certificate), rememberedFingerprint, certificateLines(certificate),
                            QSettings().fileName(), QStringLiteral("%3A")));
}

// Every way TLS can fail, in the user's words, with the TLS library's own text below.
void ChatView::showTlsFailure(ChatConnection::TlsFailure failure, const QString& detail)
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
    showMessageBox(this, QMessageBox::Critical, ERROR_CAPTION, text);
}
