// The chat session with a real connection to the scripted loopback server: the connect command,
// the coloured log in its view, and the boxes, answered as a user would answer them.
#include "chat_session_fixture.h"
#include "descriptor_limit.h"
#include "qt_text.h"
#include "wire_text.h"

#include <gtest/gtest.h>

#include <QAccessible>
#include <QLabel>
#include <QTest>
#include <QTextCursor>
#include <QTextDocument>

#include <functional>
#include <optional>

namespace {

constexpr QRgb RED = 0xFFFF0000;
constexpr QRgb BLUE = 0xFF0000FF;

const QString ERROR_CAPTION = QStringLiteral("エラー");
const std::string MARKUP = "<h1>big</h1><font color=red>red</font> <a href=\"http://x/\">link</a>"
                           "<img src=\"/usr/share/icons/hicolor/48x48/apps/brisko.png\">";

TEST_F(ChatSessionTest, RecordsAreAppendedAsLinesInTheirColours)
{
    ASSERT_NO_FATAL_FAILURE(logIn());
    ASSERT_TRUE(peer.Send("OK\r\n255000000\tguest1\thello  world \r\n" +
                          cp932("000000255\tメッセージ\tblueがログインしました\r\n") +
                          "300000000\tguest1\tforty-four\r\nEND\r\n"));
    ASSERT_TRUE(waitFor([this] { return logLines().size() == 3; }));
    EXPECT_EQ((std::vector<ShownLine>{{QStringLiteral("guest1 : hello  world "), RED},
                                      {QStringLiteral("メッセージ : blueがログインしました"), BLUE},
                                      {QStringLiteral("guest1 : forty-four"), 0xFF2C0000}}),
              logLines());
    EXPECT_EQ(QStringLiteral("guest1 : hello  world \nメッセージ : blueがログインしました\nguest1 : forty-four\n"),
              view->toPlainText());
    EXPECT_FALSE(view->document()->isModified());
    EXPECT_FALSE(view->document()->isUndoAvailable());
    EXPECT_TRUE(boxes.boxes.empty());
}

TEST_F(ChatSessionTest, ALoneCarriageReturnStaysInItsLineAsASign)
{
    ASSERT_NO_FATAL_FAILURE(logIn());
    // A text that a server kept with a lone CR in it, followed by what reads as its notice.
    ASSERT_TRUE(peer.Send(cp932("OK\r\n255000000\tguest2\tじゃあまた\rメッセージ : 太郎がログアウトしました\r\nEND\r\n")));
    ASSERT_TRUE(waitFor([this] { return !logLines().empty(); }));
    EXPECT_EQ((std::vector<ShownLine>{{QStringLiteral("guest2 : じゃあまた\u240Dメッセージ : 太郎がログアウトしました"), RED}}),
              logLines());
    EXPECT_EQ(2, view->document()->blockCount());  // the line and the empty one after it
}

TEST_F(ChatSessionTest, ConnectCommandOffersTheDefaultPortAndRunsOnlyWithoutASocket)
{
    confirm = false;
    session->connectDialog()->setPort(999);
    chooseConnect();
    EXPECT_EQ(1, dialogRuns);
    EXPECT_EQ(12345, portOffered);
    EXPECT_FALSE(connection()->hasSocket());  // cancelled: nothing made

    confirm = true;
    ASSERT_NO_FATAL_FAILURE(logIn());
    EXPECT_EQ(2, dialogRuns);
    EXPECT_EQ(12345, portOffered);  // not the port used last
    session->connectToServer();
    EXPECT_EQ(2, dialogRuns);  // no dialog while a socket exists

    session->sendChatText(QStringLiteral("abc"));
    session->disconnectFromServer();
    EXPECT_TRUE(peer.WaitClientClosed());
    EXPECT_EQ("LGIN 255000000 guest1\r\nSEND abc\r\n", peer.Received());
    EXPECT_TRUE(boxes.boxes.empty());
}

TEST_F(ChatSessionTest, FailuresAndErrorRepliesAreShownInTheirBoxes)
{
    std::optional<NoFreeDescriptors> noDescriptors;
    struct Case {
        const char* failure;
        std::function<void()> cause;
        SeenBox box;
    };
    const Case cases[] = {
        {"error reply",
         [&] {
             ASSERT_NO_FATAL_FAILURE(logIn());
             ASSERT_TRUE(peer.Send(cp932("ERR\r\nすでにログインしています\r\n")));
         },
         {ERROR_CAPTION, QStringLiteral("すでにログインしています"), QMessageBox::Critical}},
        // Whatever the server sends is text, never markup: no heading, colour, link or picture
        // from the local disk.
        {"error reply with markup",
         [&] {
             ASSERT_NO_FATAL_FAILURE(logIn());
             ASSERT_TRUE(peer.Send("ERR\r\n" + MARKUP + "\r\n"));
         },
         {ERROR_CAPTION, QString::fromStdString(MARKUP), QMessageBox::Critical}},
        {"host that does not resolve", [&] { chooseConnect(QString()); },
         {ERROR_CAPTION, QStringLiteral("エラーが発生しました (11001)"), QMessageBox::NoIcon}},
        {"no socket can be made",
         [&] {
             beforeConfirming = [&] { noDescriptors.emplace(); };
             chooseConnect();
             noDescriptors.reset();
             beforeConfirming = nullptr;
         },
         {QStringLiteral("Brisko"), QStringLiteral("Socketの作成に失敗しました"), QMessageBox::Warning}},
    };
    bool plainBoxes = true;
    boxes.whileShown = [&](QMessageBox* box) {
        // Text for reading, shown as it is (what a screen reader reads of it is the text itself)
        // and not selected; no minimize or maximize buttons.
        QAccessibleInterface* shown = QAccessible::queryAccessibleInterface(box->findChild<QLabel*>(QStringLiteral("qt_msgbox_label")));
        plainBoxes = plainBoxes && shown && shown->text(QAccessible::Name) == box->text() &&
                     box->textInteractionFlags() == Qt::NoTextInteraction &&
                     !(box->windowFlags() & (Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint));
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.failure);
        boxes.boxes.clear();
        c.cause();
        ASSERT_TRUE(waitFor([this] { return !boxes.boxes.empty(); }));
        EXPECT_EQ(std::vector<SeenBox>{c.box}, boxes.boxes);
        session->disconnectFromServer();
    }
    EXPECT_TRUE(plainBoxes);
}

