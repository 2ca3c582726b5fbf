// The no-response time-out, the keep-alive and the attempts to connect again after a loss, with
// the connection built on short timers (BRISKO_TEST_TIMING).
#include "chat_connection_fixture.h"
#include "loopback_listener.h"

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
        sockaddr_in address;
        m_listener = listenOnLoopback(0, &address);
        if (m_listener < 0)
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

TEST_F(ChatConnectionTest, RefusedConnectionIsToldAtOnceAndNotAgainByTheTimeOut)
{
    const int port = closedPort();
    connection.connectToServer(QStringLiteral("127.0.0.1"), quint16(port), QStringLiteral("guest1"),
                               textColour(Qt::red));
    ASSERT_TRUE(QTest::qWaitFor([this] { return !refusals.empty(); }, TIMEOUT_MS / 2));
    EXPECT_EQ((std::vector<std::pair<QString, quint16>>{{QStringLiteral("127.0.0.1"), quint16(port)}}), refusals);
    EXPECT_FALSE(connection.hasSocket());
    EXPECT_EQ(State::Disconnected, connection.state());
    QTest::qWait(PAST_THE_TIMEOUT_MS);
    EXPECT_EQ(0, noResponses);
    EXPECT_TRUE(connectFailures.empty());
    EXPECT_EQ(1u, refusals.size());
}

