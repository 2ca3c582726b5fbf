// The chat engine against a scripted loopback peer: the lines it sends, the states it shows, and
// how it reads what the server sends, in whatever pieces it arrives.
#include "chat_engine_fixture.h"

#include "chatsocket.h"

namespace {

// QRgb keeps red in the high colour byte and needs the alpha of 0xFF, while a COLORREF keeps red
// in the low byte, so RGB() could not be used for these.
constexpr QRgb RED = 0xFFFF0000;
constexpr QRgb BLUE = 0xFF0000FF;

// ---- Connecting and sending ----

TEST_F(ChatEngineTest, LoginLineCarriesColourCodeAndHandle)
{
    // The colour in a login line is nine digits, three each for red, green and blue and padded
    // with zeros: RGB(255, 128, 0) becomes 255128000.
    struct Case {
        COLORREF color;
        std::string handle;
        std::string line;
    };
    // In code page 932 the second byte of both 表 and ソ is 0x5C, which by itself is a backslash, so
    // handling the handle byte by byte as ASCII could damage it.
    const std::string japanese = Cp932(u"表示ソ太郎");  // trail bytes 0x5C survive
    const Case cases[] = {
        {RGB(255, 0, 0), "guest1", "LGIN 255000000 guest1\r\n"},
        {RGB(0, 0, 255), "blue", "LGIN 000000255 blue\r\n"},
        {RGB(0, 0, 0), "black", "LGIN 000000000 black\r\n"},
        {RGB(255, 128, 0), japanese, "LGIN 255128000 " + japanese + "\r\n"},
    };
    // The cases share one view and one peer. Each has to end disconnected, because the connect
    // command does nothing while a socket exists.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.handle);
        const std::string& expected = c.line;
        ConnectAs(c.handle.c_str(), c.color);
        EXPECT_TRUE(peer.WaitReceived(expected));
        EXPECT_EQ(Q(u"12345"), dialogPortOnOpen);  // always offered, whatever port was used last
        EXPECT_EQ(Q(u"接続中..."), Pane());

        ASSERT_TRUE(peer.Send("OK\r\nEND\r\n"));
        ASSERT_TRUE(QTest::qWaitFor([&] { return Pane() == Q(u"接続"); }, LoopbackPeer::WAIT_MS));
        // The state is idle again once the reply is read; it is the pane and the prompt that tell
        // a connected view from a disconnected one.
        EXPECT_EQ(STATE_IDLE, view->m_nState);
        EXPECT_EQ(AfxToUnicode(CString(c.handle.c_str())) + Q(u" >"), Prompt());

        ChooseDisconnect();
        EXPECT_EQ(nullptr, view->m_pSocket);
        EXPECT_EQ(Q(u"未接続"), Pane());
        EXPECT_EQ(Q(u""), Prompt());
        // Waiting for the close first means that nothing more can arrive, so the comparison after
        // it covers all that was sent.
        EXPECT_TRUE(peer.WaitClientClosed());
        EXPECT_EQ(expected, peer.Received());  // a disconnect sends nothing, not even LGOT
    }
    EXPECT_TRUE(boxes.empty());
}

TEST_F(ChatEngineTest, TypedTextIsSentAsSendOrReload)
{
    LogIn();
    const std::string login = peer.Received();
    const std::string japanese = Cp932(u"こんにちは　表示");
    // Received() goes on growing during a connection, so the expected text starts with the login
    // line and gains one line for each case.
    std::string expected = login;
    struct Case {
        std::string text;
        std::string line;
    };
    // Only a text of length zero turns into RELD. The case with %s shows that the text is not used
    // as a printf format on its way to the socket.
    const Case cases[] = {
        {"abc", "SEND abc\r\n"},
        {"", "RELD\r\n"},
        {"   ", "SEND    \r\n"},  // blanks only is not empty
        {japanese, "SEND " + japanese + "\r\n"},
        {"100%s", "SEND 100%s\r\n"},
    };
    for (const Case& c : cases) {
        view->SendChatText(c.text.c_str());
        expected += c.line;
        EXPECT_TRUE(peer.WaitReceived(expected)) << c.line;
    }

    ChooseDisconnect();
    ASSERT_TRUE(peer.WaitClientClosed());
    view->SendChatText("lost");  // no connection: nothing happens
    EXPECT_EQ(expected, peer.Received());
}