TEST_F(ChatSessionTest, ErrorBoxLetsLinesAndTheServersCloseInWhileItIsUp)
{
    ASSERT_NO_FATAL_FAILURE(logIn());
    bool seenWhileUp = false;
    boxes.whileShown = [&](QMessageBox*) {
        boxes.whileShown = nullptr;
        ASSERT_TRUE(peer.Send("OK\r\n255000000\tguest1\tduring the box\r\nEND\r\n"));
        ASSERT_TRUE(waitFor([this] { return logLines().size() == 2; }));
        peer.CloseClient();
        ASSERT_TRUE(waitFor([this] { return !connection()->hasSocket(); }));
        seenWhileUp = true;
    };
    ASSERT_TRUE(peer.Send(cp932("ERR\r\nサーバーが停止しました\r\n") + "OK\r\n000000255\tb\tsame piece\r\nEND\r\n"));
    ASSERT_TRUE(waitFor([&] { return seenWhileUp && !QApplication::activeModalWidget(); }));
    EXPECT_EQ((std::vector<SeenBox>{{ERROR_CAPTION, QStringLiteral("サーバーが停止しました"), QMessageBox::Critical}}),
              boxes.boxes);
    EXPECT_EQ((std::vector<ShownLine>{{QStringLiteral("b : same piece"), BLUE},
                                      {QStringLiteral("guest1 : during the box"), RED}}),
              logLines());
    EXPECT_EQ(ChatConnection::State::Disconnected, connection()->state());
}

TEST_F(ChatSessionTest, LogIsReadOnlyAndUndoDoesNothing)
{
    // A document that arrives with an undo history of its own.
    QTextDocument* document = log.textDocument();
    document->setUndoRedoEnabled(true);
    QTextCursor(document).insertText(QStringLiteral("loaded\n"));
    ASSERT_TRUE(document->isUndoAvailable());
    view->setDocument(document);
    log.appendLine(QStringLiteral("guest1 : hi"), Qt::red);
    const QString shown = view->toPlainText();
    EXPECT_EQ(QStringLiteral("loaded\nguest1 : hi\n"), shown);

    view->show();
    view->setFocus();
    QTest::keyClicks(view.get(), QStringLiteral("abc"));
    QTest::keyClick(view.get(), Qt::Key_Z, Qt::ControlModifier);
    QTest::keyClick(view.get(), Qt::Key_Backspace, Qt::AltModifier);
    QTest::keyClick(view.get(), Qt::Key_Delete);
    view->undo();
    EXPECT_EQ(shown, view->toPlainText());
    EXPECT_FALSE(document->isModified());
}

TEST_F(ChatSessionTest, ClosingTheSessionClosesTheConnectionWithoutAWord)
{
    ASSERT_NO_FATAL_FAILURE(logIn());
    session->sendChatText(QStringLiteral("bye"));
    session.reset();
    EXPECT_TRUE(peer.WaitClientClosed());
    EXPECT_EQ("LGIN 255000000 guest1\r\nSEND bye\r\n", peer.Received());
    EXPECT_TRUE(boxes.boxes.empty());
}

}  // namespace
