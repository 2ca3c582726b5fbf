#include "chatconnection.h"

#include "cp932codec.h"
#include "lines.h"
#include "posts.h"
#include "protocol.h"
#include "wireline.h"

#include <QHostAddress>
#include <QScopeGuard>
#include <QSslCipher>
#include <QSslSocket>
#include <QTcpSocket>

#include <algorithm>
#include <initializer_list>
#include <utility>

namespace {

// "LGIN ", the colour code, a blank, CR LF and the zero around the handle name.
constexpr int LOGIN_LINE_FIXED_BYTES =
    int(LOGIN_COMMAND_LENGTH) + COLOUR_CODE_LENGTH + 1 + LINE_END_LENGTH + 1;
// "SEND ", CR LF and the zero around the text.
constexpr int SEND_LINE_FIXED_BYTES = int(SEND_COMMAND_LENGTH) + LINE_END_LENGTH + 1;

// What one read takes from the socket at most, as the first client's did.
constexpr qint64 READ_CHUNK_BYTES = 1024;

// The number the first client showed for a host name that does not resolve (the socket layer's
// "host not found"); users and their notes know it.
constexpr int HOST_NOT_FOUND_ERROR = 11001;

// Errors of TLS itself, as opposed to those of the connection beneath it.
bool isTlsError(QAbstractSocket::SocketError error)
{
    return error == QAbstractSocket::SslHandshakeFailedError || error == QAbstractSocket::SslInternalError ||
           error == QAbstractSocket::SslInvalidUserDataError;
}

// "[::1]", as a URL writes an IPv6 address, is the address ::1; the socket takes it bare.
QString withoutBrackets(const QString& host)
{
    if (host.startsWith(QLatin1Char('[')) && host.endsWith(QLatin1Char(']'))) {
        const QString inside = host.mid(1, host.size() - 2);
        if (QHostAddress(inside).protocol() == QAbstractSocket::IPv6Protocol)
            return inside;
    }
    return host;
}

// The busy reply's message as the reply parser gives it; decoded once, not at every error reply.
const QString& busyMessage()
{
    static const QString message = Cp932::toUnicode(QByteArray(
        BUSY_REPLY + ERR_LINE_LENGTH, qsizetype(BUSY_REPLY_LENGTH - ERR_LINE_LENGTH - LINE_END_LENGTH)));
    return message;
}

// The sender of the server's notices (of a login, a logout, a time-out); decoded once, not at
// every record.
bool isNotice(const Reply& record)
{
    static const QString sender = Cp932::toUnicode(QByteArray(NOTICE_SENDER, NOTICE_SENDER_LENGTH));
    return record.name == sender;
}

}  // namespace

ChatConnection::ChatConnection(QObject* parent) : QObject(parent)
{
    m_noResponseTimer.setSingleShot(true);
    m_noResponseTimer.setInterval(NO_RESPONSE_MILLISECONDS);
    connect(&m_noResponseTimer, &QTimer::timeout, this, &ChatConnection::onNoResponse);
    m_handshakeTimer.setSingleShot(true);
    m_handshakeTimer.setInterval(HANDSHAKE_MILLISECONDS);
    connect(&m_handshakeTimer, &QTimer::timeout, this, &ChatConnection::onHandshakeTimeout);
    m_keepAliveTimer.setSingleShot(true);
    m_keepAliveTimer.setInterval(KEEP_ALIVE_MILLISECONDS);
    connect(&m_keepAliveTimer, &QTimer::timeout, this, &ChatConnection::onKeepAlive);
    m_reconnectTimer.setSingleShot(true);
    connect(&m_reconnectTimer, &QTimer::timeout, this, &ChatConnection::openSocket);
    connect(&m_posts, &PostQueue::due, this, &ChatConnection::sendPost);
    m_nextPass.setSingleShot(true);
    m_nextPass.setInterval(0);
    connect(&m_nextPass, &QTimer::timeout, this, &ChatConnection::handleArrivals);
}

