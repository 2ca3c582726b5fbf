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

TEST_F(ChatConnectionTest, PostsGoAWindowsWorthAtOnceAndTheRestWhenItHasPassed)
{
    ASSERT_NO_FATAL_FAILURE(logIn());
    const std::string login = peer.Received();
    const NumberedLines text(2 * WINDOW_POSTS + 1);
    QElapsedTimer clock;
    clock.start();
    connection.sendChatText(text.text);
    ASSERT_TRUE(peer.WaitReceived(login + text.lines(1, WINDOW_POSTS)));
    EXPECT_LT(clock.elapsed(), WINDOW_MS / 2);
    // Another text waits behind the first.
    connection.sendChatText(QStringLiteral("after"));
    ASSERT_TRUE(peer.WaitReceived(login + text.lines(1, 2 * WINDOW_POSTS),
                                  WINDOW_MS + LoopbackPeer::WAIT_MS));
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
        ASSERT_TRUE(peer.WaitReceived(login + text.lines(1, WINDOW_POSTS)));
        if (userDisconnects) {
            connection.disconnectFromServer();
        } else {
            peer.CloseClient();
            ASSERT_TRUE(waitFor([this] { return !connection.hasSocket(); }));
        }

        ASSERT_NO_FATAL_FAILURE(logIn());
        const std::string secondLogin = peer.Received();
        if (userDisconnects) {
            QTest::qWait(WINDOW_MS + 200);
            EXPECT_EQ(secondLogin, peer.Received());
        } else {
            EXPECT_TRUE(peer.WaitReceived(secondLogin + text.lines(WINDOW_POSTS + 1, WINDOW_POSTS + 2),
                                          WINDOW_MS + LoopbackPeer::WAIT_MS));
        }
        connection.disconnectFromServer();
    }
}

}  // namespace