// A refused try on another port (a typing slip) forgets nothing of the server the user comes back
// to: the board's lines shown before are not shown again.
TEST_F(ChatConnectionTest, RefusedTryOnAnotherPortLeavesWhatWasShownForTheWayBack)
{
    const std::string before = "000000255\tb\tbefore\r\n";
    ASSERT_NO_FATAL_FAILURE(logIn());
    ASSERT_TRUE(peer.WaitReceived("LGIN 255000000 guest1\r\n" + LOGIN_QUESTIONS));
    ASSERT_TRUE(peer.Send("HIST\r\n" + before + "END\r\n"));
    ASSERT_TRUE(waitFor([this] { return histories.size() == 1; }));
    EXPECT_EQ(1u, histories[0].size());
    connection.disconnectFromServer();

    connection.connectToServer(QStringLiteral("127.0.0.1"), quint16(closedPort()), QStringLiteral("guest1"),
                               textColour(Qt::red));
    ASSERT_TRUE(QTest::qWaitFor([this] { return !refusals.empty(); }, TIMEOUT_MS / 2));

    ASSERT_NO_FATAL_FAILURE(logIn());
    ASSERT_TRUE(peer.WaitReceived("LGIN 255000000 guest1\r\n" + LOGIN_QUESTIONS));
    ASSERT_TRUE(peer.Send("HIST\r\n" + before + "000000255\tb\tafter\r\nEND\r\n"));
    ASSERT_TRUE(waitFor([this] { return histories.size() == 2; }));
    EXPECT_EQ((std::vector<ShownLine>{{QStringLiteral("b : after"), 0xFF0000FF}}), histories[1])
        << "the line shown before the slip is shown again";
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

TEST_F(ChatConnectionTest, LoggedInClientThatSendsNothingKeepsItsSeatWithAReload)
{
    ASSERT_NO_FATAL_FAILURE(logIn());
    const std::string login = peer.Received();
    EXPECT_TRUE(QTest::qWaitFor([&] { return peer.Received() == login + "RELD\r\n"; },
                                ChatConnection::KEEP_ALIVE_MILLISECONDS + 3000));
    // A line sent puts the next reload off: the server counts its idle time from the last line.
    connection.sendChatText(QStringLiteral("hello"));
    QElapsedTimer sinceLine;
    sinceLine.start();
    const std::string withLine = login + "RELD\r\nSEND hello\r\n";
    ASSERT_TRUE(peer.WaitReceived(withLine));
    ASSERT_TRUE(QTest::qWaitFor([&] { return peer.Received() == withLine + "RELD\r\n"; },
                                ChatConnection::KEEP_ALIVE_MILLISECONDS + 3000));
    EXPECT_GE(sinceLine.elapsed(), ChatConnection::KEEP_ALIVE_MILLISECONDS * 9 / 10);
}

TEST_F(ChatConnectionTest, LoginRefusedByAnErrorReplyHasNoSeatToKeep)
{
    // The server refuses the name and keeps the connection: a reload would only draw its
    // not-logged-in reply, one box after another.
    ASSERT_NO_FATAL_FAILURE(connectAs(QStringLiteral("guest1"), Qt::red));
    ASSERT_TRUE(peer.Send(cp932("ERR\r\nコマンドが正しくありません\r\n")));
    ASSERT_TRUE(waitFor([this] { return connection.state() == State::LoggedIn; }));
    QTest::qWait(ChatConnection::KEEP_ALIVE_MILLISECONDS + 1000);
    EXPECT_EQ("LGIN 255000000 guest1\r\n", peer.Received());
}

TEST_F(ChatConnectionTest, AttemptsAfterALossWaitLongerEachTime)
{
    ASSERT_NO_FATAL_FAILURE(logIn());
    // A server that is starting again: it takes each attempt and closes it before answering.
    QElapsedTimer clock;
    clock.start();
    peer.CloseClient();
    std::vector<qint64> attempts;
    for (int i = 0; i < 5; ++i) {
        ASSERT_TRUE(peer.Accept(ChatConnection::LONGEST_RECONNECT_MILLISECONDS + 3000)) << "attempt " << i;
        attempts.push_back(clock.elapsed());
        ASSERT_TRUE(peer.WaitLineEnd());
        peer.CloseClient();
    }
    EXPECT_EQ(State::Reconnecting, connection.state());
    EXPECT_EQ(1, losses);
    // Each wait twice the one before (a timer may end a little early, never late by design).
    int wait = ChatConnection::FIRST_RECONNECT_MILLISECONDS;
    for (size_t i = 1; i < attempts.size(); ++i) {
        wait = std::min(wait * 2, ChatConnection::LONGEST_RECONNECT_MILLISECONDS);
        EXPECT_GE(attempts[i] - attempts[i - 1], wait * 9 / 10) << "before attempt " << i;
    }
    EXPECT_TRUE(errorReplies.empty());
    EXPECT_TRUE(refusals.empty());
    EXPECT_EQ(0, noResponses);
}

TEST_F(ChatConnectionTest, NoAttemptAfterTheUsersDisconnectOrARefusal)
{
    const std::string full = cp932("ERR\r\n最大接続数を超えているのでログインできません\r\n");
    const std::string badCommand = cp932("ERR\r\nコマンドが正しくありません\r\n");
    const struct {
        const char* end;
        std::function<void()> cause;
    } cases[] = {
        {"disconnect command", [&] {
             ASSERT_NO_FATAL_FAILURE(logIn());
             connection.disconnectFromServer();
         }},
        {"disconnect command while waiting for the next attempt", [&] {
             ASSERT_NO_FATAL_FAILURE(logIn());
             // At once, before the first attempt can start.
             QObject::connect(&connection, &ChatConnection::connectionLost, &connection,
                              [this] { connection.disconnectFromServer(); }, Qt::SingleShotConnection);
             peer.CloseClient();
             ASSERT_TRUE(waitFor([this] { return losses == 1; }));
         }},
        {"full server", [&] {
             ASSERT_NO_FATAL_FAILURE(connectAs(QStringLiteral("guest1"), Qt::red));
             ASSERT_TRUE(peer.Send(full));
             peer.CloseClient();
         }},
        {"name refused, then closed for idling", [&] {
             ASSERT_NO_FATAL_FAILURE(connectAs(QStringLiteral("guest1"), Qt::red));
             ASSERT_TRUE(peer.Send(badCommand));
             ASSERT_TRUE(waitFor([this] { return connection.state() == State::LoggedIn; }));
             peer.CloseClient();
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.end);
        c.cause();
        ASSERT_TRUE(waitFor([this] { return connection.state() == State::Disconnected; }));
        EXPECT_FALSE(peer.Accept(ChatConnection::FIRST_RECONNECT_MILLISECONDS * 10));
    }
    EXPECT_EQ(0, restorations);
}

TEST_F(ChatConnectionTest, RefusalOnAnAttemptAfterALossStopsTheAttempts)
{
    ASSERT_NO_FATAL_FAILURE(logIn());
    peer.CloseClient();
    // The server is back, but full.
    ASSERT_TRUE(peer.Accept());
    ASSERT_TRUE(peer.WaitLineEnd());
    ASSERT_TRUE(peer.Send(cp932("ERR\r\n最大接続数を超えているのでログインできません\r\n")));
    peer.CloseClient();
    ASSERT_TRUE(waitFor([this] { return connection.state() == State::Disconnected; }));
    EXPECT_EQ(std::vector<QString>{QStringLiteral("最大接続数を超えているのでログインできません")}, errorReplies);
    EXPECT_FALSE(peer.Accept(ChatConnection::FIRST_RECONNECT_MILLISECONDS * 10));
    EXPECT_EQ(1, losses);
    EXPECT_EQ(0, restorations);
}

}  // namespace
