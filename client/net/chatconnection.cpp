#include "chatconnection.h"

#include "cp932codec.h"
#include "lines.h"
#include "protocol.h"
#include "wireline.h"

#include <QPointer>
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

}  // namespace

ChatConnection::ChatConnection(QObject* parent) : QObject(parent)
{
    m_noResponseTimer.setSingleShot(true);
    m_noResponseTimer.setInterval(NO_RESPONSE_MILLISECONDS);
    connect(&m_noResponseTimer, &QTimer::timeout, this, &ChatConnection::onNoResponse);
    m_handshakeTimer.setSingleShot(true);
    m_handshakeTimer.setInterval(HANDSHAKE_MILLISECONDS);
    connect(&m_handshakeTimer, &QTimer::timeout, this, &ChatConnection::onHandshakeTimeout);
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
        return State::Connecting;
    case Phase::LoggedIn:
        return State::LoggedIn;
    }
    return State::Disconnected;
}

bool ChatConnection::hasSocket() const
{
    return m_phase != Phase::Closed;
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
    // Nothing left over from an earlier connection is joined to this one's first line.
    m_parser.clear();

    if (tls.enabled && !QSslSocket::supportsSsl()) {
        QMetaObject::invokeMethod(
            this, [this] { emit tlsFailed(TlsFailure::Unsupported, QSslSocket::sslLibraryVersionString()); },
            Qt::QueuedConnection);
        return;
    }
    m_socket = makeSocket(tls);
    setPhase(Phase::Connecting);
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
    stopLoginWait();
    closeConnection();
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
    // A TLS server that closes before TLS is agreed has refused the connection; one that closes
    // before it answers the login most likely refuses the client (its certificate, or none).
    if (m_tls && isAttemptUnderWay()) {
        failTls(TlsFailure::HandshakeFailed, QString());
        return;
    }
    if (m_tls && m_phase == Phase::LoginSent) {
        failTls(TlsFailure::ClosedBeforeAnswer, QString());
        return;
    }
    // The socket goes; the bytes it still holds (at most its bounded buffer) wait in the parser.
    if (m_socket && m_socket->bytesAvailable() > 0) {
        completeLogin();
        m_parser.append(m_socket->readAll());
        handleArrivals();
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
    // was agreed (a TLS 1.3 server refuses a client certificate only then), and that is told at once.
    if (m_tls && isTlsError(error))
        failTlsOn(error);
}

void ChatConnection::onAttemptFailed(QAbstractSocket::SocketError error)
{
    // Failures are reported from the event loop: their receivers show boxes, and the socket may
    // tell its failure from inside connectToServer().
    switch (error) {
    case QAbstractSocket::HostNotFoundError:
        closeConnection();
        QMetaObject::invokeMethod(
            this, [this] { emit connectFailed(HOST_NOT_FOUND_ERROR); }, Qt::QueuedConnection);
        return;
    case QAbstractSocket::SocketResourceError:
    case QAbstractSocket::UnsupportedSocketOperationError:
        closeConnection();
        QMetaObject::invokeMethod(this, [this] { emit socketCreationFailed(); }, Qt::QueuedConnection);
        return;
    default:
        break;
    }
    // Inside TLS every failure is told at once, never left to the no-response time-out.
    if (m_tls) {
        failTlsOn(error);
        return;
    }
    // Refused, unreachable, timed out: the attempt has ended as if made.
    onAttemptEnded();
}

void ChatConnection::onNoResponse()
{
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
    onAttemptEnded();
}

// The handshake timer runs only while a TLS attempt is under way and no question is open.
void ChatConnection::onHandshakeTimeout()
{
    if (isAttemptUnderWay())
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
        setPhase(Phase::AwaitingTrust);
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
    if (m_phase != Phase::AwaitingTrust || !socket)
        return;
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
    // Before the handshake resumes: it may end at once.
    setPhase(Phase::Connecting);
    m_handshakeTimer.start();
    socket->ignoreSslErrors();
    socket->resume();
}

void ChatConnection::refuseChangedCertificate(const ServerCertificate& certificate, const QString& remembered)
{
    closeConnection();
    QMetaObject::invokeMethod(
        this, [this, certificate, remembered] { emit certificateChanged(certificate, remembered); },
        Qt::QueuedConnection);
}

void ChatConnection::failTls(TlsFailure failure, const QString& detail)
{
    stopLoginWait();
    closeConnection();
    QMetaObject::invokeMethod(this, [this, failure, detail] { emit tlsFailed(failure, detail); },
                              Qt::QueuedConnection);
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
    if (!m_clientCertificateGiven && mentions({"certificate required"}))
        return TlsFailure::ClientCertificateRequired;
    if (m_clientCertificateGiven && mentions({"certificate required", "unknown ca", "bad certificate",
                                              "certificate unknown", "unsupported certificate",
                                              "certificate revoked", "certificate expired", "access denied"}))
        return TlsFailure::ClientCertificateRefused;
    return TlsFailure::HandshakeFailed;
}

bool ChatConnection::isAttemptUnderWay() const
{
    return m_phase == Phase::Connecting || m_phase == Phase::AwaitingTrust;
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
    setPhase(Phase::LoggedIn);
}

void ChatConnection::handleArrivals()
{
    int records = 0;
    qint64 bytesRead = 0;
    const auto endPass = qScopeGuard([this, &records] {
        if (records > 0)
            emit arrivalsHandled();
    });
    for (;;) {
        if (records >= MAX_RECORDS_PER_PASS || bytesRead >= MAX_BYTES_PER_PASS) {
            m_nextPass.start();
            return;
        }
        std::optional<Reply> reply = m_parser.takeNext();
        if (!reply) {
            if (!m_socket || m_socket->bytesAvailable() == 0)
                return;  // the next piece comes with readyRead()
            const QByteArray piece = m_socket->read(READ_CHUNK_BYTES);
            bytesRead += piece.size();
            m_parser.append(piece);
            continue;
        }
        if (reply->kind == Reply::Kind::Record) {
            ++records;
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
                    handleArrivals();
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

void ChatConnection::closeConnection()
{
    m_handshakeTimer.stop();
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
    setPhase(Phase::Closed);
}

void ChatConnection::setPhase(Phase phase)
{
    const State before = state();
    m_phase = phase;
    if (state() != before)
        emit stateChanged(state());
}
