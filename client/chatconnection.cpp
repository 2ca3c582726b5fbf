#include "chatconnection.h"

#include "cp932codec.h"
#include "lines.h"
#include "protocol.h"
#include "wireline.h"

#include <QPointer>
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

// The number the first client showed for a host name that does not resolve (the socket layer's
// "host not found"); users and their notes know it.
constexpr int HOST_NOT_FOUND_ERROR = 11001;

// Errors of TLS itself, as opposed to those of the connection beneath it.
bool isTlsError(QAbstractSocket::SocketError error)
{
    return error == QAbstractSocket::SslHandshakeFailedError || error == QAbstractSocket::SslInternalError ||
           error == QAbstractSocket::SslInvalidUserDataError;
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
    return m_state;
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
    // The server scans the name like "%30s": white space skipped, then up to the next white space,
    // at most HANDLE_NAME_WIDTH bytes (which may cut a double-byte character, as the record does).
    const QByteArray handle = Cp932::fromUnicode(m_handle);
    const auto isWhiteSpace = [](char c) {
        return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
    };
    qsizetype start = 0;
    while (start < handle.size() && isWhiteSpace(handle.at(start)))
        ++start;
    qsizetype end = start;
    while (end < handle.size() && end - start < HANDLE_NAME_WIDTH && !isWhiteSpace(handle.at(end)))
        ++end;
    return end > start && Cp932::toUnicode(handle.mid(start, end - start)) == name;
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
    if (m_socket)
        return;
    m_host = host;
    m_port = port;
    m_handle = firstLine(handle);
    m_colour = colour;
    m_tls = tls.enabled;
    m_clientCertificateGiven = tls.enabled && !tls.clientCertificate.isNull();
    m_awaitingTrust = false;
    // Nothing left over from an earlier connection is joined to this one's first line.
    m_parser.clear();

    if (tls.enabled && !QSslSocket::supportsSsl()) {
        QMetaObject::invokeMethod(
            this, [this] { emit tlsFailed(TlsFailure::Unsupported, QSslSocket::sslLibraryVersionString()); },
            Qt::QueuedConnection);
        return;
    }
    m_socket = makeSocket(tls);
    m_attemptUnderWay = true;
    setState(State::Connecting);
    // The host is looked up in the background; a failure may also be told from inside this call.
    if (auto* secure = qobject_cast<QSslSocket*>(m_socket)) {
        m_handshakeTimer.start();
        secure->connectToHostEncrypted(host, port);
    } else {
        m_socket->connectToHost(host, port);
    }
}

QTcpSocket* ChatConnection::makeSocket(const TlsOptions& tls)
{
    QTcpSocket* socket = nullptr;
    if (tls.enabled) {
        auto* secure = new QSslSocket(this);
        // TLS 1.2 and 1.3 only, with the library's default ciphers. The handshake waits while the
        // user decides about a certificate that the system does not trust.
        secure->setProtocol(QSsl::TlsV1_2OrLater);
        secure->setPauseMode(QAbstractSocket::PauseOnSslErrors);
        if (m_clientCertificateGiven) {
            secure->setLocalCertificate(tls.clientCertificate);
            secure->setPrivateKey(tls.clientKey);
        }
        connect(secure, &QSslSocket::encrypted, this, &ChatConnection::onEncrypted);
        connect(secure, &QSslSocket::sslErrors, this, &ChatConnection::onSslErrors);
        socket = secure;
    } else {
        socket = new QTcpSocket(this);
        connect(socket, &QTcpSocket::connected, this, &ChatConnection::onConnected);
    }
    connect(socket, &QTcpSocket::readyRead, this, &ChatConnection::onReadyRead);
    connect(socket, &QTcpSocket::disconnected, this, &ChatConnection::onDisconnected);
    connect(socket, &QTcpSocket::errorOccurred, this, &ChatConnection::onErrorOccurred);
    return socket;
}

void ChatConnection::disconnectFromServer()
{
    if (!m_socket)
        return;
    if (m_loginPending) {
        m_noResponseTimer.stop();
        m_loginPending = false;
    }
    releaseSocket();
    setState(State::Disconnected);
}

