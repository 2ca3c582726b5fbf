// A scripted server on 127.0.0.1 for client tests: it listens on a free port, accepts one client,
// sends the bytes a test gives it and keeps every byte it receives. It never blocks: its waits run
// the GUI thread's event loop, so the client under test keeps working meanwhile.
#pragma once

#include "loopback_listener.h"

#include <QTest>

#include <cerrno>
#include <functional>
#include <poll.h>
#include <string>
#include <sys/socket.h>
#include <unistd.h>

class LoopbackPeer {
public:
    static constexpr int WAIT_MS = 5000;

    LoopbackPeer()
    {
        sockaddr_in address;
        m_listener = listenOnLoopback(4, &address, SOCK_NONBLOCK);
        if (m_listener >= 0)
            m_port = ntohs(address.sin_port);
    }
    ~LoopbackPeer()
    {
        CloseClient();
        if (m_listener >= 0)
            ::close(m_listener);
    }
    LoopbackPeer(const LoopbackPeer&) = delete;
    LoopbackPeer& operator=(const LoopbackPeer&) = delete;

    int Port() const { return m_port; }
    bool HasClient() const { return m_client >= 0; }

    // Accepts the next client (a former one is closed first).
    bool Accept(int timeoutMs = WAIT_MS)
    {
        CloseClient();
        m_received.clear();
        m_clientClosed = false;
        return QTest::qWaitFor([this] {
            m_client = ::accept4(m_listener, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
            return m_client >= 0;
        }, timeoutMs);
    }

    // Sends every byte. While the socket's buffer is full, the event loop runs, so that the client
    // under test reads meanwhile; false when it has not taken the bytes within the peer's wait.
    bool Send(const std::string& bytes)
    {
        size_t done = 0;
        while (done < bytes.size()) {
            const ssize_t sent = ::send(m_client, bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL);
            if (sent >= 0) {
                done += size_t(sent);
                continue;
            }
            if ((errno != EAGAIN && errno != EWOULDBLOCK) || !QTest::qWaitFor([this] { return Writable(); }, WAIT_MS))
                return false;
        }
        return true;
    }

    void CloseClient()
    {
        if (m_client >= 0)
            ::close(m_client);
        m_client = -1;
    }

    // Everything received from the current client so far.
    const std::string& Received()
    {
        Drain();
        return m_received;
    }
    bool WaitReceived(const std::string& expected, int timeoutMs = WAIT_MS)
    {
        return QTest::qWaitFor([&] { return Received() == expected; }, timeoutMs);
    }
    // True once what has been received ends a line (as the login line does when it has all come).
    bool WaitLineEnd(int timeoutMs = WAIT_MS)
    {
        return QTest::qWaitFor([this] {
            const std::string& received = Received();
            return received.size() >= 2 && received.compare(received.size() - 2, 2, "\r\n") == 0;
        }, timeoutMs);
    }
    // True once what has been received holds these bytes.
    bool WaitContains(const std::string& part, int timeoutMs = WAIT_MS)
    {
        return QTest::qWaitFor([&] { return Received().find(part) != std::string::npos; }, timeoutMs);
    }
    // True once the client has closed its side (or shut it down for sending).
    bool WaitClientClosed(int timeoutMs = WAIT_MS)
    {
        return QTest::qWaitFor([this] {
            Drain();
            return m_clientClosed;
        }, timeoutMs);
    }

private:
    bool Writable() const
    {
        pollfd descriptor{m_client, POLLOUT, 0};
        return ::poll(&descriptor, 1, 0) == 1 && (descriptor.revents & POLLOUT);
    }

    void Drain()
    {
        if (m_client < 0)
            return;
        char buffer[4096];
        for (;;) {
            const ssize_t got = ::recv(m_client, buffer, sizeof buffer, 0);
            if (got > 0) {
                m_received.append(buffer, size_t(got));
                continue;
            }
            if (got == 0 || (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR))
                m_clientClosed = true;
            return;
        }
    }

    int m_listener = -1;
    int m_client = -1;
    int m_port = 0;
    bool m_clientClosed = false;
    std::string m_received;
};

// What Brisko asks right after its login is answered: what was said before, and who is there. The
// scripted server leaves them unanswered unless a test answers them.
inline const std::string LOGIN_QUESTIONS = "HIST\r\nMEMB\r\n";

// Runs the event loop until condition holds, for at most the peer's wait.
inline bool waitFor(const std::function<bool()>& condition)
{
    return QTest::qWaitFor(condition, LoopbackPeer::WAIT_MS);
}
