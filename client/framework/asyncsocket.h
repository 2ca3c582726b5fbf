// CAsyncSocket: a non-blocking IPv4 socket whose readiness arrives as notifications on the
// GUI thread (through QSocketNotifier), so that a window never waits on the network.
//
// Error numbers are this platform's errno values, with two exceptions that callers test for:
// an operation that would block (EWOULDBLOCK, EAGAIN, EINPROGRESS) reports WSAEWOULDBLOCK, and a
// host name that cannot be resolved reports WSAHOST_NOT_FOUND. Out-of-band data and listening
// sockets are not supported: FD_OOB and FD_ACCEPT are accepted in the event mask and never occur.
#pragma once

#include "object.h"

#include <sys/socket.h>

#include <memory>

class QSocketNotifier;

typedef int SOCKET;
constexpr SOCKET INVALID_SOCKET = -1;
constexpr int SOCKET_ERROR = -1;

constexpr int WSAEWOULDBLOCK = 10035;     // the attempt or transfer is under way
constexpr int WSAHOST_NOT_FOUND = 11001;  // name resolution failed

// Notifications a socket asks for.
enum : long {
    FD_READ = 0x01,
    FD_WRITE = 0x02,
    FD_OOB = 0x04,
    FD_ACCEPT = 0x08,
    FD_CONNECT = 0x10,
    FD_CLOSE = 0x20,
};

// The error of the last failed socket operation on this (the GUI) thread.
int WSAGetLastError();

class CAsyncSocket : public CObject {
    DECLARE_DYNAMIC(CAsyncSocket)
public:
    enum { receives = 0, sends = 1, both = 2 };

    CAsyncSocket();
    ~CAsyncSocket() override;
    CAsyncSocket(const CAsyncSocket&) = delete;
    CAsyncSocket& operator=(const CAsyncSocket&) = delete;

    // Makes a non-blocking socket asking for the notifications in `lEvent`. It is bound only when
    // a port or an address is given; otherwise the system picks both at Connect.
    BOOL Create(UINT nSocketPort = 0, int nSocketType = SOCK_STREAM,
                long lEvent = FD_READ | FD_WRITE | FD_OOB | FD_ACCEPT | FD_CONNECT | FD_CLOSE,
                const char* lpszSocketAddress = nullptr);
    // Resolves `lpszHostAddress` (dotted address or name) in the call and starts the attempt.
    // FALSE with WSAEWOULDBLOCK while it runs; OnConnect tells how it ended.
    BOOL Connect(const char* lpszHostAddress, UINT nHostPort);
    // Return the byte count, or SOCKET_ERROR with the reason in GetLastError.
    int Send(const void* lpBuf, int nBufLen, int nFlags = 0);
    int Receive(void* lpBuf, int nBufLen, int nFlags = 0);
    BOOL ShutDown(int nHow = sends);
    // Closes the socket; no notification follows. Safe to call twice and from a notification.
    void Close();

    static int GetLastError() { return WSAGetLastError(); }

    SOCKET m_hSocket = INVALID_SOCKET;

protected:
    // The attempt of Connect has ended; nErrorCode is 0 on success (the socket's SO_ERROR).
    virtual void OnConnect(int nErrorCode);
    // Data can be read. Not repeated until Receive has been called.
    virtual void OnReceive(int nErrorCode);
    // Data can be sent: once after the connection is made and after a Send that would block.
    virtual void OnSend(int nErrorCode);
    // The peer closed the connection (0) or reset it (its error), after all data was offered.
    virtual void OnClose(int nErrorCode);

private:
    void WatchReadable(bool on);
    void WatchWritable(bool on);
    void OnReadable();
    void OnWritable();
    void DropNotifiers();

    long m_lEvent = 0;
    bool m_bConnecting = false;
    QSocketNotifier* m_pReadNotifier = nullptr;
    QSocketNotifier* m_pWriteNotifier = nullptr;
    // False once the object is destroyed, so that a notification whose handler deleted the socket
    // touches nothing after the handler returns.
    std::shared_ptr<bool> m_pAlive = std::make_shared<bool>(true);
};