TEST_F(ChatEngineTest, ConnectCommandWhileConnectedOrCancelledChangesNothing)
{
    // A cancelled dialog still counts as run, which gives 1 here; the login makes it 2, and the
    // command given while connected must leave it there.
    confirmDialog = false;
    ChooseConnect();
    EXPECT_EQ(1, dialogRuns);
    EXPECT_EQ(nullptr, view->m_pSocket);

    confirmDialog = true;
    LogIn();
    // Kept to show that the second command leaves this very socket in place instead of making
    // another.
    CChatSocket* socket = view->m_pSocket;
    ChooseConnect();
    EXPECT_EQ(2, dialogRuns);  // no dialog for the second command
    EXPECT_EQ(socket, view->m_pSocket);
    EXPECT_EQ(Q(u"接続"), Pane());
}

TEST_F(ChatEngineTest, HostThatDoesNotResolveIsReportedAtOnce)
{
    host = "";
    view->m_dlgConnect.m_strHandle = "guest1";
    ChooseConnect();
    // There is no wait before this check: the box must have been shown by the time ChooseConnect
    // returns.
    ASSERT_EQ(1u, boxes.size());
    EXPECT_EQ(CString("エラーが発生しました (11001)"), boxes[0].text);
    EXPECT_EQ(CString("エラー"), boxes[0].caption);
    // MB_OK alone carries no icon, unlike the MB_ICONERROR of an error reply.
    EXPECT_EQ(UINT(MB_OK), boxes[0].type);
    EXPECT_EQ(nullptr, view->m_pSocket);
}

TEST_F(ChatEngineTest, ServerClosingShowsNotConnectedAtOnce)
{
    LogIn();
    peer.CloseClient();
    ASSERT_TRUE(QTest::qWaitFor([&] { return Pane() == Q(u"未接続"); }, LoopbackPeer::WAIT_MS));
    EXPECT_EQ(nullptr, view->m_pSocket);
    EXPECT_EQ(Q(u""), Prompt());
    EXPECT_TRUE(boxes.empty());
}

// ---- Reading what the server sends ----

// A stream that holds two blocks, notices, a reduced colour, malformed lines, an error reply and
// text with blanks; split anywhere it must give the same log and the same one box.
std::string MixedStream()
{
    // Only four of these lines are records fit for the log. The malformed ones must leave no
    // trace, not even an empty line, and the line after ERR goes to the box instead of the log.
    return "OK\r\n"
           "255000000\tguest1\thello  world \r\n" +
           Cp932(u"000000255\tメッセージ\tblueがログインしました\r\n") +
           "END\r\n"
           "OK\r\n"
           "300000000\tguest1\tforty-four\r\n"
           "\r\n"                               // an empty line
           "\n"                                 // an LF alone
           "000000255guest1\tno tab\r\n"        // no TAB after the colour code
           "000000255\t\tno name\r\n"
           "000000255\tguest1\t\r\n"            // empty text
           "abc\tguest1\tno digits\r\n"
           "OKAY\r\n"                           // counts as OK
           "ENDING\r\n"                         // counts as END
           "END\r\n" +
           Cp932(u"ERR\r\nコマンドが正しくありません\r\n") +
           "OK\r\n"
           "000000255\tblue\t" + Cp932(u"表示　全角") + "\r\n"
           "END\r\n";
}

std::vector<LogLine> MixedStreamLog()
{
    // A log line is the name, " : " and the text with its blanks kept, in the colour of the nine
    // digits: 000000255 gives 0xFF0000FF.
    return {
        {Q(u"guest1 : hello  world "), RED},
        {Q(u"メッセージ : blueがログインしました"), BLUE},
        {Q(u"guest1 : forty-four"), 0xFF2C0000},  // 300 is 44 in the low 8 bits
        {Q(u"blue : 表示　全角"), BLUE},
    };
}

