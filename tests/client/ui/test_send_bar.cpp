// The send bar: Enter and "送信" send the field's text as one line, cut at 255 code page 932 bytes
// without splitting a character; the edit keys act on the field while it has the focus; text put
// in by paste or an input method never carries a line break into the field.
#include "main_window_fixture.h"
#include "user_input.h"

#include <QClipboard>

namespace {

struct SendFieldTest : MainWindowTest {
    void SetUp() override
    {
        MainWindowTest::SetUp();
        field()->setFocus();
        ASSERT_TRUE(QTest::qWaitFor([&] { return field()->hasFocus(); }));
    }
};

}  // namespace

TEST_F(SendFieldTest, EnterAndTheSendButtonSendTheFieldCutAt255Bytes)
{
    LoopbackPeer peer;
    ASSERT_NO_FATAL_FAILURE(logIn(peer));
    // Offscreen no window manager gives the window back its activation after the connect dialog.
    window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
    // 128 double-byte characters are 256 bytes: the one that would be cut in half stays out.
    const QString hiragana128(128, QChar(u'あ'));
    const struct {
        QString typed;
        std::string line;
    } cases[] = {
        {QString(300, QLatin1Char('a')), "SEND " + std::string(255, 'a') + "\r\n"},
        {hiragana128, "SEND " + Cp932::fromUnicode(hiragana128.left(127)).toStdString() + "\r\n"},
        {QString(254, QLatin1Char('a')) + QStringLiteral("表"), "SEND " + std::string(254, 'a') + "\r\n"},
        {QStringLiteral("こんにちは 表示ソ"), "SEND " + cp932("こんにちは 表示ソ") + "\r\n"},
        {QStringLiteral("   "), "SEND    \r\n"},
        {QString(), "RELD\r\n"},
    };
    bool byButton = false;
    for (const auto& c : cases) {
        const std::string before = peer.Received();
        field()->setText(c.typed);
        if (byButton)
            QTest::mouseClick(sendButton(), Qt::LeftButton);
        else
            QTest::keyClick(field(), Qt::Key_Return);
        EXPECT_EQ(QString(), field()->text());
        EXPECT_TRUE(peer.WaitReceived(before + c.line)) << c.typed.left(20).toStdString() << " by button " << byButton;
        // What is typed next goes into the field, also after a click on the button.
        EXPECT_TRUE(field()->hasFocus()) << "by button " << byButton;
        byButton = !byButton;
    }
}

TEST_F(SendFieldTest, WithoutAConnectionSendingEmptiesTheField)
{
    for (bool byButton : {false, true}) {
        field()->setText(QStringLiteral("lost"));
        if (byButton)
            QTest::mouseClick(sendButton(), Qt::LeftButton);
        else
            QTest::keyClick(field(), Qt::Key_Return);
        EXPECT_EQ(QString(), field()->text());
        EXPECT_TRUE(logLines().empty());
    }
}

TEST_F(SendFieldTest, EditKeysActOnTheFieldNotOnTheLog)
{
    window->document()->appendLine(QStringLiteral("guest2 : a line in the log"), Qt::blue);
    field()->setText(QStringLiteral("hello"));
    QApplication::clipboard()->setText(QStringLiteral("x"));
    const struct {
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
        QString fieldAfter;
        QString clipboardAfter;
    } steps[] = {
        {Qt::Key_A, Qt::ControlModifier, QStringLiteral("hello"), QStringLiteral("x")},
        {Qt::Key_C, Qt::ControlModifier, QStringLiteral("hello"), QStringLiteral("hello")},
        {Qt::Key_X, Qt::ControlModifier, QString(), QStringLiteral("hello")},
        {Qt::Key_V, Qt::ControlModifier, QStringLiteral("hello"), QStringLiteral("hello")},
        {Qt::Key_Insert, Qt::ShiftModifier, QStringLiteral("hellohello"), QStringLiteral("hello")},
        {Qt::Key_Z, Qt::ControlModifier, QStringLiteral("hello"), QStringLiteral("hello")},
        {Qt::Key_Backspace, Qt::AltModifier, QString(), QStringLiteral("hello")},
        {Qt::Key_A, Qt::ControlModifier, QString(), QStringLiteral("hello")},
        {Qt::Key_V, Qt::ControlModifier, QStringLiteral("hello"), QStringLiteral("hello")},
        {Qt::Key_A, Qt::ControlModifier, QStringLiteral("hello"), QStringLiteral("hello")},
        {Qt::Key_Insert, Qt::ControlModifier, QStringLiteral("hello"), QStringLiteral("hello")},
        {Qt::Key_Delete, Qt::ShiftModifier, QString(), QStringLiteral("hello")},
    };
    for (const auto& step : steps) {
        press(step.key, step.modifiers);
        EXPECT_EQ(step.fieldAfter, field()->text()) << QKeySequence(step.key | step.modifiers).toString().toStdString();
        EXPECT_EQ(step.clipboardAfter, QApplication::clipboard()->text())
            << QKeySequence(step.key | step.modifiers).toString().toStdString();
    }
    EXPECT_FALSE(log()->textCursor().hasSelection());
    EXPECT_EQ(1u, logLines().size());
}