ChatConnection::~ChatConnection()
{
    // The socket, a child, is closed as it goes; nothing is said to the server, but what was
    // written before is handed to the system first.
    if (m_socket) {
        m_socket->disconnect(this);
        m_socket->flush();
    }
}

ChatConnection::State ChatConnection::state() const
{
    switch (m_phase) {
    case Phase::Closed:
        return State::Disconnected;
    case Phase::Connecting:
    case Phase::AwaitingTrust:
    case Phase::LoginSent:
        return m_reconnecting ? State::Reconnecting : State::Connecting;
    case Phase::LoggedIn:
        return State::LoggedIn;
    case Phase::WaitingToReconnect:
        return State::Reconnecting;
    }
    return State::Disconnected;
}

bool ChatConnection::hasSocket() const
{
    return m_socket != nullptr;
}

QString ChatConnection::handle() const
{
    return m_handle;
}

bool ChatConnection::isOwnName(const QString& name) const
{
    // An older server keeps the name cut inside its last character, which arrives as a replacement.
    const QString kept = keptHandleName(m_handle);
    return !kept.isEmpty() && (name == kept || name == Cp932::toUnicode(scannedHandleName(m_handle)));
}

bool ChatConnection::isEncrypted() const
{
    const auto* socket = qobject_cast<const QSslSocket*>(m_socket);
    return socket && socket->isEncrypted();
}

QString ChatConnection::encryptionDescription() const
{
    if (!isEncrypted())
        return QString();
    const auto* socket = qobject_cast<const QSslSocket*>(m_socket);
    QString version = QStringLiteral("TLS");
    if (socket->sessionProtocol() == QSsl::TlsV1_2)
        version = QStringLiteral("TLS 1.2");
    else if (socket->sessionProtocol() == QSsl::TlsV1_3)
        version = QStringLiteral("TLS 1.3");
    return version + QStringLiteral(", ") + socket->sessionCipher().name();
}

void ChatConnection::connectToServer(const QString& host, quint16 port, const QString& handle,
                                     const TextColour& colour, const TlsOptions& tls)
{
    if (state() != State::Disconnected)
        return;
    m_host = withoutBrackets(host);
    m_port = port;
    m_handle = firstLine(handle);
    m_colour = colour;
    m_tlsOptions = tls;
    m_reconnecting = false;
    openSocket();
}

void ChatConnection::openSocket()
{
    m_loginRefused = false;
    // Nothing left over from an earlier connection is joined to this one's first line.
    m_parser.clear();
    m_nextPass.stop();
    m_serverClosed = false;
    m_questions.clear();
    m_historyQuestions = 0;
    m_historyGiven = false;
    m_rosterRefused = false;
    m_history.clear();
    m_seen.startConnection();

    if (m_tlsOptions.enabled && !QSslSocket::supportsSsl()) {
        endAttempt(false, [this] { emit tlsFailed(TlsFailure::Unsupported, QSslSocket::sslLibraryVersionString()); });
        return;
    }
    m_socket = makeSocket();
    setPhase(Phase::Connecting);
    // The host is looked up in the background; a failure may also be told from inside this call.
    if (auto* secure = qobject_cast<QSslSocket*>(m_socket)) {
        m_handshakeTimer.start();
        secure->connectToHostEncrypted(m_host, m_port);
    } else {
        m_socket->connectToHost(m_host, m_port);
    }
}

