// The chat session with a real connection to the scripted loopback server: the connect command,
// the coloured log in its view, and the boxes, answered as a user would answer them.
#include "chat_session_fixture.h"
#include "cp932codec.h"
#include "descriptor_limit.h"
#include "qt_text.h"
#include "wire_text.h"

#include <gtest/gtest.h>

#include <QAccessible>
#include <QLabel>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>
#include <QTextBlock>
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

TEST_F(ChatSessionTest, ConnectCommandOffersThePortLastUsedAndRunsOnlyWhileDisconnected)
{
    confirm = false;
    chooseConnect();
    EXPECT_EQ(1, dialogRuns);
    EXPECT_EQ(12345, portOffered);  // the default at first
    EXPECT_FALSE(connection()->hasSocket());  // cancelled: nothing made

    confirm = true;
    ASSERT_NO_FATAL_FAILURE(logIn());
    EXPECT_EQ(2, dialogRuns);
    session->connectToServer();
    EXPECT_EQ(2, dialogRuns);  // no dialog while a socket exists

    session->sendChatText(QStringLiteral("abc"));
    session->disconnectFromServer();
    EXPECT_TRUE(peer.WaitClientClosed());
    EXPECT_EQ("LGIN 255000000 guest1\r\n" + LOGIN_QUESTIONS + "SEND abc\r\n", peer.Received());

    // The port is remembered with the host.
    confirm = false;
    chooseConnect();
    EXPECT_EQ(3, dialogRuns);
    EXPECT_EQ(peer.Port(), portOffered);
    EXPECT_TRUE(boxes.boxes.empty());
}

TEST_F(ChatSessionTest, FailuresAndErrorRepliesAreShownInTheirBoxes)
{
    std::optional<NoFreeDescriptors> noDescriptors;
    const int refusingPort = LoopbackPeer().Port();  // that of a peer that has gone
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
        // At once, not after the no-response time, and with the host and port.
        {"refused connection",
         [&] {
             beforeConfirming = [&] { session->connectDialog()->setPort(refusingPort); };
             chooseConnect();
             beforeConfirming = nullptr;
         },
         {ERROR_CAPTION,
          QStringLiteral("127.0.0.1 のポート %1 に接続できませんでした。そのポートで待ち受けているサーバーがありません。"
                         "サーバーが動いているか、ホスト名とポート番号が正しいかを確かめてください。")
              .arg(refusingPort),
          QMessageBox::Critical}},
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
    // The server's close is a loss: the log says so, and the session makes the connection again.
    const std::vector<ShownLine> lines = logLines();
    ASSERT_EQ(3u, lines.size());
    EXPECT_EQ((ShownLine{QStringLiteral("b : same piece"), BLUE}), lines[0]);
    EXPECT_EQ((ShownLine{QStringLiteral("guest1 : during the box"), RED}), lines[1]);
    EXPECT_TRUE(isEventLine(lines[2].text, QStringLiteral("サーバーとの接続が切れました。再接続します"))) << lines[2].text.toStdString();
    EXPECT_EQ(ChatConnection::State::Reconnecting, connection()->state());
    session->disconnectFromServer();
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
    EXPECT_EQ("LGIN 255000000 guest1\r\n" + LOGIN_QUESTIONS + "SEND bye\r\n", peer.Received());
    EXPECT_TRUE(boxes.boxes.empty());
}

