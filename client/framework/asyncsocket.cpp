#include "asyncsocket.h"

#include <QSocketNotifier>

#include <arpa/inet.h>
#include <cerrno>
#include <cstring>
#include <netdb.h>
#include <netinet/in.h>
#include <unistd.h>

namespace {

thread_local int t_lastError = 0;

void SetLastError(int error)
{
    t_lastError = (error == EWOULDBLOCK || error == EAGAIN || error == EINPROGRESS) ? WSAEWOULDBLOCK
                                                                                     : error;
}

// Resolves a dotted address or a host name to an IPv4 address; the error number on failure.
int ResolveIPv4(const char* host, in_addr* address)
{
    addrinfo hints{};
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* found = nullptr;
    const int result = getaddrinfo(host ? host : "", nullptr, &hints, &found);
    if (result != 0)
        return result == EAI_SYSTEM && errno != 0 ? errno : WSAHOST_NOT_FOUND;
    *address = reinterpret_cast<const sockaddr_in*>(found->ai_addr)->sin_addr;
    freeaddrinfo(found);
    return 0;
}

}  // namespace

int WSAGetLastError()
{
    return t_lastError;
}

IMPLEMENT_DYNAMIC(CAsyncSocket, CObject)

CAsyncSocket::CAsyncSocket() = default;

CAsyncSocket::~CAsyncSocket()
{
    *m_pAlive = false;
    Close();
}

