// The send bar: Enter and "送信" send the field's whole text, in as many posts as the server's
// records need, cut at character boundaries; text that cannot go (not logged in, or the user
// chose not to send it) stays in the field; a paste of several lines goes out line by line; the
// characters that code page 932 cannot carry are named first; the edit keys act on the field
// while it has the focus, and what is typed in the log lands in the field.
#include "main_window_fixture.h"
#include "user_input.h"

#include <QClipboard>
#include <QDockWidget>
#include <QFontMetrics>

namespace {

// Records every message box that comes up and presses its button with this text.
class ButtonPress {
public:
    explicit ButtonPress(const char* button) : m_button(QString::fromUtf8(button)) {}

    std::vector<SeenBox> boxes;

private:
    QString m_button;
    ModalAnswer<QMessageBox> m_answer{[this](QMessageBox* box) {
        boxes.push_back(SeenBox::of(*box));
        for (QAbstractButton* button : box->buttons()) {
            if (button->text() == m_button)
                button->click();
        }
    }};
};

struct SendFieldTest : MainWindowTest {
    void SetUp() override
    {
        MainWindowTest::SetUp();
        field()->setFocus();
        ASSERT_TRUE(QTest::qWaitFor([&] { return field()->hasFocus(); }));
    }
};

}  // namespace

TEST_F(SendFieldTest, EnterAndTheSendButtonSendTheWholeFieldAcrossPosts)
{
    LoopbackPeer peer;
    ASSERT_NO_FATAL_FAILURE(logIn(peer));
    // Offscreen no window manager gives the window back its activation after the connect dialog.
    window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
    // A record holds 255 bytes: for guest1, 236 of them are text. 128 double-byte characters are
    // 256 bytes: the 119th would be cut in half and starts the next post. Eight posts in all, as
    // many as go at once.
    const QString hiragana128(128, QChar(u'あ'));
    const struct {
        QString typed;
        std::string lines;
    } cases[] = {
        {QString(300, QLatin1Char('a')), "SEND " + std::string(236, 'a') + "\r\nSEND " + std::string(64, 'a') + "\r\n"},
        {hiragana128, "SEND " + Cp932::fromUnicode(hiragana128.left(118)).toStdString() + "\r\nSEND " +
                          Cp932::fromUnicode(hiragana128.mid(118)).toStdString() + "\r\n"},
        {QString(235, QLatin1Char('a')) + QStringLiteral("表"),
         "SEND " + std::string(235, 'a') + "\r\nSEND " + cp932("表") + "\r\n"},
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
        EXPECT_TRUE(peer.WaitReceived(before + c.lines)) << c.typed.left(20).toStdString() << " by button " << byButton;
        // What is typed next goes into the field, also after a click on the button.
        EXPECT_TRUE(field()->hasFocus()) << "by button " << byButton;
        byButton = !byButton;
    }
}