QTcpSocket* ChatConnection::makeSocket()
{
    QTcpSocket* socket = nullptr;
    if (m_tlsOptions.enabled) {
        auto* secure = new QSslSocket(this);
        // TLS 1.2 and 1.3 only, with the library's default ciphers. A certificate that the system
        // does not trust holds the handshake until it is looked at.
        secure->setProtocol(QSsl::TlsV1_2OrLater);
        secure->setPauseMode(QAbstractSocket::PauseOnSslErrors);
        if (givesClientCertificate()) {
            secure->setLocalCertificate(m_tlsOptions.clientCertificate);
            secure->setPrivateKey(m_tlsOptions.clientKey);
        }
        connect(secure, &QSslSocket::encrypted, this, &ChatConnection::onEncrypted);
        connect(secure, &QSslSocket::sslErrors, this, &ChatConnection::onSslErrors);
        socket = secure;
    } else {
        socket = new QTcpSocket(this);
        connect(socket, &QTcpSocket::connected, this, &ChatConnection::onAttemptEnded);
    }
    socket->setReadBufferSize(READ_BUFFER_BYTES);
    connect(socket, &QTcpSocket::readyRead, this, &ChatConnection::onReadyRead);
    connect(socket, &QTcpSocket::disconnected, this, &ChatConnection::onDisconnected);
    connect(socket, &QTcpSocket::errorOccurred, this, &ChatConnection::onErrorOccurred);
    return socket;
}

void ChatConnection::disconnectFromServer()
{
    if (m_phase == Phase::Closed)
        return;
    m_reconnecting = false;
    m_reconnectTimer.stop();
    m_posts.clear();
    stopLoginWait();
    closeConnection();
}

void ChatConnection::sendChatText(const QString& text)
{
    if (m_phase != Phase::LoggedIn)
        return;
    if (text.isEmpty()) {
        sendLine(QByteArray(RELOAD_LINE, RELOAD_LINE_LENGTH));
        return;
    }
    m_posts.append(postsOf(text, m_handle));
}

void ChatConnection::sendPost(const QString& post)
{
    // A post that waited through a new login may have been cut for a shorter name. postsOf() has
    // cut the text at its line breaks: a post never starts a second protocol line.
    for (const QString& piece : Cp932::splitBytes(firstLine(post), postTextRoom(m_handle))) {
        const QByteArray bytes = Cp932::fromUnicode(piece);
        QByteArray line(bytes.size() + SEND_LINE_FIXED_BYTES, '\0');
        const int length = format_send_line(line.data(), size_t(line.size()), bytes.constData());
        if (length > 0)
            sendLine(line.left(length));
    }
}

void ChatConnection::onAttemptEnded()
{
    setPhase(Phase::LoginSent);
    sendLoginLine();
    startLoginWait();
}

void ChatConnection::onReadyRead()
{
    completeLogin();
    handleArrivals();
}

void ChatConnection::onDisconnected()
{
    // A TLS server that closes before TLS is agreed has refused the connection.
    if (m_tlsOptions.enabled && isAttemptUnderWay()) {
        failTls(TlsFailure::HandshakeFailed, QString());
        return;
    }
    // What came before the close is read first: it may answer the login, and it is shown before
    // the connection counts as ended, pass by pass (the socket holds at most READ_BUFFER_BYTES).
    if (m_socket && m_socket->bytesAvailable() > 0) {
        completeLogin();
        m_parser.append(m_socket->readAll());
    }
    m_serverClosed = true;
    handleArrivals();
}

// What the server sent before it closed has been shown.
void ChatConnection::endAfterServerClose()
{
    m_serverClosed = false;
    // A TLS server that closes before it answers the login most likely refuses the client (its
    // certificate, or none).
    if (m_tlsOptions.enabled && m_phase == Phase::LoginSent) {
        failTls(TlsFailure::ClosedBeforeAnswer, QString());
        return;
    }
    // A server that is starting again may close before it answers.
    if (m_reconnecting && (isAttemptUnderWay() || m_phase == Phase::LoginSent)) {
        endAttempt(true, nullptr);
        return;
    }
    if (isSeated()) {
        loseConnection();
        return;
    }
    closeConnection();
}

