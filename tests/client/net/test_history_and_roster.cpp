// The questions a connection asks after each login: what was said before (HIST) and who is logged
// in (MEMB), against a scripted server that answers as chatd 1.0.1 does, or refuses them as an
// older chatd does.
#include "chat_connection_fixture.h"

namespace {

constexpr QRgb RED = 0xFFFF0000;
constexpr QRgb BLUE = 0xFF0000FF;

const std::string BAD_COMMAND = cp932("ERR\r\nコマンドが正しくありません\r\n");
const std::string BUSY = cp932("ERR\r\nビジー状態のため要求は受け付けられませんでした\r\n");

std::string notice(const char* utf8)
{
    return "OK\r\n" + cp932((std::string("000000255\tメッセージ\t") + utf8 + "\r\n").c_str()) + "END\r\n";
}

TEST_F(ChatConnectionTest, HistoryAndRosterAreAskedAtTheLoginAndTheRosterAgainAfterEachNotice)
{
    ASSERT_NO_FATAL_FAILURE(logIn());
    EXPECT_EQ("LGIN 255000000 guest1\r\n" + LOGIN_QUESTIONS, peer.Received());
    ASSERT_TRUE(peer.Send("HIST\r\n000000255\tb\tearlier\r\n" + cp932("255000000\tメッセージ\tguest1がログインしました\r\n") +
                          "END\r\nMEMB\r\n000000255\tb\r\n255000000\tguest1\r\nEND\r\n"));
    ASSERT_TRUE(waitFor([this] { return rosters.size() == 1; }));
    EXPECT_EQ((std::vector<std::vector<ShownLine>>{{{QStringLiteral("b : earlier"), BLUE},
                                                    {QStringLiteral("メッセージ : guest1がログインしました"), RED}}}),
              histories);
    EXPECT_EQ((std::vector<std::vector<QString>>{{QStringLiteral("b"), QStringLiteral("guest1")}}), rosters);
    EXPECT_TRUE(records.empty());  // history is not live

    // A login notice: the roster is asked again. A second notice while that is unanswered asks
    // nothing more, since the answer is written after it; a record of a user asks nothing.
    const std::string afterLogin = peer.Received();
    ASSERT_TRUE(peer.Send(notice("cがログインしました")));
    ASSERT_TRUE(peer.WaitReceived(afterLogin + "MEMB\r\n"));
    ASSERT_TRUE(peer.Send(notice("bがログアウトしました") + "OK\r\n000000255\tc\thi\r\nEND\r\n"));
    ASSERT_TRUE(waitFor([this] { return records.size() == 3; }));
    ASSERT_TRUE(peer.Send("MEMB\r\n255000000\tguest1\r\n000255000\tc\r\nEND\r\n"));
    ASSERT_TRUE(waitFor([this] { return rosters.size() == 2; }));
    EXPECT_EQ((std::vector<QString>{QStringLiteral("guest1"), QStringLiteral("c")}), rosters.back());
    ASSERT_TRUE(peer.Send(notice("cはタイムアウトのためログアウトされました")));
    ASSERT_TRUE(peer.WaitReceived(afterLogin + "MEMB\r\nMEMB\r\n"));
    QTest::qWait(100);
    EXPECT_EQ(afterLogin + "MEMB\r\nMEMB\r\n", peer.Received());
    EXPECT_TRUE(errorReplies.empty());
    EXPECT_EQ(0, rosterRefusals);
}

TEST_F(ChatConnectionTest, OlderServerThatRefusesTheQuestionsIsNoErrorAndIsAskedNoMore)
{
    ASSERT_NO_FATAL_FAILURE(logIn());
    // One bad-command reply for each question, in the order they were sent.
    ASSERT_TRUE(peer.Send(BAD_COMMAND + BAD_COMMAND + notice("bがログインしました")));
    ASSERT_TRUE(waitFor([this] { return records.size() == 1; }));
    EXPECT_EQ(1, rosterRefusals);
    EXPECT_TRUE(histories.empty());
    EXPECT_TRUE(rosters.empty());
    EXPECT_TRUE(errorReplies.empty());
    QTest::qWait(100);
    EXPECT_EQ("LGIN 255000000 guest1\r\n" + LOGIN_QUESTIONS, peer.Received());  // no roster question after the notice

    // With no question outstanding, the bad-command reply is an error as ever.
    ASSERT_TRUE(peer.Send(BAD_COMMAND));
    ASSERT_TRUE(waitFor([this] { return errorReplies.size() == 1; }));
    EXPECT_EQ(QStringLiteral("コマンドが正しくありません"), errorReplies[0]);

    // Asked again at the next login: the server may have been brought up to date meanwhile.
    connection.disconnectFromServer();
    ASSERT_NO_FATAL_FAILURE(logIn());
    ASSERT_TRUE(peer.Send("HIST\r\nEND\r\nMEMB\r\n255000000\tguest1\r\nEND\r\n"));
    ASSERT_TRUE(waitFor([this] { return rosters.size() == 1; }));
    EXPECT_EQ(1, rosterRefusals);
}

// The busy reply of the history question cannot be told from that of a delivery on the tick: it
// is told as every error reply is, and the question is asked again. The server gives the history
// once a connection and an empty one after it, so the history comes once whichever was busy.
TEST_F(ChatConnectionTest, BusyReplyWhileTheHistoryIsAwaitedAsksForItAgain)
{
    ASSERT_NO_FATAL_FAILURE(logIn());
    const std::string login = peer.Received();
    ASSERT_TRUE(peer.Send(BUSY));
    ASSERT_TRUE(peer.WaitReceived(login + "HIST\r\n"));
    EXPECT_EQ(std::vector<QString>{QStringLiteral("ビジー状態のため要求は受け付けられませんでした")}, errorReplies);
    ASSERT_TRUE(peer.Send("MEMB\r\n255000000\tguest1\r\nEND\r\nHIST\r\n000000255\tb\tearlier\r\nEND\r\nHIST\r\nEND\r\n"));
    ASSERT_TRUE(waitFor([this] { return !histories.empty() && !rosters.empty(); }));
    QTest::qWait(100);
    EXPECT_EQ((std::vector<std::vector<ShownLine>>{{{QStringLiteral("b : earlier"), BLUE}}}), histories);

    // Once the history has come, a busy reply asks nothing more; nor beyond HISTORY_QUESTIONS.
    ASSERT_TRUE(peer.Send(BUSY));
    ASSERT_TRUE(waitFor([this] { return errorReplies.size() == 2; }));
    connection.disconnectFromServer();
    ASSERT_NO_FATAL_FAILURE(logIn());
    for (int i = 0; i < ChatConnection::HISTORY_QUESTIONS + 2; ++i)
        ASSERT_TRUE(peer.Send(BUSY));
    ASSERT_TRUE(waitFor([this] { return errorReplies.size() == 2 + ChatConnection::HISTORY_QUESTIONS + 2; }));
    QTest::qWait(100);
    std::string questions = "LGIN 255000000 guest1\r\n" + LOGIN_QUESTIONS;
    for (int i = 1; i < ChatConnection::HISTORY_QUESTIONS; ++i)
        questions += "HIST\r\n";
    EXPECT_EQ(questions, peer.Received());
}

// A connection made again after a loss: its history brings the board's last lines, of which those
// shown before the loss are not given again.
TEST_F(ChatConnectionTest, HistoryAfterALossGivesOnlyWhatWasNotShownBefore)
{
    ASSERT_NO_FATAL_FAILURE(logIn());
    const std::string ownLogin = cp932("255000000\tメッセージ\tguest1がログインしました\r\n");
    ASSERT_TRUE(peer.Send("HIST\r\n" + ownLogin + "END\r\nOK\r\n000000255\tb\tlive\r\nEND\r\n"));
    ASSERT_TRUE(waitFor([this] { return records.size() == 1; }));
    peer.CloseClient();
    ASSERT_TRUE(peer.Accept());
    ASSERT_TRUE(peer.WaitReceived("LGIN 255000000 guest1\r\n"));
    ASSERT_TRUE(peer.Send("OK\r\nEND\r\n"));
    ASSERT_TRUE(peer.WaitReceived("LGIN 255000000 guest1\r\n" + LOGIN_QUESTIONS));
    ASSERT_TRUE(peer.Send("HIST\r\n" + ownLogin + "000000255\tb\tlive\r\n000000255\tb\tduring the gap\r\n" +
                          cp932("255000000\tメッセージ\tguest1はタイムアウトのためログアウトされました\r\n") + ownLogin +
                          "END\r\n"));
    ASSERT_TRUE(waitFor([this] { return histories.size() == 2; }));
    EXPECT_EQ((std::vector<ShownLine>{{QStringLiteral("b : during the gap"), BLUE},
                                      {QStringLiteral("メッセージ : guest1はタイムアウトのためログアウトされました"), RED},
                                      {QStringLiteral("メッセージ : guest1がログインしました"), RED}}),
              histories[1]);
}

}  // namespace