TEST_F(ChatEngineTest, SplitsOfOneStreamGiveTheSameLog)
{
    // The pieces are handed straight to OnSocketReceive, without a connection, because TCP may
    // join or divide what a peer sends and the cuts here have to be exact.
    const std::string stream = MixedStream();
    const size_t crlf = stream.find("\r\n");
    const size_t japanese = stream.find(Cp932(u"メ")) + 1;  // inside a double-byte character
    const size_t errLine = stream.find("ERR") + 5;           // between ERR and its message
    const size_t errMessage = errLine + 4;                   // inside the message
    // Cuts must ascend and stay within the stream, since each piece is substr(start, cut - start).
    // The first "\r\n" is at 2, so crlf + 1 cuts at 3, between CR and LF; errLine - 1 does the
    // same after ERR. Neighbours such as 40 and 41 make a piece of a single byte.
    const std::vector<std::vector<size_t>> splits = {
        {},
        {crlf + 1},
        {japanese},
        {errLine},
        {errMessage},
        {errLine - 1, errLine, errMessage, stream.size() - 1},
        {7, 40, 41, 100, 150, 151, 200},
    };
    for (const auto& cuts : splits) {
        SCOPED_TRACE(::testing::PrintToString(cuts));
        // One view serves all the splits, so what an earlier one left in the log, the boxes or the
        // buffer must go first.
        Log()->clear();
        boxes.clear();
        view->m_strRecvBuf.Empty();
        size_t start = 0;
        for (size_t cut : cuts) {
            view->OnSocketReceive(0, stream.substr(start, cut - start).c_str());
            start = cut;
        }
        // The rest after the last cut, or the whole stream when there are no cuts.
        view->OnSocketReceive(0, stream.substr(start).c_str());
        EXPECT_EQ(MixedStreamLog(), LogLines());
        ASSERT_EQ(1u, boxes.size());
        EXPECT_EQ(CString(Cp932(u"コマンドが正しくありません").c_str()), boxes[0].text);
        EXPECT_EQ(CString("エラー"), boxes[0].caption);
        EXPECT_EQ(UINT(MB_ICONERROR), boxes[0].type);
        // The stream ends with a complete line, so nothing may be left waiting for more.
        EXPECT_TRUE(view->m_strRecvBuf.IsEmpty());
    }

    // One byte at a time.
    Log()->clear();
    boxes.clear();
    for (char byte : stream)
        view->OnSocketReceive(0, std::string(1, byte).c_str());
    EXPECT_EQ(MixedStreamLog(), LogLines());
    EXPECT_EQ(1u, boxes.size());
    // Lines added by the engine must not make the document count as edited.
    EXPECT_FALSE(view->GetRichEditCtrl().GetModify());
}

TEST_F(ChatEngineTest, StreamFromThePeerInSmallPiecesGivesTheSameLog)
{
    LogIn();
    const std::string stream = MixedStream();
    for (size_t start = 0; start < stream.size(); start += 13) {
        ASSERT_TRUE(peer.Send(stream.substr(start, 13)));
        // Runs the event loop so that the view can read between the pieces; the sizes it gets may
        // still differ from 13 bytes.
        QTest::qWait(1);
    }
    // The last record stands behind the error message in the stream, so once it is logged the box
    // must have been shown too.
    ASSERT_TRUE(WaitLogLines(MixedStreamLog().size()));
    EXPECT_EQ(MixedStreamLog(), LogLines());
    EXPECT_EQ(1u, boxes.size());
}

