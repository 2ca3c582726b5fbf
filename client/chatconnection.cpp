#include "chatconnection.h"

#include "cp932codec.h"
#include "lines.h"
#include "protocol.h"
#include "wireline.h"

#include <QPointer>
#include <QTcpSocket>

#include <cstdio>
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

}  // namespace

ChatConnection::ChatConnection(QObject* parent) : QObject(parent)
{
    m_noResponseTimer.setSingleShot(true);
    m_noResponseTimer.setInterval(NO_RESPONSE_MILLISECONDS);
    connect(&m_noResponseTimer, &QTimer::timeout, this, &ChatConnection::onNoResponse);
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

void ChatConnection::connectToServer(const QString& host, quint16 port, const QString& handle,
                                     const QColor& colour)
{
    if (m_socket)
        return;
    m_handle = firstLine(handle);
    m_colour = colour;
    // Nothing left over from an earlier connection is joined to this one's first line.
    m_parser.clear();

    m_socket = new QTcpSocket(this);
    connect(m_socket, &QTcpSocket::connected, this, &ChatConnection::onConnected);
    connect(m_socket, &QTcpSocket::readyRead, this, &ChatConnection::onReadyRead);
    connect(m_socket, &QTcpSocket::disconnected, this, &ChatConnection::onDisconnected);
    connect(m_socket, &QTcpSocket::errorOccurred, this, &ChatConnection::onErrorOccurred);
    m_attemptUnderWay = true;
    setState(State::Connecting);
    // The host is looked up in the background; a failure may also be told from inside this call.
    m_socket->connectToHost(host, port);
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
    const int length = std::snprintf(line.data(), size_t(line.size()), SEND_LINE_FORMAT, bytes.constData());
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
    if (m_socket && m_socket->bytesAvailable() > 0)
        onReadyRead();
    releaseSocket();
    setState(State::Disconnected);
}

void ChatConnection::onErrorOccurred(QAbstractSocket::SocketError error)
{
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

void ChatConnection::sendLogin()
{
    const QByteArray name = Cp932::fromUnicode(m_handle);
    QByteArray line(name.size() + LOGIN_LINE_FIXED_BYTES, '\0');
    const int length = format_login_line(line.data(), size_t(line.size()), m_colour.red(),
                                         m_colour.green(), m_colour.blue(), name.constData());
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
    socket->disconnect(this);
    if (socket->state() == QAbstractSocket::ConnectedState) {
        // Written lines go out before the close.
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
