// Brisko with the real chatd over TLS, on a real X display (Xvfb, xcb platform): the user trusts the
// server's self-signed certificate on first connect and chats with a plain client on the server's
// plain port; the status bar shows the encryption. Skipped, saying why, while the chatd built here
// has no TLS (its --help names no --tls-cert).
#include "chatd_speaks_tls.h"
#include "main_window_fixture.h"
#include "plain_client.h"
#include "server_fixture.h"
#include "tls_peer.h"

#include <QCheckBox>

#include <algorithm>

namespace {

// Long enough for two of the server's 5-second ticks.
constexpr int TICKS_MS = 12000;

struct ChatdTlsTest : MainWindowTest {
    void SetUp() override
    {
        if (QGuiApplication::platformName() != QStringLiteral("xcb"))
            GTEST_SKIP() << "needs an X display (run under xvfb-run with QT_QPA_PLATFORM=xcb)";
        if (!chatdSpeaksTls(chatd_program()))
            GTEST_SKIP() << chatd_program() << " has no TLS yet (its --help names no --tls-cert)";
        ASSERT_TRUE(TestCertificates::get().made()) << "the openssl command could not make the certificates";
        MainWindowTest::SetUp();
    }
};

}  // namespace

TEST_F(ChatdTlsTest, BriskoTrustsTheServerOnFirstConnectAndChatsWithAPlainClient)
{
    const TestCertificates& certificates = TestCertificates::get();
    TempDirectory directory;
    const int port = free_port();
    int tlsPort = free_port();
    while (tlsPort == port)
        tlsPort = free_port();
    Chatd server(chatd_program(), directory.path(),
                 {"--tls-cert", certificates.path(QStringLiteral("first.pem")).toStdString(), "--tls-key",
                  certificates.path(QStringLiteral("first.key")).toStdString(), "--tls-port", std::to_string(tlsPort),
                  std::to_string(port)});
    ASSERT_TRUE(server.wait_listening(tlsPort)) << server.error_output();
    ASSERT_TRUE(server.wait_listening(port)) << server.error_output();

    // The certificate is self-signed: the user is asked once and trusts it.
    std::vector<SeenBox> boxes;
    ModalAnswer<QMessageBox> answer([&](QMessageBox* box) {
        boxes.push_back(SeenBox::of(*box));
        for (QAbstractButton* button : box->buttons()) {
            if (button->text() == QStringLiteral("信頼する") || box->buttons().size() == 1) {
                button->click();
                return;
            }
        }
    });
    ModalAnswer<ConnectDialog> fillIn([&](ConnectDialog* dialog) {
        dialog->findChild<QCheckBox*>(QStringLiteral("tls"))->setChecked(true);
        fillInConnectDialog(dialog, tlsPort, QStringLiteral("あかね"));
    });
    ASSERT_NO_FATAL_FAILURE(choose(QStringLiteral("サーバーに接続する(&C)")));
    ASSERT_TRUE(QTest::qWaitFor([&] { return connectionPane() == QStringLiteral("接続"); }, TICKS_MS));
    ASSERT_EQ(1u, boxes.size());
    EXPECT_EQ(QStringLiteral("証明書の確認"), boxes[0].caption);
    EXPECT_EQ(QStringLiteral("暗号化"), pane("encryptionPane")->text());

    // A plain client on the plain port: each sees the other's line.
    PlainClient plain(port);
    ASSERT_TRUE(plain.waitConnected());
    plain.send(cp932("LGIN 000000255 ブルー\r\n"));
    ASSERT_TRUE(plain.waitReceived("END\r\n", TICKS_MS));
    field()->setText(QStringLiteral("暗号化で こんにちは 表示"));
    sendButton()->click();
    EXPECT_TRUE(plain.waitReceived(cp932("あかね\t暗号化で こんにちは 表示\r\n"), TICKS_MS));
    plain.send(cp932("SEND 平文から やあ\r\n"));
    EXPECT_TRUE(QTest::qWaitFor([&] {
        const std::vector<ShownLine> lines = logLines();
        return std::find(lines.begin(), lines.end(), ShownLine{QStringLiteral("ブルー : 平文から やあ"), 0xFF0000FF}) != lines.end();
    }, TICKS_MS));
    EXPECT_EQ(1u, boxes.size());
}