TEST_F(SendFieldTest, EditKeysInTheLogOnlySelectAndCopy)
{
    // A log read from a file: none of it can be undone, cut or pasted over.
    window->document()->appendLine(QStringLiteral("guest1 : one"), Qt::red);
    window->document()->appendLine(QStringLiteral("guest2 : two"), Qt::blue);
    const std::vector<ShownLine> lines = logLines();
    log()->setFocus();
    ASSERT_TRUE(QTest::qWaitFor([&] { return log()->hasFocus(); }));
    QApplication::clipboard()->setText(QStringLiteral("pasted"));

    for (int i = 0; i < 5; ++i) {
        press(Qt::Key_Z, Qt::ControlModifier);
        press(Qt::Key_Backspace, Qt::AltModifier);
    }
    press(Qt::Key_V, Qt::ControlModifier);
    press(Qt::Key_A, Qt::ControlModifier);
    press(Qt::Key_X, Qt::ControlModifier);
    EXPECT_EQ(lines, logLines());
    EXPECT_FALSE(window->document()->isModified());

    press(Qt::Key_C, Qt::ControlModifier);
    EXPECT_EQ(QStringLiteral("guest1 : one\nguest2 : two\n"), QApplication::clipboard()->text());
}

TEST_F(SendFieldTest, LogTextIsSelectedWithTheKeyboardAndCopied)
{
    window->document()->appendLine(QStringLiteral("guest1 : one"), Qt::red);
    window->document()->appendLine(QStringLiteral("guest2 : two"), Qt::blue);
    const std::vector<ShownLine> lines = logLines();
    log()->setFocus();
    ASSERT_TRUE(QTest::qWaitFor([&] { return log()->hasFocus(); }));

    press(Qt::Key_Home, Qt::ControlModifier);
    press(Qt::Key_End, Qt::ShiftModifier);
    EXPECT_EQ(QStringLiteral("guest1 : one"), log()->textCursor().selectedText());
    press(Qt::Key_Down, Qt::ShiftModifier);
    press(Qt::Key_Left, Qt::ShiftModifier | Qt::ControlModifier);
    EXPECT_EQ(QStringLiteral("guest1 : one\u2029guest2 : "), log()->textCursor().selectedText());
    press(Qt::Key_C, Qt::ControlModifier);
    EXPECT_EQ(QStringLiteral("guest1 : one\nguest2 : "), QApplication::clipboard()->text());

    // Still read-only: typing changes nothing.
    press(Qt::Key_X);
    press(Qt::Key_Delete);
    EXPECT_EQ(lines, logLines());
}

TEST_F(SendFieldTest, PastedTextIsCutAtItsFirstLineBreak)
{
    const struct {
        QString clipboard;
        QString fieldAfter;
    } cases[] = {
        {QStringLiteral("one\r\nSEND two\r\n"), QStringLiteral("abonec")},
        {QStringLiteral("one\ntwo"), QStringLiteral("abonec")},
        {QStringLiteral("one\rtwo"), QStringLiteral("abonec")},
        {QStringLiteral("\nLGIN"), QStringLiteral("abc")},
        {QStringLiteral("plain"), QStringLiteral("abplainc")},
    };
    for (const auto& c : cases) {
        field()->setText(QStringLiteral("abc"));
        field()->setCursorPosition(2);
        QApplication::clipboard()->setText(c.clipboard);
        press(Qt::Key_V, Qt::ControlModifier);
        EXPECT_EQ(c.fieldAfter, field()->text()) << c.clipboard.toStdString();
    }
}

TEST_F(SendFieldTest, InputMethodTextIsTypedUpToItsFirstLineBreakAndSent)
{
    LoopbackPeer peer;
    ASSERT_NO_FATAL_FAILURE(logIn(peer));
    commitFromInputMethod(field(), QStringLiteral("日本語で"));
    commitFromInputMethod(field(), QStringLiteral("ソ表\r\nSEND 乗っ取り"));
    EXPECT_EQ(QStringLiteral("日本語でソ表"), field()->text());

    const std::string before = peer.Received();
    QTest::keyClick(field(), Qt::Key_Return);
    EXPECT_TRUE(peer.WaitReceived(before + "SEND " + cp932("日本語でソ表") + "\r\n"));
}