TEST_F(ChatEngineTest, IncompleteLineWaitsAndOverlongFieldsAreCut)
{
    view->OnSocketReceive(0, "OK\r\n255000000\tguest1\tpart");
    EXPECT_TRUE(LogLines().empty());
    // The finished OK line has been taken out, while the started record stays exactly as it came.
    EXPECT_EQ(CString("255000000\tguest1\tpart"), view->m_strRecvBuf);
    view->OnSocketReceive(0, " two\r\nEND\r\n");
    EXPECT_EQ((std::vector<LogLine>{{Q(u"guest1 : part two"), RED}}), LogLines());

    const std::string longName(60, 'n');
    const std::string longText(300, 't');
    // No OK comes before this record, so it also shows that records are logged outside a block. Of
    // the 60 characters of the name 49 are kept, and of the 300 of the text 255.
    view->OnSocketReceive(0, ("000000255\t" + longName + "\t" + longText + "\r\n").c_str());
    const std::vector<LogLine> lines = LogLines();
    ASSERT_EQ(2u, lines.size());
    EXPECT_EQ(QString::fromStdString(longName.substr(0, 49) + " : " + longText.substr(0, 255)),
              lines[1].text);

    // A NUL ends what the socket hands on.
    view->OnSocketReceive(0, std::string("000000255\tnul\tbefore\0after\r\n", 28).c_str());
    // c_str() ends at the NUL, so "after" and its line end were lost and the record was still
    // open. This CRLF completes it.
    view->OnSocketReceive(0, "\r\n");
    EXPECT_EQ(Q(u"nul : before"), LogLines().back().text);
}

TEST_F(ChatEngineTest, ErrorReplyIsShownOnceItsMessageHasArrived)
{
    LogIn();
    ASSERT_TRUE(peer.Send("ERR\r\n"));
    // Gives a box shown too early, without its message, the time to appear.
    QTest::qWait(50);
    EXPECT_TRUE(boxes.empty());
    ASSERT_TRUE(peer.Send(Cp932(u"すでにログインしています\r\n") + "OK\r\n000000255\tb\tafter\r\nEND\r\n"));
    ASSERT_TRUE(WaitLogLines(1));
    ASSERT_EQ(1u, boxes.size());
    EXPECT_EQ(CString(Cp932(u"すでにログインしています").c_str()), boxes[0].text);
    EXPECT_EQ((std::vector<LogLine>{{Q(u"b : after"), BLUE}}), LogLines());
}

TEST_F(ChatEngineTest, DataArrivingWhileTheErrorBoxIsShownIsHandledThenAndTheCloseToo)
{
    LogIn();
    // While the box is up, the server sends a block and closes: the box's loop handles both.
    onBox = [&](const AfxMessageBoxCall&) {
        onBox = nullptr;
        ASSERT_TRUE(peer.Send("OK\r\n255000000\tguest1\tduring the box\r\nEND\r\n"));
        // Two lines, because the record that came in one piece with the error must be logged as
        // well while the box is still up.
        ASSERT_TRUE(WaitLogLines(2));
        peer.CloseClient();
        ASSERT_TRUE(QTest::qWaitFor([&] { return view->m_pSocket == nullptr; }, LoopbackPeer::WAIT_MS));
    };
    ASSERT_TRUE(peer.Send(Cp932(u"ERR\r\nサーバーが停止しました\r\n") +
                          "OK\r\n000000255\tb\tsame piece\r\nEND\r\n"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return Pane() == Q(u"未接続"); }, LoopbackPeer::WAIT_MS));
    // Leaves time for a second box, which the count below would then reveal.
    QTest::qWait(50);
    ASSERT_EQ(1u, boxes.size());
    EXPECT_EQ(CString(Cp932(u"サーバーが停止しました").c_str()), boxes[0].text);
    EXPECT_EQ((std::vector<LogLine>{{Q(u"b : same piece"), BLUE}, {Q(u"guest1 : during the box"), RED}}),
              LogLines());
}

TEST_F(ChatEngineTest, EachConnectionStartsWithAnEmptyReceiveBuffer)
{
    LogIn();
    ASSERT_TRUE(peer.Send("OK\r\n255000000\tguest1\tcut off"));
    // Makes sure the unfinished line is really in the buffer before the disconnect; otherwise the
    // test could pass without having tried anything.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !view->m_strRecvBuf.IsEmpty(); }, LoopbackPeer::WAIT_MS));
    ChooseDisconnect();

    LogIn();
    // If the old rest were kept, this would be joined to it and logged as a line of guest1
    // beginning with "cut off000000255".
    ASSERT_TRUE(peer.Send("000000255\tb\tfirst line of the new connection\r\n"));
    ASSERT_TRUE(WaitLogLines(1));
    EXPECT_EQ((std::vector<LogLine>{{Q(u"b : first line of the new connection"), BLUE}}), LogLines());
}

}  // namespace
