// Brisko stays in the conversation with the real chatd's fast test build (a 1-second tick, an
// 8-second idle time-out, a 2-second TLS handshake bound), Brisko on its short test timers: a
// reader that only reads keeps its seat, a server restart is survived with the gap in the log and
// 切断する stops the attempts, and a certificate trusted after the server's handshake bound still
// connects.
#include "chatd_speaks_tls.h"
#include "main_window_fixture.h"
#include "plain_client.h"
#include "server_fixture.h"
#include "tls_peer.h"

#include <QCheckBox>

#include <algorithm>
#include <csignal>

namespace {

// Deadlines for what comes on the server's tick, or after a few attempts to connect again.
constexpr int TICKS_MS = 8000;
// Past the fast build's idle time-out (8 s) and its tick.
constexpr int PAST_THE_IDLE_TIME_MS = 11000;
// Past the fast build's handshake bound (2 s).
constexpr int PAST_THE_HANDSHAKE_BOUND_MS = 3500;

constexpr QRgb BLUE = 0xFF0000FF;

struct StayingTest : MainWindowTest {
    TempDirectory directory;
    int port = free_port();
    std::unique_ptr<Chatd> server;
    // Every box, answered with OK (or trust, for a certificate) after thinkMs.
    std::vector<SeenBox> boxes;
    int thinkMs = 0;
    bool answered = false;
    ModalAnswer<QMessageBox> answer{[this](QMessageBox* box) {
        boxes.push_back(SeenBox::of(*box));
        QTest::qWait(thinkMs);
        answered = true;
        for (QAbstractButton* button : box->buttons()) {
            if (box->buttonRole(button) == QMessageBox::YesRole || box->buttons().size() == 1) {
                button->click();
                return;
            }
        }
    }};

    // The plain port, or with TLS options only these.
    void startServer(const std::vector<std::string>& tlsOnly = {})
    {
        std::vector<std::string> arguments = tlsOnly;
        if (tlsOnly.empty())
            arguments.push_back(std::to_string(port));
        server = std::make_unique<Chatd>(chatd_fast_program(), directory.path(), arguments);
        ASSERT_TRUE(server->wait_listening(port)) << server->error_output();
    }

    void logInAs(const QString& handle)
    {
        ModalAnswer<ConnectDialog> fillIn([&](ConnectDialog* dialog) { fillInConnectDialog(dialog, port, handle); });
        ASSERT_NO_FATAL_FAILURE(choose(QStringLiteral("サーバーに接続する(&C)")));
        ASSERT_TRUE(QTest::qWaitFor([&] { return connectionPane() == QStringLiteral("接続"); }, TICKS_MS));
    }

    bool waitForLine(const std::function<bool(const QString&)>& wanted)
    {
        return QTest::qWaitFor([&] {
            const std::vector<ShownLine> lines = logLines();
            return std::any_of(lines.begin(), lines.end(), [&](const ShownLine& line) { return wanted(line.text); });
        }, TICKS_MS);
    }
    // A plain client logs in as ブルー and posts text; true once the reader shows it.
    bool postSeenByTheReader(const std::string& text)
    {
        PlainClient poster(port);
        if (!poster.waitConnected())
            return false;
        poster.send(cp932("LGIN 000000255 ブルー\r\n"));
        if (!poster.waitReceived("END\r\n", TICKS_MS))
            return false;
        poster.send(cp932(("SEND " + text + "\r\n").c_str()));
        const ShownLine wanted{QStringLiteral("ブルー : ") + QString::fromUtf8(text.c_str()), BLUE};
        return QTest::qWaitFor([&] {
            const std::vector<ShownLine> lines = logLines();
            return std::find(lines.begin(), lines.end(), wanted) != lines.end();
        }, TICKS_MS);
    }
};

}  // namespace

TEST_F(StayingTest, ReaderWhoOnlyReadsKeepsItsSeatPastTheIdleTimeOut)
{
    ASSERT_NO_FATAL_FAILURE(startServer());
    ASSERT_NO_FATAL_FAILURE(logInAs(QStringLiteral("あかね")));
    QTest::qWait(PAST_THE_IDLE_TIME_MS);
    EXPECT_EQ(QStringLiteral("接続"), connectionPane());
    // No time-out, no loss: the window's own line is only the one below the login's history.
    for (const ShownLine& line : logLines()) {
        EXPECT_FALSE(line.text.contains(QStringLiteral("タイムアウト"))) << line.text.toStdString();
        EXPECT_TRUE(!line.text.startsWith(QStringLiteral("―― ")) || line.text == QStringLiteral("―― ここまでが以前の発言 ――"))
            << line.text.toStdString();
    }
    EXPECT_TRUE(postSeenByTheReader("まだいますか"));
    EXPECT_TRUE(boxes.empty());
}