void ChatConnection::sendChatText(const QString& text)
{
    if (!m_socket)
        return;
    const QByteArray bytes = Cp932::fromUnicode(firstLine(text));
    if (bytes.isEmpty()) {
        sendLine(QByteArray(RELOAD_LINE, RELOAD_LINE_LENGTH));
        return;
    }
    QByteArray line(bytes.size() + SEND_LINE_FIXED_BYTES, '\0');
    const int length = format_send_line(line.data(), size_t(line.size()), bytes.constData());
    if (length > 0)
        sendLine(line.left(length));
}

void ChatConnection::onConnected()
{
    m_attemptUnderWay = false;
    sendLogin();
}

void ChatConnection::onReadyRead()
{
    completeLogin();
    while (m_socket && m_socket->bytesAvailable() > 0)
        m_parser.append(m_socket->read(RECEIVE_BUFFER_SIZE));
    deliverReplies();
}

void ChatConnection::onDisconnected()
{
    // A TLS server that closes before TLS is agreed has refused the connection; one that closes
    // before it answers the login most likely refuses the client (its certificate, or none).
    if (m_tls && (m_attemptUnderWay || m_loginPending)) {
        failTls(m_attemptUnderWay ? TlsFailure::HandshakeFailed : TlsFailure::ClosedBeforeAnswer, QString());
        return;
    }
    if (m_socket && m_socket->bytesAvailable() > 0)
        onReadyRead();
    releaseSocket();
    setState(State::Disconnected);
}

void ChatConnection::onErrorOccurred(QAbstractSocket::SocketError error)
{
    // Inside TLS every failure is told at once, never left to the no-response time-out; TLS can
    // also break after it was agreed (a TLS 1.3 server refuses a client certificate only then).
    if (m_tls && (m_attemptUnderWay || isTlsError(error)) && error != QAbstractSocket::HostNotFoundError &&
        error != QAbstractSocket::SocketResourceError && error != QAbstractSocket::UnsupportedSocketOperationError) {
        const QString detail = m_socket ? m_socket->errorString() : QString();
        failTls(classifyTlsError(error, detail), detail);
        return;
    }
    // Once connected, the end of the connection comes as disconnected().
    if (!m_attemptUnderWay)
        return;
    // Failures are reported from the event loop: their receivers show boxes, and the socket may
    // tell its failure from inside connectToServer().
    switch (error) {
    case QAbstractSocket::HostNotFoundError:
        releaseSocket();
        setState(State::Disconnected);
        QMetaObject::invokeMethod(
            this, [this] { emit connectFailed(HOST_NOT_FOUND_ERROR); }, Qt::QueuedConnection);
        break;
    case QAbstractSocket::SocketResourceError:
    case QAbstractSocket::UnsupportedSocketOperationError:
        releaseSocket();
        setState(State::Disconnected);
        QMetaObject::invokeMethod(this, [this] { emit socketCreationFailed(); }, Qt::QueuedConnection);
        break;
    default:
        // Refused, unreachable, timed out: the attempt has ended as if made. The login line goes
        // nowhere, and the no-response time-out tells the user.
        onConnected();
        break;
    }
}

void ChatConnection::onNoResponse()
{
    m_loginPending = false;
    m_noResponseTimer.stop();
    // Disconnected before the signal: its receiver's box lets other events in.
    disconnectFromServer();
    emit noResponse();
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
    onConnected();
}

void ChatConnection::onHandshakeTimeout()
{
    if (m_tls && m_attemptUnderWay)
        failTls(TlsFailure::NotTls, QString());
}

