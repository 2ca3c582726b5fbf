// The pace of posts, with the connection built on a short window (BRISKO_TEST_TIMING): a long text
// goes out a window's worth at a time, in order, and what still waits when the connection is lost
// goes after the next login, unless the user disconnected.
#include "chat_connection_fixture.h"

#include <QElapsedTimer>

namespace {

// Eight posts in any window, of a second in the test build.
constexpr int WINDOW_POSTS = 8;
constexpr int WINDOW_MS = 1000;

// count posts "line 1" to "line <count>" as one text, and the SEND lines they go out as.
struct NumberedLines {
    QString text;
    std::vector<std::string> sent;

    explicit NumberedLines(int count)
    {
        for (int i = 1; i <= count; ++i) {
            text += QStringLiteral("line %1\n").arg(i);
            sent.push_back("SEND line " + std::to_string(i) + "\r\n");
        }
    }
    // The lines from first (counted from 1) to last.
    std::string lines(int first, int last) const
    {
        std::string joined;
        for (int i = first; i <= last; ++i)
            joined += sent[size_t(i - 1)];
        return joined;
    }
};

bool waitForPrefix(LoopbackPeer& peer, const std::string& expected)
{
    return QTest::qWaitFor([&] { return peer.Received().compare(0, expected.size(), expected) == 0; },
                           LoopbackPeer::WAIT_MS);
}

int postsIn(const std::string& received)
{
    int posts = 0;
    for (size_t at = received.find("SEND "); at != std::string::npos; at = received.find("SEND ", at + 1))
        ++posts;
    return posts;
}

TEST_F(ChatConnectionTest, PostsGoAWindowsWorthAtOnceAndTheRestWhenItHasPassed)
{
    ASSERT_NO_FATAL_FAILURE(logIn());
    const std::string login = peer.Received();
    const NumberedLines text(2 * WINDOW_POSTS + 1);
    QElapsedTimer clock;
    clock.start();
    connection.sendChatText(text.text);
    // A machine that stalls for a window may see the next window's posts come at once.
    ASSERT_TRUE(waitForPrefix(peer, login + text.lines(1, WINDOW_POSTS)));
    // Another text waits behind the first.
    connection.sendChatText(QStringLiteral("after"));
    ASSERT_TRUE(waitForPrefix(peer, login + text.lines(1, 2 * WINDOW_POSTS)));
    EXPECT_GE(clock.elapsed(), WINDOW_MS);
    ASSERT_TRUE(peer.WaitReceived(login + text.lines(1, 2 * WINDOW_POSTS + 1) + "SEND after\r\n",
                                  WINDOW_MS + LoopbackPeer::WAIT_MS));
    EXPECT_GE(clock.elapsed(), 2 * WINDOW_MS);
}

TEST_F(ChatConnectionTest, PostsStillWaitingGoAfterTheNextLoginUnlessTheUserDisconnected)
{
    const NumberedLines text(WINDOW_POSTS + 2);
    for (bool userDisconnects : {false, true}) {
        SCOPED_TRACE(userDisconnects ? "disconnected by the user" : "lost");
        ASSERT_NO_FATAL_FAILURE(logIn());
        const std::string login = peer.Received();
        connection.sendChatText(text.text);
        ASSERT_TRUE(waitForPrefix(peer, login + text.lines(1, WINDOW_POSTS)));
        // On a machine that stalls for a window, more may have gone already.
        const int sent = postsIn(peer.Received());
        if (userDisconnects) {
            connection.disconnectFromServer();
        } else {
            peer.CloseClient();
            ASSERT_TRUE(waitFor([this] { return !connection.hasSocket(); }));
        }

        ASSERT_NO_FATAL_FAILURE(logIn());
        const std::string secondLogin = "LGIN 255000000 guest1\r\n" + LOGIN_QUESTIONS;
        if (userDisconnects) {
            QTest::qWait(WINDOW_MS + 200);
            EXPECT_EQ(secondLogin, peer.Received());
        } else {
            EXPECT_TRUE(peer.WaitReceived(secondLogin + text.lines(sent + 1, WINDOW_POSTS + 2),
                                          WINDOW_MS + LoopbackPeer::WAIT_MS));
        }
        connection.disconnectFromServer();
    }
}

// Lost, and the attempt to connect again refused (the server is back, but full): the attempts
// stop, and what still waits is kept for the next login.
void loseAndHaveTheReturnRefused(LoopbackPeer& peer, ChatConnection& connection)
{
    peer.CloseClient();
    ASSERT_TRUE(peer.Accept());
    ASSERT_TRUE(peer.WaitLineEnd());
    ASSERT_TRUE(peer.Send(cp932("ERR\r\n最大接続数を超えているのでログインできません\r\n")));
    peer.CloseClient();
    ASSERT_TRUE(waitFor([&] { return connection.state() == State::Disconnected; }));
}

TEST_F(ChatConnectionTest, PostsStillWaitingGoToNoOtherServer)
{
    const NumberedLines text(WINDOW_POSTS + 2);
    ASSERT_NO_FATAL_FAILURE(logIn());
    const std::string login = peer.Received();
    connection.sendChatText(text.text);
    ASSERT_TRUE(peer.WaitReceived(login + text.lines(1, WINDOW_POSTS)));
    ASSERT_NO_FATAL_FAILURE(loseAndHaveTheReturnRefused(peer, connection));

    LoopbackPeer other;
    connection.connectToServer(QStringLiteral("127.0.0.1"), quint16(other.Port()), QStringLiteral("guest1"),
                               textColour(Qt::red));
    ASSERT_TRUE(other.Accept());
    ASSERT_TRUE(other.WaitLineEnd());
    ASSERT_TRUE(other.Send("OK\r\nEND\r\n"));
    ASSERT_TRUE(waitFor([this] { return connection.state() == State::LoggedIn; }));
    const std::string otherLogin = "LGIN 255000000 guest1\r\n" + LOGIN_QUESTIONS;
    QTest::qWait(WINDOW_MS + 200);
    EXPECT_EQ(otherLogin, other.Received());
}

// A post cut for a short name, still waiting when the user logs in again with a longer one, is
// cut again so that the server keeps it whole.
TEST_F(ChatConnectionTest, PostsStillWaitingAreCutForTheNameOfTheNewLogin)
{
    ASSERT_NO_FATAL_FAILURE(logIn(QStringLiteral("a")));  // 241 bytes of text a post
    const std::string login = peer.Received();
    QString text;
    for (int i = 0; i < WINDOW_POSTS; ++i)
        text += QStringLiteral("short\n");
    connection.sendChatText(text + QString(241, QLatin1Char('x')));
    ASSERT_TRUE(waitFor([&] { return peer.Received().size() == login.size() + WINDOW_POSTS * 12; }));
    ASSERT_NO_FATAL_FAILURE(loseAndHaveTheReturnRefused(peer, connection));

    ASSERT_NO_FATAL_FAILURE(logIn(QString(30, QLatin1Char('n'))));  // 212 bytes a post
    EXPECT_TRUE(peer.WaitReceived("LGIN 255000000 " + std::string(30, 'n') + "\r\n" + LOGIN_QUESTIONS + "SEND " + std::string(212, 'x') + "\r\nSEND " +
                                      std::string(29, 'x') + "\r\n",
                                  WINDOW_MS + LoopbackPeer::WAIT_MS));
}

}  // namespace
