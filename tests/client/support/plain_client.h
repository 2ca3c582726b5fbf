// A plain client of the chat protocol for tests that run a real chatd beside a Brisko window: it
// reads from the event loop, so the window under test keeps working while it waits.
#pragma once

#include "loopback_peer.h"

#include <QTcpSocket>
#include <QTest>

#include <string>

class PlainClient {
public:
    explicit PlainClient(int port)
    {
        QObject::connect(&m_socket, &QTcpSocket::readyRead, [this] { m_received += m_socket.readAll().toStdString(); });
        m_socket.connectToHost(QStringLiteral("127.0.0.1"), quint16(port));
    }
    bool waitConnected() { return waitFor([this] { return m_socket.state() == QAbstractSocket::ConnectedState; }); }
    void send(const std::string& line) { m_socket.write(line.data(), qint64(line.size())); }
    bool waitReceived(const std::string& text, int timeoutMs)
    {
        return QTest::qWaitFor([&] { return m_received.find(text) != std::string::npos; }, timeoutMs);
    }

private:
    QTcpSocket m_socket;
    std::string m_received;
};
