// The no-response time-out, with the engine built on a short timer (BRISKO_TEST_TIMING).
#include "chat_engine_fixture.h"

namespace {

const CString NO_RESPONSE_TEXT("応答がありませんでした。サーバーかポート番号が間違っている可能性があります");

// The scaled timer runs 2 s: long enough that a busy machine cannot make it fire early in the
// tests that expect no box yet.
constexpr int PAST_THE_TIMEOUT_MS = 3000;  // a fixed wait that outlasts the timer
constexpr int BOX_DEADLINE_MS = 10000;

void ExpectNoResponseBox(const std::vector<AfxMessageBoxCall>& boxes)
{
    ASSERT_EQ(1u, boxes.size());
    EXPECT_EQ(NO_RESPONSE_TEXT, boxes[0].text);
    EXPECT_EQ(CString("エラー"), boxes[0].caption);
    EXPECT_EQ(UINT(MB_ICONERROR), boxes[0].type);
}

TEST_F(ChatEngineTest, SilentServerIsDisconnectedAndReported)
{
    // The box comes after the disconnection, so its loop sees no socket any more.
    bool connectedDuringBox = true;
    onBox = [&](const AfxMessageBoxCall&) { connectedDuringBox = view->m_pSocket != nullptr; };
    ConnectAs("guest1", RGB(0, 0, 255));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !boxes.empty(); }, BOX_DEADLINE_MS));
    ExpectNoResponseBox(boxes);
    EXPECT_FALSE(connectedDuringBox);
    EXPECT_EQ(nullptr, view->m_pSocket);
    EXPECT_EQ(STATE_IDLE, view->m_nState);
    EXPECT_EQ(Q(u"未接続"), Pane());
    EXPECT_TRUE(peer.WaitClientClosed());
}

TEST_F(ChatEngineTest, AnswerBeforeTheTimeoutStopsIt)
{
    LogIn();
    QTest::qWait(PAST_THE_TIMEOUT_MS);
    EXPECT_TRUE(boxes.empty());
    EXPECT_EQ(Q(u"接続"), Pane());
}

TEST_F(ChatEngineTest, DisconnectWhileLoginIsPendingShowsNoBox)
{
    ConnectAs("guest1", RGB(255, 0, 0));
    ChooseDisconnect();
    EXPECT_EQ(STATE_IDLE, view->m_nState);
    QTest::qWait(PAST_THE_TIMEOUT_MS);
    EXPECT_TRUE(boxes.empty());
    EXPECT_EQ(Q(u"未接続"), Pane());
}

TEST_F(ChatEngineTest, ServerClosingAtOnceShowsNotConnectedThenTheBoxAfterTheTimeout)
{
    ConnectAs("guest1", RGB(255, 0, 0));
    peer.CloseClient();
    ASSERT_TRUE(QTest::qWaitFor([&] { return Pane() == Q(u"未接続"); }, LoopbackPeer::WAIT_MS));
    EXPECT_TRUE(boxes.empty()) << "the box waits for the timer";
    EXPECT_EQ(STATE_LOGIN_SENT, view->m_nState);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !boxes.empty(); }, BOX_DEADLINE_MS));
    ExpectNoResponseBox(boxes);
    EXPECT_EQ(STATE_IDLE, view->m_nState);
}

}  // namespace
