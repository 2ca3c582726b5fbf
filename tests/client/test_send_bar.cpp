// The send bar against a connected chat view: Enter and "送信" send the field's text as one line.
#include "chat_engine_fixture.h"

#include <QPushButton>

namespace {

// Puts text into the main window's message field, sends it by key or button, and compares the
// bytes that reach the loopback peer. The tests log in first and note how much the peer has
// already received, so that only the new line is judged. Field looks the widget up at each call
// and needs the main window to exist.
struct SendBarTest : ChatEngineTest {
    QLineEdit* Field() const
    {
        return qobject_cast<QLineEdit*>(theApp.m_pMainWnd->GetDlgItem(IDC_MESSAGE)->GetSafeHwnd());
    }
};

}  // namespace

TEST_F(SendBarTest, EnterSendsTheFieldAsOneLineCutAt255Bytes)
{
    struct Case {
        QString typed;
        std::string line;
    };
    const std::string a300(300, 'a');
    // 128 double-byte characters are 256 bytes: the one that would be cut in half stays out.
    const QString hiragana128(128, QChar(u'あ'));
    // 127 double-byte characters make 254 bytes, one under the limit, because half a character is
    // not sent. An empty field sends RELD instead of a SEND without text.
    const Case cases[] = {
        {QString::fromStdString(a300), "SEND " + std::string(255, 'a') + "\r\n"},
        {hiragana128, "SEND " + AfxFromUnicode(hiragana128.left(127)).Bytes() + "\r\n"},
        {Q(u"こんにちは 表示"), "SEND " + Cp932(u"こんにちは 表示") + "\r\n"},
        {QString(), "RELD\r\n"},
    };
    LogIn();
    for (const Case& c : cases) {
        const size_t before = peer.Received().size();
        Field()->setText(c.typed);
        QTest::keyClick(Field(), Qt::Key_Return);
        EXPECT_EQ(QString(), Field()->text());
        EXPECT_TRUE(QTest::qWaitFor([&] { return peer.Received().size() >= before + c.line.size(); },
                                    LoopbackPeer::WAIT_MS));
        EXPECT_EQ(c.line, peer.Received().substr(before));
    }
}

TEST_F(SendBarTest, SendButtonActsLikeEnter)
{
    LogIn();
    const size_t before = peer.Received().size();
    Field()->setText(QStringLiteral("hi"));
    auto* button = qobject_cast<QPushButton*>(theApp.m_pMainWnd->GetDlgItem(IDC_SEND)->GetSafeHwnd());
    QTest::mouseClick(button, Qt::LeftButton);
    // The peer's whole input is compared, so the expected text is what had arrived before the
    // click plus the new line.
    EXPECT_TRUE(peer.WaitReceived(peer.Received().substr(0, before) + "SEND hi\r\n"));
    EXPECT_EQ(QString(), Field()->text());
}