TEST_F(SendFieldTest, TextThatCannotBeSentStaysInTheField)
{
    const auto sendTyped = [&](const QString& text, bool byButton) {
        field()->setFocus();
        field()->setText(QString());
        typeText(field(), text);
        if (byButton)
            QTest::mouseClick(sendButton(), Qt::LeftButton);
        else
            QTest::keyClick(field(), Qt::Key_Return);
    };
    BoxRecorder boxes;
    for (bool byButton : {false, true}) {
        // A server of its own each time: an attempt to connect again that came before the
        // disconnect below finds none.
        LoopbackPeer peer;
        // Never connected, and connected with the login not yet answered.
        sendTyped(QStringLiteral("まだ"), byButton);
        EXPECT_EQ(QStringLiteral("まだ"), field()->text());
        ASSERT_NO_FATAL_FAILURE(connectTo(peer, QStringLiteral("guest1")));
        ASSERT_TRUE(peer.Accept());
        ASSERT_TRUE(peer.WaitLineEnd());
        sendTyped(QStringLiteral("早すぎ"), byButton);
        EXPECT_EQ(QStringLiteral("早すぎ"), field()->text());
        // Logged in and out again: what is typed after the loss stays too.
        ASSERT_TRUE(peer.Send("OK\r\nEND\r\n"));
        ASSERT_TRUE(waitFor([&] { return connectionPane() == QStringLiteral("接続"); }));
        peer.CloseClient();
        ASSERT_TRUE(waitFor([&] { return connectionPane() == QStringLiteral("再接続中..."); }));
        sendTyped(QStringLiteral("切れた後"), byButton);
        EXPECT_EQ(QStringLiteral("切れた後"), field()->text());
        EXPECT_EQ("LGIN 000000000 guest1\r\n", peer.Received());
        // The attempts to connect again end with the disconnect command.
        window->session()->disconnectFromServer();
        ASSERT_TRUE(waitFor([&] { return connectionPane() == QStringLiteral("未接続"); }));
    }
    EXPECT_TRUE(boxes.boxes.empty());
    // Nothing typed reached the log: it holds only the two losses.
    const auto lines = logLines();
    ASSERT_EQ(2u, lines.size());
    for (const auto& line : lines)
        EXPECT_TRUE(line.text.contains(QStringLiteral("サーバーとの接続が切れました"))) << line.text.toStdString();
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

// Each line a post of its own, with the field's text around the paste; the field is emptied. A
// paste without a line break only goes into the field.
TEST_F(SendFieldTest, PastedLinesGoOutLineByLine)
{
    LoopbackPeer peer;
    ASSERT_NO_FATAL_FAILURE(logIn(peer));
    const struct {
        QString clipboard;
        std::string lines;
        QString fieldAfter;
    } cases[] = {
        {QStringLiteral("one\ntwo\nthree"), "SEND abone\r\nSEND two\r\nSEND threec\r\n", QString()},
        // Any line end; empty lines carry nothing; what reads as a command is text.
        {QStringLiteral("\r\nSEND two\r\rLGIN\r\n"), "SEND ab\r\nSEND SEND two\r\nSEND LGIN\r\nSEND c\r\n",
         QString()},
        {QStringLiteral("plain"), "", QStringLiteral("abplainc")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.clipboard.toStdString());
        const std::string before = peer.Received();
        field()->setText(QStringLiteral("abc"));
        field()->setCursorPosition(2);
        QApplication::clipboard()->setText(c.clipboard);
        press(Qt::Key_V, Qt::ControlModifier);
        EXPECT_EQ(c.fieldAfter, field()->text());
        EXPECT_TRUE(peer.WaitReceived(before + c.lines));
    }
}

TEST_F(SendFieldTest, APasteOfManyLinesIsSentOnlyWhenTheUserSaysSo)
{
    LoopbackPeer peer;
    ASSERT_NO_FATAL_FAILURE(logIn(peer));
    QString pasted;
    std::string lines;
    // Six lines, and the field's text makes a seventh: more than the five that go unasked.
    for (int i = 1; i <= 6; ++i) {
        pasted += QStringLiteral("行 %1\n").arg(i);
        lines += "SEND " + cp932("行 ") + std::to_string(i) + "\r\n";
    }
    QApplication::clipboard()->setText(pasted);
    const std::string before = peer.Received();
    for (const char* answer : {"送信しない", "送信する"}) {
        SCOPED_TRACE(answer);
        ButtonPress answering(answer);
        const std::vector<SeenBox>& boxes = answering.boxes;
        field()->setText(QStringLiteral("typed"));
        field()->setCursorPosition(0);
        press(Qt::Key_V, Qt::ControlModifier);
        ASSERT_EQ(1u, boxes.size());
        EXPECT_EQ((SeenBox{QStringLiteral("Brisko"), QStringLiteral("7 行を送信しますか?"), QMessageBox::Question}), boxes[0]);
        if (std::string(answer) == "送信しない") {
            EXPECT_EQ(QStringLiteral("typed"), field()->text());
            QTest::qWait(100);
            EXPECT_EQ(before, peer.Received());
        } else {
            EXPECT_EQ(QString(), field()->text());
            EXPECT_TRUE(peer.WaitReceived(before + lines + "SEND typed\r\n"));
        }
    }
}

TEST_F(SendFieldTest, APasteOfLinesWithoutALoginIsRefusedWithABox)
{
    BoxRecorder boxes;
    field()->setText(QStringLiteral("abc"));
    QApplication::clipboard()->setText(QStringLiteral("one\ntwo"));
    press(Qt::Key_V, Qt::ControlModifier);
    EXPECT_EQ(QStringLiteral("abc"), field()->text());
    ASSERT_EQ(1u, boxes.boxes.size());
    EXPECT_EQ(QStringLiteral("Brisko"), boxes.boxes[0].caption);
    EXPECT_TRUE(boxes.boxes[0].text.startsWith(QStringLiteral("ログインしていないので送信できません。")));
}

TEST_F(SendFieldTest, InputMethodTextWithLinesGoesOutLineByLine)
{
    LoopbackPeer peer;
    ASSERT_NO_FATAL_FAILURE(logIn(peer));
    commitFromInputMethod(field(), QStringLiteral("日本語で"));
    EXPECT_EQ(QStringLiteral("日本語で"), field()->text());
    const std::string before = peer.Received();
    commitFromInputMethod(field(), QStringLiteral("ソ表\r\nSEND 乗っ取り"));
    EXPECT_EQ(QString(), field()->text());
    EXPECT_TRUE(peer.WaitReceived(before + "SEND " + cp932("日本語でソ表") + "\r\nSEND " + cp932("SEND 乗っ取り") + "\r\n"));
}

// Named in a box before anything goes: the user edits, or sends them as '?'.
TEST_F(SendFieldTest, CharactersThatCannotBeSentAreNamedFirst)
{
    LoopbackPeer peer;
    ASSERT_NO_FATAL_FAILURE(logIn(peer));
    const std::string before = peer.Received();
    const QString typed = QStringLiteral("café naïve 😀 © ですé");
    for (const char* answer : {"送信しない", "「?」にして送信"}) {
        SCOPED_TRACE(answer);
        ButtonPress answering(answer);
        const std::vector<SeenBox>& boxes = answering.boxes;
        field()->setText(QString());
        typeText(field(), typed);
        QTest::keyClick(field(), Qt::Key_Return);
        ASSERT_EQ(1u, boxes.size());
        EXPECT_EQ((SeenBox{QStringLiteral("Brisko"),
                           QStringLiteral("次の文字は送れません (このチャットの文字コード、シフト JIS にない文字です)。"
                                          "送ると「?」に変わります。\n\n"
                                          "「é」 U+00E9\n「ï」 U+00EF\n「😀」 U+1F600\n「©」 U+00A9"),
                           QMessageBox::Warning}),
                  boxes[0]);
        if (std::string(answer) == "送信しない") {
            EXPECT_EQ(typed, field()->text());
            QTest::qWait(100);
            EXPECT_EQ(before, peer.Received());
        } else {
            EXPECT_EQ(QString(), field()->text());
            EXPECT_TRUE(peer.WaitReceived(before + "SEND caf? na?ve ? ? " + cp932("です") + "?\r\n"));
        }
    }
}

// Printable keys typed while the log has the focus go to the field, which takes it; the log keeps
// its selection keys and Ctrl+C.
TEST_F(SendFieldTest, TypingInTheLogLandsInTheField)
{
    window->document()->appendLine(QStringLiteral("guest2 : 読むだけ"), Qt::blue);
    const std::vector<ShownLine> lines = logLines();
    const auto typeWhereTheFocusIs = [](const QString& text) {
        for (const QChar c : text)
            typeText(QApplication::focusWidget(), QString(c));
    };
    field()->setText(QStringLiteral("ab"));
    for (bool floating : {false, true}) {
        SCOPED_TRACE(floating ? "floating send bar" : "docked send bar");
        sendBar()->setFloating(floating);
        log()->activateWindow();
        log()->setFocus();
        ASSERT_TRUE(waitFor([&] { return log()->hasFocus(); }));
        // Selecting and copying stay with the log.
        press(Qt::Key_Home, Qt::ControlModifier);
        press(Qt::Key_End, Qt::ShiftModifier);
        press(Qt::Key_C, Qt::ControlModifier);
        EXPECT_EQ(QStringLiteral("guest2 : 読むだけ"), QApplication::clipboard()->text());
        EXPECT_TRUE(log()->hasFocus());

        typeWhereTheFocusIs(QStringLiteral("x日本"));
        EXPECT_TRUE(waitFor([&] { return field()->hasFocus(); }));
        field()->end(false);
    }
    EXPECT_EQ(QStringLiteral("abx日本x日本"), field()->text());
    EXPECT_EQ(lines, logLines());
}

// The prompt shows the name as the server keeps it: its first 30 bytes at a character boundary,
// up to the first white space; a name too long for the label shows its start.
TEST_F(SendFieldTest, PromptShowsTheNameAsTheServerKeepsIt)
{
    const struct {
        const char* handle;
        const char* kept;
    } cases[] = {
        {"guest1", "guest1"},
        {"bob smith", "bob"},
        {"ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789", "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123"},
        {"a山田太郎山田太郎山田太郎山田太郎", "a山田太郎山田太郎山田太郎山田"},
    };
    QLabel* label = window->findChild<QLabel*>(QStringLiteral("prompt"));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.handle);
        LoopbackPeer peer;
        ASSERT_NO_FATAL_FAILURE(logIn(peer, QString::fromUtf8(c.handle)));
        const QString kept = QString::fromUtf8(c.kept);
        const QString shown = prompt();
        EXPECT_EQ(kept, label->toolTip());
        ASSERT_TRUE(shown.endsWith(QStringLiteral(" >")));
        const QString name = shown.chopped(2);
        if (name != kept) {
            // The start of the kept name, never the end of the given one.
            ASSERT_TRUE(name.endsWith(QChar(0x2026)));
            EXPECT_TRUE(kept.startsWith(name.chopped(1)));
            EXPECT_GE(name.size(), 4);
        }
        EXPECT_LE(QFontMetrics(label->font()).horizontalAdvance(shown), label->contentsRect().width());
        ASSERT_NO_FATAL_FAILURE(choose(QStringLiteral("切断する(&D)")));
        EXPECT_EQ(QString(), prompt());
    }
}