void ChatConnection::onErrorOccurred(QAbstractSocket::SocketError error)
{
    if (isAttemptUnderWay()) {
        onAttemptFailed(error);
        return;
    }
    // Once connected, the end of the connection comes as disconnected(); but TLS can break after it
    // was agreed (a TLS 1.3 server refuses a client certificate only then), and that is told at
    // once. Once the server has taken the login, a break is a loss like any other.
    if (m_tlsOptions.enabled && isTlsError(error)) {
        if (isSeated())
            loseConnection();
        else
            failTlsOn(error);
    }
}

void ChatConnection::onAttemptFailed(QAbstractSocket::SocketError error)
{
    // Failures are reported from the event loop: their receivers show boxes, and the socket may
    // tell its failure from inside connectToServer().
    switch (error) {
    case QAbstractSocket::HostNotFoundError:
        endAttempt(true, [this] { emit connectFailed(HOST_NOT_FOUND_ERROR); });
        return;
    case QAbstractSocket::SocketResourceError:
    case QAbstractSocket::UnsupportedSocketOperationError:
        endAttempt(true, [this] { emit socketCreationFailed(); });
        return;
    default:
        break;
    }
    // Inside TLS every failure is told at once, never left to the no-response time-out.
    if (m_tlsOptions.enabled) {
        failTlsOn(error);
        return;
    }
    // Nothing listens there: told at once, the no-response wait is for a server that says nothing.
    // A wait still running for an earlier login ends too: this box is the answer.
    if (error == QAbstractSocket::ConnectionRefusedError) {
        stopLoginWait();
        endAttempt(true, [this, host = m_host, port = m_port] { emit connectionRefused(host, port); });
        return;
    }
    // Unreachable, timed out: the attempt has ended as if made; after a loss, it is tried again.
    if (m_reconnecting) {
        endAttempt(true, nullptr);
        return;
    }
    onAttemptEnded();
}

void ChatConnection::onNoResponse()
{
    if (m_reconnecting) {
        endAttempt(true, nullptr);
        return;
    }
    // Disconnected before the signal: its receiver's box lets other events in.
    disconnectFromServer();
    emit noResponse();
}

void ChatConnection::onKeepAlive()
{
    // Only asks for what is new; its answer, if any, is an ordinary delivery block.
    if (isSeated())
        sendLine(QByteArray(RELOAD_LINE, RELOAD_LINE_LENGTH));
}

void ChatConnection::onEncrypted()
{
    auto* socket = qobject_cast<QSslSocket*>(m_socket);
    if (!socket)
        return;
    // A certificate that the system trusts passes without a question; but where the user trusted
    // another one for this host and port, the server is not the one they trusted.
    m_handshakeTimer.stop();
    const ServerCertificate certificate = ServerCertificate::of(socket->peerCertificate(), m_host, m_port);
    const QString remembered = CertificateTrust::rememberedFingerprint(m_host, m_port);
    if (!remembered.isEmpty() && remembered != certificate.fingerprint) {
        refuseChangedCertificate(certificate, remembered);
        return;
    }
    onAttemptEnded();
}

// The handshake timer runs only while a TLS attempt is under way.
void ChatConnection::onHandshakeTimeout()
{
    if (isAttemptUnderWay())
        failTls(TlsFailure::NotTls, QString());
}

void ChatConnection::onSslErrors(const QList<QSslError>& errors)
{
    auto* socket = qobject_cast<QSslSocket*>(m_socket);
    if (!socket)
        return;
    ServerCertificate certificate = ServerCertificate::of(socket->peerCertificate(), m_host, m_port);
    const QString remembered = CertificateTrust::rememberedFingerprint(m_host, m_port);
    if (remembered.isEmpty()) {
        // A server gives up a handshake that stalls (chatd after 10 seconds), and a person may
        // take longer to decide: the attempt ends here, and a trusted certificate is connected to
        // anew. The question is asked from the event loop, as a box runs its own.
        certificate.problems = errors;
        m_certificateInQuestion = certificate;
        closeConnection(Phase::AwaitingTrust);
        QMetaObject::invokeMethod(this, [this, certificate] { emit trustRequested(certificate); },
                                  Qt::QueuedConnection);
    } else if (remembered == certificate.fingerprint) {
        socket->ignoreSslErrors();  // inside this signal: the handshake goes straight on
    } else {
        refuseChangedCertificate(certificate, remembered);
    }
}

