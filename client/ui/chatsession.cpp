/*
 * Joins the chat connection to the log and to the boxes over the window. The constructor wires the
 * connection's signals to handlers here: records, history and connection events become log lines,
 * while failures and trust questions become message boxes. The user's commands go the other way:
 * connectToServer() collects values from the connect dialog and the client certificate dialog, and
 * sendChatText() asks about characters and post counts before it hands text over. Boxes run their
 * own event loop, so the connection's state can change while one is up and is asked for again
 * afterwards. Error replies share one box, tracked by a flag, a pointer and a count.
 */
#include "chatsession.h"

#include "clientcertificatedialog.h"
#include "connectdialog.h"
#include "cp932codec.h"
#include "logdocument.h"
#include "messagebox.h"
#include "posts.h"
#include "program.h"
#include "protocol.h"
#include "wireline.h"

#include <QColor>
#include <QSettings>
#include <QTime>

#include <algorithm>
#include <initializer_list>

namespace {

// The caption of every box the session shows for the connection.
const QString ERROR_CAPTION = QStringLiteral("エラー");

}  // namespace

// The connection is a child of the session and goes with it, but both dialogs are children of the
// window so that they come up over it. Their lifetime is therefore not tied to the session by Qt,
// and the destructor has to see to it.
ChatSession::ChatSession(LogDocument* log, QWidget* window, QObject* parent)
    : QObject(parent),
      m_log(log),
      m_window(window),
      m_connection(new ChatConnection(this)),
      m_connectDialog(new ConnectDialog(window)),
      m_clientCertificateDialog(new ClientCertificateDialog(window))
{
    connect(m_connection, &ChatConnection::recordReceived, this, &ChatSession::showRecord);
    connect(m_connection, &ChatConnection::historyReceived, this, &ChatSession::showHistory);
    // Closes the edit that showRecord() opens with beginAppending(). The two belong together
    // although they hang on different signals: without this connection nothing here would end the
    // edit once a pass of records has been shown.
    connect(m_connection, &ChatConnection::arrivalsHandled, m_log, &LogDocument::endAppending);
    connect(m_connection, &ChatConnection::errorReplyReceived, this, &ChatSession::showErrorReply);
    connect(m_connection, &ChatConnection::connectFailed, this, &ChatSession::showConnectFailed);
    connect(m_connection, &ChatConnection::connectionRefused, this, &ChatSession::showConnectionRefused);
    connect(m_connection, &ChatConnection::connectionLost, this, &ChatSession::noteConnectionLost);
    connect(m_connection, &ChatConnection::connectionRestored, this, &ChatSession::noteConnectionRestored);
    connect(m_connection, &ChatConnection::socketCreationFailed, this, &ChatSession::showSocketCreationFailed);
    connect(m_connection, &ChatConnection::noResponse, this, &ChatSession::showNoResponse);
    connect(m_connection, &ChatConnection::trustRequested, this, &ChatSession::askTrust);
    connect(m_connection, &ChatConnection::certificateChanged, this, &ChatSession::showCertificateChanged);
    connect(m_connection, &ChatConnection::tlsFailed, this, &ChatSession::showTlsFailure);
}

