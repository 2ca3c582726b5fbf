// The chat connection against a scripted loopback server: the lines it sends, the states and
// signals it gives, and how it reads what the server sends.
#include "chat_connection_fixture.h"
#include "descriptor_limit.h"
#include "protocol.h"

#include <QFile>
#include <QSettings>
#include <QTcpServer>
#include <QTcpSocket>
#include <algorithm>
#include <utility>

namespace {

constexpr QRgb RED = 0xFFFF0000;
constexpr QRgb BLUE = 0xFF0000FF;

TEST_F(ChatConnectionTest, LoginLineCarriesColourCodeAndHandle)
{
    struct Case {
        QColor colour;
        const char* handle;
        std::string line;
        const char* handleShown;
    };
    const Case cases[] = {
        {QColor(255, 0, 0), "guest1", "LGIN 255000000 guest1\r\n", "guest1"},
        {QColor(0, 0, 255), "blue", "LGIN 000000255 blue\r\n", "blue"},
        {QColor(0, 0, 0), "black", "LGIN 000000000 black\r\n", "black"},
        // Trail bytes 0x5C (表, ソ) go out as they are.
        {QColor(255, 128, 0), "表示ソ太郎", "LGIN 255128000 " + cp932("表示ソ太郎") + "\r\n", "表示ソ太郎"},
        // A pasted line break never reaches the wire.
        {QColor(0, 0, 0), "bob\r\nSEND injected", "LGIN 000000000 bob\r\n", "bob"},
        {QColor(0, 0, 0), "amy\nSEND injected", "LGIN 000000000 amy\r\n", "amy"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.handle);
        states.clear();
        ASSERT_NO_FATAL_FAILURE(connectAs(QString::fromUtf8(c.handle), c.colour));
        EXPECT_EQ(c.line, peer.Received());
        EXPECT_EQ(QString::fromUtf8(c.handleShown), connection.handle());
        EXPECT_EQ(State::Connecting, connection.state());

        ASSERT_TRUE(peer.Send("OK\r\nEND\r\n"));
        ASSERT_TRUE(waitFor([this] { return connection.state() == State::LoggedIn; }));

        connection.disconnectFromServer();
        EXPECT_FALSE(connection.hasSocket());
        EXPECT_TRUE(peer.WaitClientClosed());
        // After the questions that follow a login, a disconnect sends nothing, not even LGOT.
        EXPECT_EQ(c.line + LOGIN_QUESTIONS, peer.Received());
        EXPECT_EQ((std::vector<State>{State::Connecting, State::LoggedIn, State::Disconnected}), states);
    }
    EXPECT_TRUE(errorReplies.empty());
    EXPECT_EQ(0, noResponses);
}

TEST_F(ChatConnectionTest, TypedTextIsSentAsSendOrReload)
{
    ASSERT_NO_FATAL_FAILURE(logIn());
    std::string expected = peer.Received();
    struct Case {
        const char* text;
        std::string line;
    };
    const Case cases[] = {
        {"abc", "SEND abc\r\n"},
        {"", "RELD\r\n"},
        {"   ", "SEND    \r\n"},  // blanks only is not empty
        {"こんにちは　表示", "SEND " + cp932("こんにちは　表示") + "\r\n"},
        {"100%s", "SEND 100%s\r\n"},
        {"café", "SEND caf?\r\n"},
        // Each line a post of its own; never a protocol line from the text.
        {"one\r\nRELD\nLGOT", "SEND one\r\nSEND RELD\r\nSEND LGOT\r\n"},
    };
    for (const Case& c : cases) {
        connection.sendChatText(QString::fromUtf8(c.text));
        expected += c.line;
        EXPECT_TRUE(peer.WaitReceived(expected)) << c.line;
    }

    connection.disconnectFromServer();
    ASSERT_TRUE(peer.WaitClientClosed());
    connection.sendChatText(QStringLiteral("lost"));
    EXPECT_EQ(expected, peer.Received());
}

TEST_F(ChatConnectionTest, WhatDoesNotFitIntoOneRecordGoesOnInTheNextPost)
{
    // 236 bytes of text a post for guest1 (255 less the colour code, two TABs, the name and CR
    // LF); 表 does not fit whole behind 235 bytes and starts the next post.
    ASSERT_NO_FATAL_FAILURE(logIn());
    const std::string expected = peer.Received() + "SEND " + std::string(235, 'a') + "\r\nSEND " + cp932("表示") +
                                 std::string(232, 'b') + "\r\nSEND " + std::string(68, 'b') + "\r\n";
    connection.sendChatText(QString(235, QLatin1Char('a')) + QStringLiteral("表示") + QString(300, QLatin1Char('b')));
    EXPECT_TRUE(peer.WaitReceived(expected));
}

TEST_F(ChatConnectionTest, LineSentWhileConnectingIsLostNotSentBeforeTheLogin)
{
    connection.connectToServer(QStringLiteral("127.0.0.1"), quint16(peer.Port()), QStringLiteral("guest1"),
                               textColour(Qt::red));
    connection.sendChatText(QStringLiteral("early"));
    ASSERT_TRUE(peer.Accept());
    EXPECT_TRUE(peer.WaitReceived("LGIN 255000000 guest1\r\n"));
}

TEST_F(ChatConnectionTest, ConnectWhileASocketExistsChangesNothing)
{
    ASSERT_NO_FATAL_FAILURE(logIn());
    states.clear();
    connection.connectToServer(QStringLiteral("127.0.0.1"), quint16(peer.Port()), QStringLiteral("other"),
                               textColour(Qt::blue));
    EXPECT_EQ(State::LoggedIn, connection.state());
    EXPECT_EQ(QStringLiteral("guest1"), connection.handle());
    EXPECT_TRUE(states.empty());
    connection.sendChatText(QStringLiteral("still here"));
    EXPECT_TRUE(peer.WaitReceived("LGIN 255000000 guest1\r\n" + LOGIN_QUESTIONS + "SEND still here\r\n"));
}

TEST_F(ChatConnectionTest, HostNameIsLookedUp)
{
    connection.connectToServer(QStringLiteral("localhost"), quint16(peer.Port()), QStringLiteral("guest1"),
                               textColour(Qt::red));
    EXPECT_EQ(State::Connecting, connection.state());  // the lookup goes on in the background
    ASSERT_TRUE(peer.Accept());
    EXPECT_TRUE(peer.WaitReceived("LGIN 255000000 guest1\r\n"));
}

TEST_F(ChatConnectionTest, HostThatDoesNotResolveIsReportedWithItsNumber)
{
    connection.connectToServer(QString(), quint16(peer.Port()), QStringLiteral("guest1"), textColour(Qt::red));
    ASSERT_TRUE(waitFor([this] { return !connectFailures.empty(); }));
    EXPECT_EQ(std::vector<int>{11001}, connectFailures);
    EXPECT_FALSE(connection.hasSocket());
    EXPECT_EQ((std::vector<State>{State::Connecting, State::Disconnected}), states);
    EXPECT_EQ(0, socketCreationFailures);
}

TEST_F(ChatConnectionTest, SocketThatCannotBeMadeIsReported)
{
    {
        NoFreeDescriptors noDescriptors;
        ASSERT_TRUE(noDescriptors.lowered());
        connection.connectToServer(QStringLiteral("127.0.0.1"), quint16(peer.Port()), QStringLiteral("guest1"),
                                   textColour(Qt::red));
        ASSERT_TRUE(waitFor([this] { return !connection.hasSocket(); }));
    }
    ASSERT_TRUE(waitFor([this] { return socketCreationFailures > 0; }));
    EXPECT_EQ(1, socketCreationFailures);
    EXPECT_TRUE(connectFailures.empty());
    EXPECT_EQ(State::Disconnected, connection.state());

    ASSERT_NO_FATAL_FAILURE(logIn());  // and the next attempt works
}

TEST_F(ChatConnectionTest, ServerClosingAfterTheLoginIsALossAndTheConnectionIsMadeAgain)
{
    ASSERT_NO_FATAL_FAILURE(logIn());
    states.clear();
    peer.CloseClient();
    ASSERT_TRUE(waitFor([this] { return connection.state() == State::Reconnecting; }));
    EXPECT_FALSE(connection.hasSocket());
    EXPECT_EQ(1, losses);

    // The next attempt, by itself, with the same values; back once the server has answered.
    ASSERT_TRUE(peer.Accept());
    ASSERT_TRUE(peer.WaitReceived("LGIN 255000000 guest1\r\n"));
    EXPECT_EQ(State::Reconnecting, connection.state());
    EXPECT_EQ(0, restorations);
    ASSERT_TRUE(peer.Send("OK\r\nEND\r\n"));
    ASSERT_TRUE(waitFor([this] { return connection.state() == State::LoggedIn; }));
    EXPECT_EQ(1, restorations);
    EXPECT_EQ((std::vector<State>{State::Reconnecting, State::LoggedIn}), states);
    // Nothing to tell the user in a box: the log tells it.
    EXPECT_TRUE(errorReplies.empty());
    EXPECT_TRUE(connectFailures.empty());
    EXPECT_TRUE(refusals.empty());
    EXPECT_EQ(0, noResponses);
}

TEST_F(ChatConnectionTest, ErrorReplyBeforeTheCloseCompletesTheLoginAndIsTold)
{
    // A full server answers a new connection with its error reply and closes it.
    connection.connectToServer(QStringLiteral("127.0.0.1"), quint16(peer.Port()), QStringLiteral("guest1"),
                               textColour(Qt::red));
    ASSERT_TRUE(peer.Accept());
    ASSERT_TRUE(peer.Send(cp932("ERR\r\n最大接続数を超えているのでログインできません\r\n")));
    peer.CloseClient();
    ASSERT_TRUE(waitFor([this] { return !errorReplies.empty() && !connection.hasSocket(); }));
    EXPECT_EQ(std::vector<QString>{QStringLiteral("最大接続数を超えているのでログインできません")}, errorReplies);
    EXPECT_EQ((std::vector<State>{State::Connecting, State::LoggedIn, State::Disconnected}), states);
}

TEST_F(ChatConnectionTest, StreamInSmallPiecesGivesEveryRecordAndError)
{
    ASSERT_NO_FATAL_FAILURE(logIn());
    const std::string stream = "OK\r\n255000000\tguest1\thello  world \r\nEND\r\n" +
                               cp932("ERR\r\nすでにログインしています\r\n") +
                               "OK\r\n000000255\tblue\t" + cp932("表示") + "\r\nEND\r\n";
    for (size_t start = 0; start < stream.size(); start += 7) {
        ASSERT_TRUE(peer.Send(stream.substr(start, 7)));
        QTest::qWait(1);  // so that the pieces arrive apart
    }
    ASSERT_TRUE(waitFor([this] { return records.size() == 2 && errorReplies.size() == 1; }));
    EXPECT_EQ((std::vector<ShownLine>{{QStringLiteral("guest1 : hello  world "), RED},
                                      {QStringLiteral("blue : 表示"), BLUE}}),
              records);
    EXPECT_EQ(std::vector<QString>{QStringLiteral("すでにログインしています")}, errorReplies);
}

TEST_F(ChatConnectionTest, DeliveryLargerThanOneReadArrivesWhole)
{
    ASSERT_NO_FATAL_FAILURE(logIn());
    // A full board of long records in one piece, as a server sends it: about 4.3 KB, more than
    // one read of the receive buffer's size takes.
    std::string block = "OK\r\n";
    std::vector<ShownLine> expected;
    for (int i = 0; i < 20; ++i) {
        const std::string name = "guest" + std::to_string(100 + i);
        const QString text = QStringLiteral("表示ソフト能力 %1 ").arg(i) + QString(180, QLatin1Char('x'));
        block += "255000000\t" + name + "\t" + Cp932::fromUnicode(text).toStdString() + "\r\n";
        expected.push_back({QString::fromStdString(name) + QStringLiteral(" : ") + text, RED});
    }
    block += "END\r\n";
    ASSERT_GT(block.size(), size_t(4 * RECEIVE_BUFFER_SIZE));
    ASSERT_TRUE(peer.Send(block));
    EXPECT_TRUE(waitFor([this] { return records.size() == 20; })) << records.size() << " records";
    EXPECT_EQ(expected, records);
}

TEST_F(ChatConnectionTest, AFloodIsHandledABoundedPartPerPassAndWhole)
{
    ASSERT_NO_FATAL_FAILURE(logIn());
    // The records of each pass of the event loop: between two arrivalsHandled().
    std::vector<int> perPass;
    int inPass = 0;
    QObject::connect(&connection, &ChatConnection::recordReceived, [&inPass] { ++inPass; });
    QObject::connect(&connection, &ChatConnection::arrivalsHandled,
                     [&] { perPass.push_back(std::exchange(inPass, 0)); });

    // A hostile server writes thousands of records at once, then closes: what it wrote before the
    // close is shown all the same.
    constexpr int RECORDS = 5000;
    std::string flood = "OK\r\n";
    for (int i = 0; i < RECORDS; ++i)
        flood += "000000255\tflood\tline " + std::to_string(i) + "\r\n";
    ASSERT_TRUE(peer.Send(flood + "END\r\n"));
    peer.CloseClient();
    ASSERT_TRUE(waitFor([this] { return records.size() == size_t(RECORDS) && !connection.hasSocket(); }))
        << records.size() << " records";
    for (int i = 0; i < RECORDS; ++i)
        ASSERT_EQ(QStringLiteral("flood : line %1").arg(i), records[size_t(i)].text);
    EXPECT_EQ(0, inPass);
    EXPECT_GE(perPass.size(), size_t(RECORDS / ChatConnection::MAX_RECORDS_PER_PASS));
    EXPECT_LE(*std::max_element(perPass.begin(), perPass.end()), ChatConnection::MAX_RECORDS_PER_PASS);
}

TEST_F(ChatConnectionTest, EachConnectionStartsWithAnEmptyReceiveBuffer)
{
    ASSERT_NO_FATAL_FAILURE(logIn());
    // One send: the fragment after the complete line has arrived once that line is seen.
    ASSERT_TRUE(peer.Send("OK\r\n255000000\ta\tseen\r\n255000000\tguest1\tcut off"));
    ASSERT_TRUE(waitFor([this] { return records.size() == 1; }));
    connection.disconnectFromServer();

    ASSERT_NO_FATAL_FAILURE(logIn());
    ASSERT_TRUE(peer.Send("000000255\tb\tfirst line of the new connection\r\n"));
    ASSERT_TRUE(waitFor([this] { return records.size() == 2; }));
    EXPECT_EQ((ShownLine{QStringLiteral("b : first line of the new connection"), BLUE}), records[1]);
}

TEST_F(ChatConnectionTest, OwnNameIsTheNameTheServerKeeps)
{
    struct Case {
        const char* handle;
        const char* name;
        bool own;
    };
    const Case cases[] = {
        {"guest1", "guest1", true},
        {"guest1", "guest2", false},
        {"guest1", "guest", false},
        {"bob smith", "bob", true},  // up to the first white space
        {"abcdefghijklmnopqrstuvwxyz0123456789", "abcdefghijklmnopqrstuvwxyz0123", true},  // 30 bytes
        {"表示ソ太郎表示ソ太郎表示ソ太郎表示", "表示ソ太郎表示ソ太郎表示ソ太郎", true},  // 30 bytes of 34
        // The 30th byte is the first half of 田: the server keeps 29 bytes; an older one all 30,
        // the half arriving as a replacement character.
        {"a山田太郎山田太郎山田太郎山田太郎", "a山田太郎山田太郎山田太郎山田", true},
        {"a山田太郎山田太郎山田太郎山田太郎", "a山田太郎山田太郎山田太郎山田\uFFFD", true},
        {"a山田太郎山田太郎山田太郎山田太郎", "a山田太郎山田太郎山田太郎山", false},
        {"   ", "", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.handle);
        connection.connectToServer(QStringLiteral("127.0.0.1"), quint16(peer.Port()),
                                   QString::fromUtf8(c.handle), textColour(Qt::red));
        EXPECT_EQ(c.own, connection.isOwnName(QString::fromUtf8(c.name))) << c.name;
        connection.disconnectFromServer();
    }
}

TEST_F(ChatConnectionTest, ConnectsToAnIpv6Address)
{
    QTcpServer server;
    if (!server.listen(QHostAddress::LocalHostIPv6))
        GTEST_SKIP() << "this machine has no IPv6 loopback: " << server.errorString().toStdString();
    // Written bare, or in brackets as in a URL.
    for (const QString& host : {QStringLiteral("::1"), QStringLiteral("[::1]")}) {
        SCOPED_TRACE(host.toStdString());
        connection.connectToServer(host, server.serverPort(), QStringLiteral("guest1"), textColour(Qt::red));
        ASSERT_TRUE(waitFor([&] { return server.hasPendingConnections(); }));
        QTcpSocket* client = server.nextPendingConnection();
        ASSERT_TRUE(waitFor([&] { return client->bytesAvailable() >= 23; }));
        EXPECT_EQ(QByteArray("LGIN 255000000 guest1\r\n"), client->readAll());
        client->write("OK\r\nEND\r\n");
        EXPECT_TRUE(waitFor([this] { return connection.state() == State::LoggedIn; }));
        connection.disconnectFromServer();
    }
}

TEST(CertificateTrust, HostAndPortMakeOneKeyThatAnIpv6AddressCannotBlur)
{
    const struct {
        const char* host;
        quint16 port;
        const char* key;
    } cases[] = {
        {"127.0.0.1", 12346, "127.0.0.1:12346"},
        {"Chat.Example", 12346, "chat.example:12346"},
        // "::1:12346" could be the address ::1:12346 on no port, or ::1 on 12346.
        {"::1", 12346, "[::1]:12346"},
        {"FE80::1", 443, "[fe80::1]:443"},
        {"::ffff:192.0.2.1", 12346, "[::ffff:192.0.2.1]:12346"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(QString::fromLatin1(c.key), CertificateTrust::keyOf(QString::fromLatin1(c.host), c.port)) << c.host;

    // Remembered under that key, and found again by host and port.
    ServerCertificate certificate;
    certificate.host = QStringLiteral("::1");
    certificate.port = 12346;
    certificate.fingerprint = QStringLiteral("AB:CD");
    CertificateTrust::remember(certificate);
    EXPECT_EQ(QStringLiteral("AB:CD"), CertificateTrust::rememberedFingerprint(QStringLiteral("::1"), 12346));
    EXPECT_EQ(QString(), CertificateTrust::rememberedFingerprint(QStringLiteral("::1"), 1234));
    EXPECT_EQ(QStringLiteral("AB:CD"), QSettings().value(QStringLiteral("TrustedCertificates/[::1]:12346")).toString());

    // The box that refuses a changed certificate names the line as the file has it.
    QSettings().sync();
    QFile file(QSettings().fileName());
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QString form = CertificateTrust::fileFormOf(QStringLiteral("[::1]:12346"));
    EXPECT_EQ(QStringLiteral("%5B%3A%3A1%5D%3A12346"), form);
    EXPECT_TRUE(file.readAll().contains((form + QStringLiteral("=")).toLatin1()));
}

}  // namespace