void ChatConnection::answerTrust(bool trusted)
{
    if (m_phase != Phase::AwaitingTrust)
        return;
    if (!trusted) {
        m_reconnecting = false;
        setPhase(Phase::Closed);
        return;
    }
    // The next handshake finds the certificate remembered and goes straight on.
    CertificateTrust::remember(m_certificateInQuestion);
    openSocket();
}

void ChatConnection::refuseChangedCertificate(const ServerCertificate& certificate, const QString& remembered)
{
    endAttempt(false, [this, certificate, remembered] { emit certificateChanged(certificate, remembered); });
}

// A failure that a server being restarted can give is worth another attempt after a loss; one that
// needs the user (a client certificate, TLS missing here) is not.
void ChatConnection::failTls(TlsFailure failure, const QString& detail)
{
    stopLoginWait();
    const bool worthRetrying = failure == TlsFailure::ConnectFailed || failure == TlsFailure::NotTls ||
                               failure == TlsFailure::ClosedBeforeAnswer || failure == TlsFailure::HandshakeFailed;
    endAttempt(worthRetrying, [this, failure, detail] { emit tlsFailed(failure, detail); });
}

void ChatConnection::endAttempt(bool worthRetrying, std::function<void()> tell)
{
    if (m_reconnecting && worthRetrying) {
        stopLoginWait();
        closeConnection(Phase::WaitingToReconnect);
        waitToReconnect();
        return;
    }
    m_reconnecting = false;
    closeConnection();
    if (tell)
        QMetaObject::invokeMethod(this, std::move(tell), Qt::QueuedConnection);
}

void ChatConnection::loseConnection()
{
    m_reconnecting = true;
    m_reconnectWait = FIRST_RECONNECT_MILLISECONDS;
    closeConnection(Phase::WaitingToReconnect);
    waitToReconnect();
    emit connectionLost();
}

void ChatConnection::waitToReconnect()
{
    m_reconnectTimer.start(m_reconnectWait);
    m_reconnectWait = std::min(m_reconnectWait * 2, LONGEST_RECONNECT_MILLISECONDS);
}

void ChatConnection::failTlsOn(QAbstractSocket::SocketError error)
{
    const QString detail = m_socket ? m_socket->errorString() : QString();
    failTls(classifyTlsError(error, detail), detail);
}

// The TLS library tells what went wrong only in its own words (the alert the server sent).
ChatConnection::TlsFailure ChatConnection::classifyTlsError(QAbstractSocket::SocketError error,
                                                             const QString& detail) const
{
    if (!isTlsError(error))
        return error == QAbstractSocket::RemoteHostClosedError ? TlsFailure::HandshakeFailed
                                                              : TlsFailure::ConnectFailed;
    const QString text = detail.toLower();
    const auto mentions = [&text](std::initializer_list<const char*> words) {
        return std::any_of(words.begin(), words.end(),
                           [&text](const char* word) { return text.contains(QLatin1String(word)); });
    };
    if (mentions({"wrong version number", "packet length too long", "unknown protocol", "http request"}))
        return TlsFailure::NotTls;
    if (!givesClientCertificate() && mentions({"certificate required"}))
        return TlsFailure::ClientCertificateRequired;
    if (givesClientCertificate() && mentions({"certificate required", "unknown ca", "bad certificate",
                                              "certificate unknown", "unsupported certificate",
                                              "certificate revoked", "certificate expired", "access denied"}))
        return TlsFailure::ClientCertificateRefused;
    return TlsFailure::HandshakeFailed;
}