TEST_F(ChatSessionTest, LossAndReturnAreLinesOfTheSessionsOwnThatNoRecordCanLookLike)
{
    ASSERT_NO_FATAL_FAILURE(logIn());
    ASSERT_TRUE(peer.Send("OK\r\n128128128\tguest1\tgrey like the session\r\nEND\r\n"));
    ASSERT_TRUE(waitFor([this] { return logLines().size() == 1; }));
    peer.CloseClient();
    ASSERT_TRUE(waitFor([this] { return logLines().size() == 2; }));
    ASSERT_TRUE(peer.Accept());
    ASSERT_TRUE(peer.WaitReceived("LGIN 255000000 guest1\r\n"));
    ASSERT_TRUE(peer.Send("OK\r\n000000255\tb\tafter the return\r\nEND\r\n"));
    ASSERT_TRUE(waitFor([this] { return logLines().size() == 4; }));
    EXPECT_EQ(ChatConnection::State::LoggedIn, connection()->state());

    const std::vector<ShownLine> lines = logLines();
    EXPECT_TRUE(isEventLine(lines[1].text, QStringLiteral("サーバーとの接続が切れました。再接続します"))) << lines[1].text.toStdString();
    EXPECT_TRUE(isEventLine(lines[2].text, QStringLiteral("サーバーに再接続しました"))) << lines[2].text.toStdString();
    // Italic on a ground: a record carries a colour and nothing else, the one after them too.
    std::vector<bool> marked;
    for (QTextBlock block = log.textDocument()->begin(); block.isValid(); block = block.next()) {
        if (block.text().isEmpty())
            continue;
        const QTextCharFormat format = block.begin().fragment().charFormat();
        marked.push_back(format.fontItalic() && format.background().style() != Qt::NoBrush);
    }
    EXPECT_EQ((std::vector<bool>{false, true, true, false}), marked);
    EXPECT_EQ((ShownLine{QStringLiteral("b : after the return"), BLUE}), lines[3]);
    EXPECT_TRUE(boxes.boxes.empty());
    EXPECT_FALSE(log.isModified());

    // Saved, they keep their look for a word processor, and read back as the same text.
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("log.rtf"));
    ASSERT_TRUE(log.save(path));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray rtf = file.readAll();
    EXPECT_TRUE(rtf.contains("\\i1 ") && rtf.contains("\\i0 ") && rtf.contains("\\highlight")) << rtf.toStdString();
    LogDocument reread;
    ASSERT_TRUE(reread.load(path));
    std::vector<QString> texts;
    for (const ShownLine& line : shownLinesOf(*reread.textDocument()))
        texts.push_back(line.text);
    EXPECT_EQ((std::vector<QString>{lines[0].text, lines[1].text, lines[2].text, lines[3].text}), texts);
}

TEST_F(ChatSessionTest, FloodOfErrorRepliesGivesOneBoxThatCountsTheRest)
{
    // A server of the test's own, whose socket sends what it is given from any event loop, also
    // from the box's.
    QTcpServer server;
    ASSERT_TRUE(server.listen(QHostAddress::LocalHost));
    beforeConfirming = [&] { session->connectDialog()->setPort(server.serverPort()); };
    chooseConnect();
    ASSERT_TRUE(waitFor([&] { return server.hasPendingConnections(); }));
    QTcpSocket* client = server.nextPendingConnection();
    ASSERT_TRUE(waitFor([&] { return client->bytesAvailable() > 0; }));
    client->write("OK\r\nEND\r\n");
    ASSERT_TRUE(waitFor([this] { return connection()->state() == ChatConnection::State::LoggedIn; }));

    constexpr int FLOOD = 2000;
    const QString message = QStringLiteral("ビジー状態のため要求は受け付けられませんでした");
    const QString counted = message + QStringLiteral("\n\n(ほか %1 件)").arg(FLOOD - 1);
    bool countedInTheBox = false;
    bool closedWhileUp = false;
    boxes.whileShown = [&](QMessageBox* box) {
        if (closedWhileUp)
            return;
        countedInTheBox = QTest::qWaitFor([&] { return box->text() == counted; }, 10000);
        // The server ends the connection while the box is up; nothing of it comes after.
        client->disconnectFromHost();
        closedWhileUp = waitFor([this] { return connection()->state() != ChatConnection::State::LoggedIn; });
    };
    QByteArray flood;
    for (int i = 0; i < FLOOD; ++i)
        flood += QByteArray("ERR\r\n") + Cp932::fromUnicode(message) + "\r\n";
    client->write(flood);
    ASSERT_TRUE(waitFor([this] { return !boxes.boxes.empty() && !QApplication::activeModalWidget(); }));
    EXPECT_TRUE(countedInTheBox);
    EXPECT_TRUE(closedWhileUp);
    QTest::qWait(300);
    // One box: it came up with those that had arrived by then counted in it (the flood is handled a
    // part per pass of the event loop), and counted the rest while it was up.
    ASSERT_EQ(1u, boxes.boxes.size());
    EXPECT_EQ(ERROR_CAPTION, boxes.boxes[0].caption);
    EXPECT_EQ(QMessageBox::Critical, boxes.boxes[0].icon);
    EXPECT_TRUE(boxes.boxes[0].text.startsWith(message + QStringLiteral("\n\n(ほか "))) << boxes.boxes[0].text.toStdString();

    // The next error reply, with no box up, has a box of its own.
    session->disconnectFromServer();
    boxes.boxes.clear();
    boxes.whileShown = nullptr;
    beforeConfirming = nullptr;
    ASSERT_NO_FATAL_FAILURE(logIn());
    ASSERT_TRUE(peer.Send(cp932("ERR\r\nすでにログインしています\r\n")));
    ASSERT_TRUE(waitFor([this] { return !boxes.boxes.empty(); }));
    EXPECT_EQ((std::vector<SeenBox>{{ERROR_CAPTION, QStringLiteral("すでにログインしています"), QMessageBox::Critical}}),
              boxes.boxes);
}

}  // namespace