ChatSession::~ChatSession()
{
    // A QPointer reads null once its dialog is gone, and deleting null does nothing. With plain
    // pointers, a window destroyed before the session would leave these two lines deleting the
    // dialogs a second time.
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

bool ChatSession::showsTimes() const
{
    return m_showsTimes;
}

void ChatSession::setShowsTimes(bool shown)
{
    m_showsTimes = shown;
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

bool ChatSession::connectToServer()
{
    // Anything but Disconnected turns the command down before the dialog opens. From here on each
    // path returns true, even when the user cancels or the certificate fails to load, because the
    // result tells only that the dialog was shown.
    if (m_connection->state() != ChatConnection::State::Disconnected)
        return false;
    // Host, port, handle name and colour are offered as last confirmed.
    if (m_connectDialog->exec() != QDialog::Accepted)
        return true;
    // The client certificate is read only when TLS is on and at least one of its files is chosen.
    // With TLS off, a chosen certificate is left alone, and a missing or broken file does not
    // hinder the connection.
    TlsOptions tls;
    tls.enabled = m_connectDialog->usesTls();
    QString error;
    if (tls.enabled && m_clientCertificateDialog->isChosen() &&
        !m_clientCertificateDialog->load(&tls.clientCertificate, &tls.clientKey, &error)) {
        // The connection is not started without the certificate the user chose: the box says which
        // file is at fault, and the command ends here.
        showMessageBox(m_window, QMessageBox::Critical, ERROR_CAPTION, error);
        return true;
    }
    // The cast below keeps only the low 16 bits of the port, so the dialog must not offer more
    // than 65535: 65536 would arrive as 0.
    const QColor colour = m_connectDialog->colour();
    m_connection->connectToServer(m_connectDialog->host(), quint16(m_connectDialog->port()),
                                  m_connectDialog->handle(), TextColour{colour.red(), colour.green(), colour.blue()},
                                  tls);
    return true;
}

// The result of exec() is not needed, since the dialog keeps the new paths itself when OK is
// pressed. They are read at the next connectToServer(), so a connection that is already up is not
// touched.
void ChatSession::chooseClientCertificate()
{
    m_clientCertificateDialog->exec();
}

void ChatSession::disconnectFromServer()
{
    m_connection->disconnectFromServer();
}

bool ChatSession::sendChatText(const QString& text)
{
    // A lambda rather than a stored value, because the answer is needed twice: before the
    // questions below and again after them.
    const auto loggedIn = [this] { return m_connection->state() == ChatConnection::State::LoggedIn; };
    if (!loggedIn()) {
        // Typed text stays in the field; lines put in there would vanish without a word.
        if (firstLineBreak(text) >= 0)
            showMessageBox(m_window, QMessageBox::Information, Program::name(),
                           QStringLiteral("ログインしていないので送信できません。"
                                          "サーバーに接続してから、もう一度貼り付けてください。"));
        return false;
    }
    // The questions come one after the other, characters first and then the number of posts.
    // Refusing either returns false, so the text stays with the caller.
    const QStringList unmappable = Cp932::unmappableCharacters(text);
    if (!unmappable.isEmpty() && !askSendingUnmappable(unmappable))
        return false;
    // Counted with the handle, as the split into posts depends on it as well as on the text. With
    // the limit at 5, a text of five posts goes out at once and one of six asks first.
    const qsizetype posts = postsOf(text, m_connection->handle()).size();
    if (posts > POSTS_WITHOUT_ASKING && !askSendingPosts(text, posts))
        return false;
    // The connection may have ended while a box was up.
    if (!loggedIn())
        return false;
    m_connection->sendChatText(text);
    return true;
}

// Each character with its code, so that a blank or a combining mark can be told too.
bool ChatSession::askSendingUnmappable(const QStringList& characters)
{
    // Keeps the box to a readable height. Twelve characters give ten lines with their codes and an
    // eleventh that says 2 more follow.
    constexpr qsizetype NAMED_AT_MOST = 10;
    QStringList named;
    for (qsizetype i = 0; i < characters.size() && i < NAMED_AT_MOST; ++i) {
        const QString& character = characters.at(i);
        // toUcs4() joins a surrogate pair into one code point, so a character outside the basic
        // plane shows its real code and not that of one half. The code is padded to at least four
        // digits: E9 becomes U+00E9, while 1F600 keeps its five.
        const QString code = QString::number(character.toUcs4().value(0), 16).toUpper();
        named.append(QStringLiteral("「%1」 U+%2").arg(character, code.rightJustified(4, QLatin1Char('0'))));
    }
    if (characters.size() > NAMED_AT_MOST)
        named.append(QStringLiteral("ほか %1 文字").arg(characters.size() - NAMED_AT_MOST));
    return askMessageBox(m_window, QMessageBox::Warning, Program::name(),
                         QStringLiteral("次の文字は送れません (このチャットの文字コード、シフト JIS にない文字です)。"
                                        "送ると「?」に変わります。\n\n%1")
                             .arg(named.join(QLatin1Char('\n'))),
                         QStringLiteral("「?」にして送信"), QStringLiteral("送信しない"));
}

bool ChatSession::askSendingPosts(const QString& text, qsizetype posts)
{
    // Lines and posts differ when a long line is split. Seven lines that make seven posts are
    // asked about as lines only; three lines that make eight posts name both numbers, so that the
    // larger one is no surprise.
    const qsizetype lines = linesOf(text).size();
    const QString question =
        lines == posts ? QStringLiteral("%1 行を送信しますか?").arg(lines)
                       : QStringLiteral("%1 行を、%2 回に分けて送信しますか? (長い行は分けて送ります)").arg(lines).arg(posts);
    return askMessageBox(m_window, QMessageBox::Question, Program::name(), question, QStringLiteral("送信する"),
                         QStringLiteral("送信しない"));
}

// A server may send error replies faster than anyone reads them: a box for each would stack them
// deep and keep them coming long after. The box comes up from the event loop, since the reply
// arrives inside the socket's signal.
void ChatSession::showErrorReply(const QString& message)
{
    // The flag is set from the first reply until its box has closed, which is longer than
    // m_errorBox points to a box. A reply that comes before the box is up is only counted, and
    // runErrorBox() picks the count up when it builds the text; a later one also refreshes the
    // text of the open box.
    if (m_errorBoxAskedFor) {
        ++m_errorsBehind;
        if (m_errorBox)
            m_errorBox->setText(errorBoxText());
        return;
    }
    m_errorBoxAskedFor = true;
    m_errorMessage = message;
    m_errorsBehind = 0;
    // The queued call belongs to this object, so Qt drops it if the session is destroyed before
    // the event loop reaches it.
    QMetaObject::invokeMethod(this, &ChatSession::runErrorBox, Qt::QueuedConnection);
}

void ChatSession::runErrorBox()
{
    // The box lives on the stack, and m_errorBox turns null by itself when the function returns.
    // While exec() runs, its event loop keeps delivering replies, and showErrorReply() reaches the
    // box through that pointer.
    QMessageBox box(QMessageBox::Critical, ERROR_CAPTION, errorBoxText(), QMessageBox::Ok, m_window);
    setUpMessageBox(box);
    m_errorBox = &box;
    box.exec();
    // From here the next reply counts as a first one again: it gets a box of its own, with the
    // count back at 0.
    m_errorBoxAskedFor = false;
}

// The count leaves out the reply whose message is shown: after four replies the box has the first
// message and says that 3 more came.
QString ChatSession::errorBoxText() const
{
    if (m_errorsBehind == 0)
        return m_errorMessage;
    return QStringLiteral("%1\n\n(ほか %2 件)").arg(m_errorMessage).arg(m_errorsBehind);
}

void ChatSession::showConnectFailed(int errorNumber)
{
    showMessageBox(m_window, QMessageBox::NoIcon, ERROR_CAPTION,
                   QStringLiteral("エラーが発生しました (%1)").arg(errorNumber));
}

void ChatSession::showConnectionRefused(const QString& host, quint16 port)
{
    showMessageBox(m_window, QMessageBox::Critical, ERROR_CAPTION,
                   QStringLiteral("%1 のポート %2 に接続できませんでした。そのポートで待ち受けているサーバーが"
                                  "ありません。サーバーが動いているか、ホスト名とポート番号が正しいかを確かめてください。")
                       .arg(host)
                       .arg(port));
}

namespace {

// A line of the program's own in the log: the time, and what happened, in a form that is not a
// sender's "name : text".
QString eventLine(const QString& what)
{
    // Gives, for example, "―― 21:05:09 サーバーに再接続しました ――". The time is there whether or not
    // m_showsTimes is on, as that setting concerns only the records.
    return QStringLiteral("―― %1 %2 ――").arg(QTime::currentTime().toString(QStringLiteral("HH:mm:ss")), what);
}

QColor colourOf(const Reply& record)
{
    return QColor(record.colour.red, record.colour.green, record.colour.blue);
}

}  // namespace

// The time is the line's arrival here: the server's lines carry none.
void ChatSession::showRecord(const Reply& record)
{
    const QString time = m_showsTimes ? QTime::currentTime().toString(QStringLiteral("HH:mm ")) : QString();
    m_log->beginAppending();  // the records of one pass are one edit of the log
    m_log->appendLine(time + record.logLine(), colourOf(record));
}

// History lines carry no time even when times are shown: when they were said is not known, and
// the time they arrived would be wrong for them.
void ChatSession::showHistory(const QList<Reply>& records)
{
    for (const Reply& record : records)
        m_log->appendLine(record.logLine(), colourOf(record));
    // Written after the loop, so it marks the border between the history and what is said from now
    // on. With an empty list it is the only line added.
    m_log->appendEventLine(QStringLiteral("―― ここまでが以前の発言 ――"));
}

void ChatSession::noteConnectionLost()
{
    m_log->appendEventLine(eventLine(QStringLiteral("サーバーとの接続が切れました。再接続します")));
}

void ChatSession::noteConnectionRestored()
{
    m_log->appendEventLine(eventLine(QStringLiteral("サーバーに再接続しました")));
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

// Certificates carry their validity in UTC, while the user compares it with the clock on the wall:
// midnight UTC reads as 09:00 on a computer set to Japan time.
QString dateOf(const QDateTime& time)
{
    return time.toLocalTime().toString(QStringLiteral("yyyy-MM-dd HH:mm"));
}

QString certificateLines(const ServerCertificate& certificate)
{
    // All five values go into one arg() call, which fills the places in a single pass. A subject
    // or issuer that itself contains "%3" is shown as it is; chained calls would replace it with a
    // later value.
    return QStringLiteral("発行先: %1\n発行者: %2\n有効期間: %3 から %4 まで\nSHA-256 フィンガープリント:\n%5")
        .arg(certificate.subject, certificate.issuer, dateOf(certificate.validFrom),
             dateOf(certificate.validUntil), certificate.fingerprint);
}

// The same key that names the server among the trusted certificates, so the name in a box can be
// matched with the stored entry.
QString serverOf(const ServerCertificate& certificate)
{
    return CertificateTrust::keyOf(certificate.host, certificate.port);
}

// Each reason the TLS library gave for not trusting the certificate, once and gravest first, in
// the user's words; the library's own text for any other. Grave: expired, or another host's.
QStringList problemLines(const ServerCertificate& certificate, bool* grave)
{
    // True when at least one of the certificate's problems is of one of the given kinds. Asking by
    // group is what folds several library errors into one line.
    const auto has = [&certificate](std::initializer_list<QSslError::SslError> kinds) {
        return std::any_of(certificate.problems.begin(), certificate.problems.end(), [&kinds](const QSslError& problem) {
            return std::find(kinds.begin(), kinds.end(), problem.error()) != kinds.end();
        });
    };
    const std::initializer_list<QSslError::SslError> expired = {QSslError::CertificateExpired};
    const std::initializer_list<QSslError::SslError> notYetValid = {QSslError::CertificateNotYetValid};
    const std::initializer_list<QSslError::SslError> otherHost = {QSslError::HostNameMismatch};
    const std::initializer_list<QSslError::SslError> selfSigned = {QSslError::SelfSignedCertificate,
                                                                   QSslError::SelfSignedCertificateInChain};
    // A chain with an unknown issuer often brings several of these errors at once; as one group
    // they give the user a single line.
    const std::initializer_list<QSslError::SslError> unknownIssuer = {
        QSslError::UnableToGetIssuerCertificate, QSslError::UnableToGetLocalIssuerCertificate,
        QSslError::UnableToVerifyFirstCertificate, QSslError::CertificateUntrusted};

    QStringList lines;
    // The order of these tests is the order of the lines in the box, so a new group has to be put
    // in by its weight.
    if (has(expired))
        lines.append(QStringLiteral("・有効期間が過ぎています (%1 まで)。").arg(dateOf(certificate.validUntil)));
    if (has(otherHost))
        lines.append(QStringLiteral("・別のホストの証明書です。接続先の %1 の名前がありません。").arg(certificate.host));
    if (has(notYetValid))
        lines.append(QStringLiteral("・有効期間がまだ始まっていません (%1 から)。").arg(dateOf(certificate.validFrom)));
    if (has(selfSigned))
        lines.append(QStringLiteral("・自己署名の証明書です (発行元による保証がありません)。"));
    if (has(unknownIssuer))
        lines.append(QStringLiteral("・このコンピューターが信頼する発行元のものではありません。"));
    // Second pass, for problems outside the five groups. A self-signed certificate that is also
    // revoked gives the line for self-signed above and the library's own text for the revocation
    // here. The contains() test keeps a text that is reported twice from being listed twice.
    for (const QSslError& problem : certificate.problems) {
        bool named = false;
        for (const auto& kinds : {expired, notYetValid, otherHost, selfSigned, unknownIssuer})
            named = named || std::find(kinds.begin(), kinds.end(), problem.error()) != kinds.end();
        const QString line = QStringLiteral("・") + problem.errorString();
        if (!named && !lines.contains(line))
            lines.append(line);
    }
    *grave = has(expired) || has(otherHost);
    return lines;
}

}  // namespace

// The certificate's texts come from the server: the box shows them as plain text. An expired
// certificate, or one made out to another host, is more likely a wrong server than one not yet
// known: the question says so, and trusting takes a button that says what it means.
void ChatSession::askTrust(const ServerCertificate& certificate)
{
    // Set by problemLines(), it chooses the wording, the icon and the label of the trust button
    // together. A certificate that is only self-signed, not yet valid or from an unknown issuer
    // leaves it false and gets the milder question.
    bool grave = false;
    const QString problems = problemLines(certificate, &grave).join(QLatin1Char('\n'));
    QString question;
    if (grave) {
        question = QStringLiteral("警告: サーバー %1 の証明書は信頼できません。\n%2\n\n%3\n\n"
                                  "別のサーバーがこのサーバーになりすましているおそれがあります。"
                                  "サーバーの管理者に確かめるまでは接続しないでください。"
                                  "信頼すると記憶され、次からは尋ねません。")
                       .arg(serverOf(certificate), problems, certificateLines(certificate));
    } else {
        question = QStringLiteral("サーバー %1 の証明書は、このコンピューターでは信頼されていません。\n%2\n\n%3\n\n"
                                  "このホストとポートについて、この証明書を信頼しますか? 信頼すると記憶され、"
                                  "次からは尋ねません。")
                       .arg(serverOf(certificate), problems, certificateLines(certificate));
    }
    const bool trusted = askMessageBox(m_window, grave ? QMessageBox::Critical : QMessageBox::Warning,
                                       QStringLiteral("証明書の確認"), question,
                                       grave ? QStringLiteral("危険を承知で信頼する") : QStringLiteral("信頼する"),
                                       QStringLiteral("接続しない"));
    // Both answers go back to the connection, a refusal too, since it asked and this is the only
    // reply it gets from here.
    m_connection->answerTrust(trusted);
}

// Offers no button to trust the new certificate: the user has to remove the old entry by hand. The
// text therefore gives the settings file, and the entry twice: as the server is shown elsewhere,
// and in the form the file uses for it, which is what to search for.
void ChatSession::showCertificateChanged(const ServerCertificate& certificate, const QString& rememberedFingerprint)
{
    showMessageBox(m_window, QMessageBox::Critical, ERROR_CAPTION,
                   QStringLiteral("サーバー %1 の証明書が、前に信頼した証明書と違います。接続しませんでした。\n\n"
                                  "前に信頼した証明書の SHA-256 フィンガープリント:\n%2\n\n今の証明書:\n%3\n\n"
                                  "サーバーの証明書が替わったことを確かめたら、設定ファイル %4 の "
                                  "[TrustedCertificates] から「%1」の行 (ファイルの中では「%5=」で始まる行) を"
                                  "消してください。それまでこのサーバーには接続しません。")
                       .arg(serverOf(certificate), rememberedFingerprint, certificateLines(certificate),
                            QSettings().fileName(),
                            CertificateTrust::fileFormOf(CertificateTrust::keyOf(certificate.host, certificate.port))));
}

// Every way TLS can fail, in the user's words, with the TLS library's own text below.
void ChatSession::showTlsFailure(ChatConnection::TlsFailure failure, const QString& detail)
{
    QString text;
    // There is no default case, so a new TlsFailure value needs its own text here. Without one the
    // box would show the library's detail alone, or nothing at all when that is empty too.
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
        // Under TLS 1.3 the client can finish its handshake before the server has judged the
        // client certificate, so a refusal may look like a plain close. The hint follows from
        // whether files are chosen: either they were perhaps not accepted, or some may be needed.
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
    // Without this test a failure with no library text would end in an empty pair of brackets.
    if (!detail.isEmpty())
        text += QStringLiteral("\n\n(%1)").arg(detail);
    showMessageBox(m_window, QMessageBox::Critical, ERROR_CAPTION, text);
}