bool ChatConnection::givesClientCertificate() const
{
    return m_tlsOptions.enabled && !m_tlsOptions.clientCertificate.isNull();
}

bool ChatConnection::isAttemptUnderWay() const
{
    return m_phase == Phase::Connecting;
}

void ChatConnection::sendLoginLine()
{
    const QByteArray name = Cp932::fromUnicode(m_handle);
    QByteArray line(name.size() + LOGIN_LINE_FIXED_BYTES, '\0');
    const int length = format_login_line(line.data(), size_t(line.size()), m_colour.red, m_colour.green,
                                         m_colour.blue, name.constData());
    if (length > 0)
        sendLine(line.left(length));
}

// Restarted by every login, also one of a new connection while an old wait still runs.
void ChatConnection::startLoginWait()
{
    m_noResponseTimer.start();
}

void ChatConnection::stopLoginWait()
{
    m_noResponseTimer.stop();
}

void ChatConnection::completeLogin()
{
    if (m_phase != Phase::LoginSent)
        return;
    stopLoginWait();
    // Posts left from a connection that was lost are for the server they were typed for, and what
    // was shown is of that server's board. Both are forgotten only when another server answers: a
    // try that fails (a port mistyped) leaves them for the way back.
    if (m_host != m_answeringHost || m_port != m_answeringPort) {
        m_posts.clear();
        m_seen.clear();
        m_answeringHost = m_host;
        m_answeringPort = m_port;
    }
    // A server takes a login with a delivery block. One that answers with an error reply first
    // (it is full, or refuses the name) has not: the login is complete all the same, but there is
    // no seat to keep, and nothing to make again when the server closes.
    m_loginRefused = m_socket && m_socket->peek(1) == QByteArray(ERR_LINE, 1);
    const bool restored = m_reconnecting && !m_loginRefused;
    m_reconnecting = false;
    m_reconnectWait = FIRST_RECONNECT_MILLISECONDS;
    // The questions go before any post still waiting: the history comes before the posts' lines.
    if (!m_loginRefused) {
        askForHistory();
        askForRoster();
    }
    setPhase(Phase::LoggedIn);
    if (isSeated())
        m_keepAliveTimer.start();
    if (restored)
        emit connectionRestored();
}

bool ChatConnection::isSeated() const
{
    return m_phase == Phase::LoggedIn && !m_loginRefused;
}

// Every reply that has arrived is given out in order, error replies too: their box comes up from
// the event loop, and the replies after it are not held back while it is up. A flood of error
// replies counts against the pass as records do.
void ChatConnection::handleArrivals()
{
    int replies = 0;
    qint64 bytesRead = 0;
    const auto endPass = qScopeGuard([this, &replies] {
        if (replies > 0)
            emit arrivalsHandled();
    });
    for (;;) {
        if (replies >= MAX_RECORDS_PER_PASS || bytesRead >= MAX_BYTES_PER_PASS) {
            m_nextPass.start();
            return;
        }
        std::optional<Reply> reply = m_parser.takeNext();
        if (!reply) {
            if (m_socket && m_socket->bytesAvailable() > 0) {
                const QByteArray piece = m_socket->read(READ_CHUNK_BYTES);
                bytesRead += piece.size();
                m_parser.append(piece);
                continue;
            }
            // The next piece comes with readyRead(), unless the server has closed.
            if (m_serverClosed)
                endAfterServerClose();
            return;
        }
        ++replies;
        handleReply(*reply);
    }
}