void ChatConnection::onSslErrors(const QList<QSslError>&)
{
    auto* socket = qobject_cast<QSslSocket*>(m_socket);
    if (!socket)
        return;
    const ServerCertificate certificate = ServerCertificate::of(socket->peerCertificate(), m_host, m_port);
    const QString remembered = CertificateTrust::rememberedFingerprint(m_host, m_port);
    if (remembered.isEmpty()) {
        // The handshake stays paused while the user decides; the question is asked from the event
        // loop, as a box runs its own.
        m_awaitingTrust = true;
        m_handshakeTimer.stop();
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
    auto* socket = qobject_cast<QSslSocket*>(m_socket);
    if (!m_awaitingTrust || !socket)
        return;
    m_awaitingTrust = false;
    if (!trusted) {
        disconnectFromServer();
        return;
    }
    CertificateTrust::remember(ServerCertificate::of(socket->peerCertificate(), m_host, m_port));
    continueHandshake();
}

void ChatConnection::continueHandshake()
{
    auto* socket = qobject_cast<QSslSocket*>(m_socket);
    if (!socket)
        return;
    m_handshakeTimer.start();
    socket->ignoreSslErrors();
    socket->resume();
}

void ChatConnection::refuseChangedCertificate(const ServerCertificate& certificate, const QString& remembered)
{
    releaseSocket();
    setState(State::Disconnected);
    QMetaObject::invokeMethod(
        this, [this, certificate, remembered] { emit certificateChanged(certificate, remembered); },
        Qt::QueuedConnection);
}

void ChatConnection::failTls(TlsFailure failure, const QString& detail)
{
    if (m_loginPending) {
        m_noResponseTimer.stop();
        m_loginPending = false;
    }
    releaseSocket();
    setState(State::Disconnected);
    QMetaObject::invokeMethod(this, [this, failure, detail] { emit tlsFailed(failure, detail); },
                              Qt::QueuedConnection);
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
    if (!m_clientCertificateGiven && mentions({"certificate required"}))
        return TlsFailure::ClientCertificateRequired;
    if (m_clientCertificateGiven && mentions({"certificate required", "unknown ca", "bad certificate",
                                              "certificate unknown", "unsupported certificate",
                                              "certificate revoked", "certificate expired", "access denied"}))
        return TlsFailure::ClientCertificateRefused;
    return TlsFailure::HandshakeFailed;
}

void ChatConnection::sendLogin()
{
    const QByteArray name = Cp932::fromUnicode(m_handle);
    QByteArray line(name.size() + LOGIN_LINE_FIXED_BYTES, '\0');
    const int length = format_login_line(line.data(), size_t(line.size()), m_colour.red, m_colour.green,
                                         m_colour.blue, name.constData());
    if (length > 0)
        sendLine(line.left(length));
    // Restarted by every login, also one of a new connection while an old timer still runs.
    m_noResponseTimer.start();
    m_loginPending = true;
}

void ChatConnection::completeLogin()
{
    if (!m_loginPending)
        return;
    m_noResponseTimer.stop();
    m_loginPending = false;
    setState(State::LoggedIn);
}

void ChatConnection::deliverReplies()
{
    while (std::optional<Reply> reply = m_parser.takeNext()) {
        if (reply->kind == Reply::Kind::Record) {
            emit recordReceived(*reply);
            continue;
        }
        // The box of an error reply runs its own event loop: it is shown from the event loop, not
        // from inside the socket's signal (which would hold back readyRead while it is up). The
        // replies after it follow as more data comes, or when the box closes.
        QMetaObject::invokeMethod(
            this,
            [this, message = reply->message] {
                const QPointer<ChatConnection> alive(this);
                emit errorReplyReceived(message);
                if (alive)
                    deliverReplies();
            },
            Qt::QueuedConnection);
        return;
    }
}

void ChatConnection::sendLine(const QByteArray& line)
{
    // A line written before the connection is made (or after an attempt that failed) is lost.
    if (m_socket && m_socket->state() == QAbstractSocket::ConnectedState)
        m_socket->write(line);
}

void ChatConnection::releaseSocket()
{
    QTcpSocket* socket = std::exchange(m_socket, nullptr);
    if (!socket)
        return;
    m_attemptUnderWay = false;
    m_awaitingTrust = false;
    m_handshakeTimer.stop();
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

void ChatConnection::setState(State state)
{
    if (m_state == state)
        return;
    m_state = state;
    emit stateChanged(state);
}