BOOL CAsyncSocket::Create(UINT nSocketPort, int nSocketType, long lEvent,
                          const char* lpszSocketAddress)
{
    if (m_hSocket != INVALID_SOCKET) {
        SetLastError(EISCONN);
        return FALSE;
    }
    const SOCKET socketHandle = ::socket(AF_INET, nSocketType | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (socketHandle < 0) {
        SetLastError(errno);
        return FALSE;
    }
    if (nSocketPort != 0 || lpszSocketAddress) {
        sockaddr_in local{};
        local.sin_family = AF_INET;
        local.sin_port = htons(uint16_t(nSocketPort));
        local.sin_addr.s_addr = htonl(INADDR_ANY);
        const int error = lpszSocketAddress ? ResolveIPv4(lpszSocketAddress, &local.sin_addr) : 0;
        if (error != 0 ||
            ::bind(socketHandle, reinterpret_cast<sockaddr*>(&local), sizeof local) != 0) {
            SetLastError(error != 0 ? error : errno);
            ::close(socketHandle);
            return FALSE;
        }
    }
    m_hSocket = socketHandle;
    m_lEvent = lEvent;

    m_pReadNotifier = new QSocketNotifier(m_hSocket, QSocketNotifier::Read);
    m_pReadNotifier->setEnabled(false);
    QObject::connect(m_pReadNotifier, &QSocketNotifier::activated, m_pReadNotifier,
                     [this] { OnReadable(); });
    m_pWriteNotifier = new QSocketNotifier(m_hSocket, QSocketNotifier::Write);
    m_pWriteNotifier->setEnabled(false);
    QObject::connect(m_pWriteNotifier, &QSocketNotifier::activated, m_pWriteNotifier,
                     [this] { OnWritable(); });
    return TRUE;
}

BOOL CAsyncSocket::Connect(const char* lpszHostAddress, UINT nHostPort)
{
    if (m_hSocket == INVALID_SOCKET) {
        SetLastError(ENOTSOCK);
        return FALSE;
    }
    sockaddr_in remote{};
    remote.sin_family = AF_INET;
    remote.sin_port = htons(uint16_t(nHostPort));
    const int error = ResolveIPv4(lpszHostAddress, &remote.sin_addr);
    if (error != 0) {
        SetLastError(error);
        return FALSE;
    }
    const bool connected =
        ::connect(m_hSocket, reinterpret_cast<sockaddr*>(&remote), sizeof remote) == 0;
    const int connectError = connected ? 0 : errno;
    if (connected || connectError == EINPROGRESS) {
        // Writability ends the attempt either way; OnConnect follows even when it ended at once.
        m_bConnecting = true;
        WatchWritable(true);
    }
    if (connected)
        return TRUE;
    SetLastError(connectError);
    return FALSE;
}

int CAsyncSocket::Send(const void* lpBuf, int nBufLen, int nFlags)
{
    const ssize_t sent = ::send(m_hSocket, lpBuf, size_t(nBufLen), nFlags | MSG_NOSIGNAL);
    if (sent < 0) {
        SetLastError(errno);
        if (WSAGetLastError() == WSAEWOULDBLOCK)
            WatchWritable(true);
        return SOCKET_ERROR;
    }
    return int(sent);
}

int CAsyncSocket::Receive(void* lpBuf, int nBufLen, int nFlags)
{
    const ssize_t received = ::recv(m_hSocket, lpBuf, size_t(nBufLen), nFlags);
    if (received < 0)
        SetLastError(errno);
    // The next read notification may come now; also while the caller still works on this one.
    WatchReadable(true);
    return received < 0 ? SOCKET_ERROR : int(received);
}

BOOL CAsyncSocket::ShutDown(int nHow)
{
    const int how = nHow == receives ? SHUT_RD : nHow == sends ? SHUT_WR : SHUT_RDWR;
    if (::shutdown(m_hSocket, how) != 0) {
        SetLastError(errno);
        return FALSE;
    }
    return TRUE;
}

void CAsyncSocket::Close()
{
    DropNotifiers();
    if (m_hSocket != INVALID_SOCKET) {
        ::close(m_hSocket);
        m_hSocket = INVALID_SOCKET;
    }
    m_bConnecting = false;
}

void CAsyncSocket::OnConnect(int /*nErrorCode*/) {}
void CAsyncSocket::OnReceive(int /*nErrorCode*/) {}
void CAsyncSocket::OnSend(int /*nErrorCode*/) {}
void CAsyncSocket::OnClose(int /*nErrorCode*/) {}

void CAsyncSocket::WatchReadable(bool on)
{
    if (m_pReadNotifier)
        m_pReadNotifier->setEnabled(on);
}

void CAsyncSocket::WatchWritable(bool on)
{
    if (m_pWriteNotifier)
        m_pWriteNotifier->setEnabled(on);
}

void CAsyncSocket::OnReadable()
{
    // Off until Receive is called, so a handler that runs a nested loop is not called again for
    // the same bytes, and a handler that reads lets the next piece in at once.
    WatchReadable(false);
    char next;
    const ssize_t peeked = ::recv(m_hSocket, &next, 1, MSG_PEEK);
    const int peekError = peeked < 0 ? errno : 0;
    if (peekError == EAGAIN || peekError == EWOULDBLOCK || peekError == EINTR) {
        WatchReadable(true);
        return;
    }
    if (peeked > 0) {
        if (m_lEvent & FD_READ)
            OnReceive(0);
        return;
    }
    // End of stream or a reset: told once, and the socket is no longer watched for reading.
    DropNotifiers();
    if (m_lEvent & FD_CLOSE)
        OnClose(peekError);
}

void CAsyncSocket::OnWritable()
{
    WatchWritable(false);
    if (!m_bConnecting) {
        if (m_lEvent & FD_WRITE)
            OnSend(0);
        return;
    }
    m_bConnecting = false;
    int error = 0;
    socklen_t length = sizeof error;
    if (::getsockopt(m_hSocket, SOL_SOCKET, SO_ERROR, &error, &length) != 0)
        error = errno;
    // A failed attempt is told once, through OnConnect; nothing else follows on this socket.
    if (error == 0)
        WatchReadable(true);
    const std::shared_ptr<bool> alive = m_pAlive;
    if (m_lEvent & FD_CONNECT)
        OnConnect(error);
    if (!*alive || m_hSocket == INVALID_SOCKET || error != 0)
        return;
    if (m_lEvent & FD_WRITE)
        OnSend(0);
}

void CAsyncSocket::DropNotifiers()
{
    // Deleted later: this may run inside one of their own activations.
    for (QSocketNotifier** notifier : {&m_pReadNotifier, &m_pWriteNotifier}) {
        if (!*notifier)
            continue;
        (*notifier)->setEnabled(false);
        QObject::disconnect(*notifier, nullptr, nullptr, nullptr);
        (*notifier)->deleteLater();
        *notifier = nullptr;
    }
}