void ChatConnection::handleReply(const Reply& reply)
{
    switch (reply.kind) {
    case Reply::Kind::Record:
        m_seen.addLive(reply);
        emit recordReceived(reply);
        // Someone has logged in or out: the roster has changed already when its notice is posted.
        if (isNotice(reply) && isSeated())
            askForRoster();
        return;
    case Reply::Kind::HistoryRecord:
        // The board holds no more; a server that sends more is cut to the newest.
        m_history.append(reply);
        if (m_history.size() > BOARD_SLOTS)
            m_history.removeFirst();
        return;
    case Reply::Kind::HistoryEnd: {
        takeAnswer(reply.kind);
        const QList<Reply> unseen = m_seen.takeUnseen(std::exchange(m_history, {}));
        m_historyGiven = true;
        if (!unseen.isEmpty())
            emit historyReceived(unseen);
        return;
    }
    case Reply::Kind::Roster:
        takeAnswer(reply.kind);
        emit rosterReceived(reply.members);
        return;
    case Reply::Kind::Error:
        break;
    }
    // A seated client draws the bad-command reply only with a question the server does not know:
    // an older server's answer to the oldest one outstanding, not worth a word to the user.
    if (reply.badCommand && !m_questions.empty()) {
        if (m_questions.front() == Reply::Kind::Roster) {
            m_rosterRefused = true;
            emit rosterNotOffered();
        }
        m_questions.pop_front();
        return;
    }
    // The busy reply of a history question cannot be told from that of a delivery: it is shown as
    // every busy reply is, and the question asked again. The server gives a connection its history
    // once, and answers a later question with an empty history, so no line can come twice.
    if (reply.message == busyMessage() && !m_historyGiven &&
        isOutstanding(Reply::Kind::HistoryEnd) && m_historyQuestions < HISTORY_QUESTIONS)
        askForHistory();
    emit errorReplyReceived(reply.message);
}

void ChatConnection::askForHistory()
{
    ++m_historyQuestions;
    m_questions.push_back(Reply::Kind::HistoryEnd);
    sendLine(QByteArray(HISTORY_LINE, HISTORY_LINE_LENGTH));
}

void ChatConnection::askForRoster()
{
    if (m_rosterRefused || isOutstanding(Reply::Kind::Roster))
        return;
    m_questions.push_back(Reply::Kind::Roster);
    sendLine(QByteArray(MEMBERS_LINE, MEMBERS_LINE_LENGTH));
}

void ChatConnection::takeAnswer(Reply::Kind kind)
{
    const auto question = std::find(m_questions.begin(), m_questions.end(), kind);
    if (question != m_questions.end())
        m_questions.erase(question);
}

bool ChatConnection::isOutstanding(Reply::Kind kind) const
{
    return std::find(m_questions.begin(), m_questions.end(), kind) != m_questions.end();
}

void ChatConnection::sendLine(const QByteArray& line)
{
    // A line written before the connection is made (or after an attempt that failed) is lost.
    if (m_socket && m_socket->state() == QAbstractSocket::ConnectedState)
        m_socket->write(line);
    // The server's idle time counts from the last line it received.
    if (isSeated())
        m_keepAliveTimer.start();
}

void ChatConnection::closeConnection(Phase next)
{
    // What is left in the parser is still shown; it ends nothing more.
    m_serverClosed = false;
    m_handshakeTimer.stop();
    m_keepAliveTimer.stop();
    if (QTcpSocket* socket = std::exchange(m_socket, nullptr)) {
        socket->disconnect(this);
        // Written lines go out before the close; a TLS handshake that has not ended is cut off.
        const auto* secure = qobject_cast<const QSslSocket*>(socket);
        if (socket->state() == QAbstractSocket::ConnectedState && (!secure || secure->isEncrypted())) {
            connect(socket, &QAbstractSocket::disconnected, socket, &QObject::deleteLater);
            socket->disconnectFromHost();
        } else {
            socket->abort();
            socket->deleteLater();
        }
    }
    setPhase(next);
}

void ChatConnection::setPhase(Phase phase)
{
    const State before = state();
    m_phase = phase;
    m_posts.setRunning(phase == Phase::LoggedIn);
    if (state() != before)
        emit stateChanged(state());
}