TEST_F(StayingTest, ServerRestartIsSurvivedWithTheGapInTheLogAndTheDisconnectStopsTheAttempts)
{
    ASSERT_NO_FATAL_FAILURE(startServer());
    ASSERT_NO_FATAL_FAILURE(logInAs(QStringLiteral("あかね")));

    // The server stops: its box comes, the log tells the loss, and the attempts go on behind it.
    ASSERT_EQ(0, ::kill(server->pid(), SIGTERM));
    ASSERT_EQ(0, server->wait_exit());
    EXPECT_TRUE(QTest::qWaitFor([&] { return connectionPane() == QStringLiteral("再接続中..."); }, TICKS_MS));
    EXPECT_EQ(QString(), prompt());
    EXPECT_TRUE(waitForLine([](const QString& line) {
        return isEventLine(line, QStringLiteral("サーバーとの接続が切れました。再接続します"));
    }));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !boxes.empty(); }, TICKS_MS));
    EXPECT_EQ((std::vector<SeenBox>{{QStringLiteral("エラー"), QStringLiteral("サーバーが停止しました"), QMessageBox::Critical}}),
              boxes);
    QTest::qWait(ChatConnection::LONGEST_RECONNECT_MILLISECONDS);  // a few refused attempts, told to nobody
    EXPECT_EQ(QStringLiteral("再接続中..."), connectionPane());

    // Back on the same port: the return is in the log, and the reader is seated again.
    ASSERT_NO_FATAL_FAILURE(startServer());
    EXPECT_TRUE(QTest::qWaitFor([&] { return connectionPane() == QStringLiteral("接続"); }, TICKS_MS));
    EXPECT_EQ(QStringLiteral("あかね >"), prompt());
    EXPECT_TRUE(waitForLine([](const QString& line) { return isEventLine(line, QStringLiteral("サーバーに再接続しました")); }));
    EXPECT_TRUE(postSeenByTheReader("おかえり"));
    EXPECT_EQ(1u, boxes.size());

    // 切断する while the server is gone again: nothing more is tried.
    ASSERT_EQ(0, ::kill(server->pid(), SIGTERM));
    ASSERT_EQ(0, server->wait_exit());
    ASSERT_TRUE(QTest::qWaitFor([&] { return connectionPane() == QStringLiteral("再接続中..."); }, TICKS_MS));
    ASSERT_NO_FATAL_FAILURE(choose(QStringLiteral("切断する(&D)")));
    EXPECT_EQ(QStringLiteral("未接続"), connectionPane());
    ASSERT_NO_FATAL_FAILURE(startServer());
    QTest::qWait(ChatConnection::LONGEST_RECONNECT_MILLISECONDS * 2);
    EXPECT_EQ(QStringLiteral("未接続"), connectionPane());
    EXPECT_TRUE(server->connection_processes().empty());
}

TEST_F(StayingTest, CertificateTrustedAfterTheServersHandshakeBoundStillConnects)
{
    if (!chatdSpeaksTls(chatd_fast_program()))
        GTEST_SKIP() << chatd_fast_program() << " has no TLS (its --help names no --tls-cert)";
    const TestCertificates& certificates = TestCertificates::get();
    ASSERT_TRUE(certificates.made()) << "the openssl command could not make the certificates";
    ASSERT_NO_FATAL_FAILURE(startServer({"--tls-only", "--tls-port", std::to_string(port), "--tls-cert",
                                         certificates.path(QStringLiteral("first.pem")).toStdString(), "--tls-key",
                                         certificates.path(QStringLiteral("first.key")).toStdString()}));

    // The user reads the certificate for longer than the server waits for a handshake to end.
    thinkMs = PAST_THE_HANDSHAKE_BOUND_MS;
    ModalAnswer<ConnectDialog> fillIn([&](ConnectDialog* dialog) {
        dialog->findChild<QCheckBox*>(QStringLiteral("tls"))->setChecked(true);
        fillInConnectDialog(dialog, port, QStringLiteral("あかね"));
    });
    ASSERT_NO_FATAL_FAILURE(choose(QStringLiteral("サーバーに接続する(&C)")));
    ASSERT_TRUE(QTest::qWaitFor([&] { return answered; }, TICKS_MS));
    thinkMs = 0;
    EXPECT_TRUE(QTest::qWaitFor([&] { return connectionPane() == QStringLiteral("接続"); }, TICKS_MS));
    EXPECT_EQ(QStringLiteral("暗号化"), pane("encryptionPane")->text());
    // Only the question: no failure box after it.
    ASSERT_EQ(1u, boxes.size()) << boxes.back().text.toStdString();
    EXPECT_EQ(QStringLiteral("証明書の確認"), boxes[0].caption);
}
