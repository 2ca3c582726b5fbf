// The no-response box of the chat session, with the connection built on a short timer
// (BRISKO_TEST_TIMING).
#include "chat_session_fixture.h"

#include <QTest>

namespace {

const int BOX_DEADLINE_MS = ChatConnection::NO_RESPONSE_MILLISECONDS + 8000;

TEST_F(ChatSessionTest, NoResponseBoxComesAfterTheDisconnection)
{
    bool socketDuringBox = true;
    boxes.whileShown = [&](QMessageBox*) { socketDuringBox = connection()->hasSocket(); };

    chooseConnect();
    ASSERT_TRUE(peer.Accept());
    ASSERT_TRUE(QTest::qWaitFor([&] { return !boxes.boxes.empty(); }, BOX_DEADLINE_MS));
    EXPECT_EQ((std::vector<SeenBox>{{QStringLiteral("エラー"),
                                     QStringLiteral("応答がありませんでした。サーバーかポート番号が間違っている可能性があります"),
                                     QMessageBox::Critical}}),
              boxes.boxes);
    EXPECT_FALSE(socketDuringBox);
    EXPECT_TRUE(peer.WaitClientClosed());
}

}  // namespace
