// The no-response time-out, with the connection built on a short timer (BRISKO_TEST_TIMING).
#include "chat_connection_fixture.h"

#include <QElapsedTimer>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

const int TIMEOUT_MS = ChatConnection::NO_RESPONSE_MILLISECONDS;
// Long enough for the timer to have fired on a busy machine; only for seeing that it did not.
const int PAST_THE_TIMEOUT_MS = TIMEOUT_MS + 1000;
const int BOX_DEADLINE_MS = TIMEOUT_MS + 8000;

// A listener on 127.0.0.1 whose queue of connections is full: a further attempt to connect to it
// stays under way (the system drops its handshake) until it is given up.
class StalledListener {
public:
    StalledListener()
    {
        m_listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        if (m_listener < 0 || ::bind(m_listener, reinterpret_cast<sockaddr*>(&address), length) != 0 ||
            ::listen(m_listener, 0) != 0 ||
            ::getsockname(m_listener, reinterpret_cast<sockaddr*>(&address), &length) != 0)
            return;
        for (int& filler : m_fillers) {
            filler = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
            ::connect(filler, reinterpret_cast<sockaddr*>(&address), sizeof address);
        }
        m_port = ntohs(address.sin_port);
    }
    ~StalledListener()
    {
        for (int filler : m_fillers) {
            if (filler >= 0)
                ::close(filler);
        }
        if (m_listener >= 0)
            ::close(m_listener);
    }
    StalledListener(const StalledListener&) = delete;
    StalledListener& operator=(const StalledListener&) = delete;

    int Port() const { return m_port; }

private:
    int m_listener = -1;
    int m_fillers[3] = {-1, -1, -1};
    int m_port = 0;
};

// A port on 127.0.0.1 that nobody listens on: that of a peer that has gone.
int closedPort()
{
    return LoopbackPeer().Port();
}

TEST_F(ChatConnectionTest, SilentServerIsDisconnectedAndReported)
{
    ASSERT_NO_FATAL_FAILURE(connectAs(QStringLiteral("guest1"), Qt::blue));
    ASSERT_TRUE(QTest::qWaitFor([this] { return noResponses > 0; }, BOX_DEADLINE_MS));
    EXPECT_EQ(1, noResponses);
    EXPECT_FALSE(socketDuringNoResponse);  // closed before the signal, whose box lets events in
    EXPECT_EQ(State::Disconnected, connection.state());
    EXPECT_TRUE(peer.WaitClientClosed());
}

TEST_F(ChatConnectionTest, AnswerInTimeStopsTheTimer)
{
    ASSERT_NO_FATAL_FAILURE(logIn());
    QTest::qWait(PAST_THE_TIMEOUT_MS);
    EXPECT_EQ(0, noResponses);
    EXPECT_EQ(State::LoggedIn, connection.state());
}

TEST_F(ChatConnectionTest, DisconnectWhileTheLoginIsPendingShowsNothing)
{
    ASSERT_NO_FATAL_FAILURE(connectAs(QStringLiteral("guest1"), Qt::red));
    connection.disconnectFromServer();
    QTest::qWait(PAST_THE_TIMEOUT_MS);
    EXPECT_EQ(0, noResponses);
    EXPECT_EQ(State::Disconnected, connection.state());
}

TEST_F(ChatConnectionTest, RefusedConnectionIsToldByTheTimeOut)
{
    connection.connectToServer(QStringLiteral("127.0.0.1"), quint16(closedPort()), QStringLiteral("guest1"),
                               textColour(Qt::red));
    QTest::qWait(TIMEOUT_MS / 2);
    EXPECT_TRUE(connection.hasSocket());
    EXPECT_EQ(State::Connecting, connection.state());
    ASSERT_TRUE(QTest::qWaitFor([this] { return noResponses > 0; }, BOX_DEADLINE_MS));
    EXPECT_FALSE(connection.hasSocket());
    EXPECT_TRUE(connectFailures.empty());
}

TEST_F(ChatConnectionTest, ServerClosingAtOnceStillEndsInTheTimeOut)
{
    ASSERT_NO_FATAL_FAILURE(connectAs(QStringLiteral("guest1"), Qt::red));
    peer.CloseClient();
    ASSERT_TRUE(waitFor([this] { return connection.state() == State::Disconnected; }));
    EXPECT_EQ(0, noResponses) << "the time-out waits for the timer";
    ASSERT_TRUE(QTest::qWaitFor([this] { return noResponses > 0; }, BOX_DEADLINE_MS));
    EXPECT_EQ(1, noResponses);
}

TEST_F(ChatConnectionTest, NewAttemptNotYetConnectedIsClosedByTheOldTimer)
{
    ASSERT_NO_FATAL_FAILURE(connectAs(QStringLiteral("guest1"), Qt::red));
    peer.CloseClient();
    ASSERT_TRUE(waitFor([this] { return !connection.hasSocket(); }));

    QTest::qWait(TIMEOUT_MS / 2);
    StalledListener stalled;
    ASSERT_NE(0, stalled.Port());
    connection.connectToServer(QStringLiteral("127.0.0.1"), quint16(stalled.Port()), QStringLiteral("guest1"),
                               textColour(Qt::red));
    QElapsedTimer sinceAttempt;
    sinceAttempt.start();
    EXPECT_EQ(State::Connecting, connection.state());
    ASSERT_TRUE(QTest::qWaitFor([this] { return noResponses > 0; }, BOX_DEADLINE_MS));
    // The first login's timer, not one started by this attempt.
    EXPECT_LT(sinceAttempt.elapsed(), TIMEOUT_MS * 3 / 4);
    EXPECT_FALSE(connection.hasSocket());
    EXPECT_FALSE(socketDuringNoResponse);
    EXPECT_EQ(State::Disconnected, connection.state());
}

TEST_F(ChatConnectionTest, NewConnectionRestartsTheOldTimer)
{
    ASSERT_NO_FATAL_FAILURE(connectAs(QStringLiteral("guest1"), Qt::red));
    QElapsedTimer sinceFirstLogin;
    sinceFirstLogin.start();
    peer.CloseClient();
    ASSERT_TRUE(waitFor([this] { return !connection.hasSocket(); }));

    QTest::qWait(TIMEOUT_MS / 2);
    ASSERT_NO_FATAL_FAILURE(connectAs(QStringLiteral("guest1"), Qt::red));
    // Past the first login's time-out, within the second's.
    QTest::qWait(qMax(0, int(TIMEOUT_MS + 300 - sinceFirstLogin.elapsed())));
    EXPECT_EQ(0, noResponses);
    EXPECT_TRUE(connection.hasSocket());
    ASSERT_TRUE(peer.Send("OK\r\nEND\r\n"));
    ASSERT_TRUE(waitFor([this] { return connection.state() == State::LoggedIn; }));
    QTest::qWait(PAST_THE_TIMEOUT_MS);
    EXPECT_EQ(0, noResponses);
}

}  // namespace
