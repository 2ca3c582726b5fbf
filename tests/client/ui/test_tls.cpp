// Brisko inside TLS against a TLS server of the test's own, with throwaway certificates: trust on
// first use of a certificate the system does not trust, the remembered certificate accepted, a
// changed one refused, a certificate the system trusts accepted without a question, a client
// certificate presented, and failures told at once in their own boxes (built with the short
// no-response and handshake times, BRISKO_TEST_TIMING).
#include "main_window_fixture.h"
#include "tls_peer.h"

#include "clientcertificatedialog.h"

#include <QCheckBox>
#include <QCryptographicHash>
#include <QTemporaryDir>

#include <condition_variable>
#include <mutex>
#include <thread>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

const QString QUESTION_CAPTION = QStringLiteral("証明書の確認");
const QString ERROR_CAPTION = QStringLiteral("エラー");
const std::string LOGIN = "LGIN 000000000 guest1\r\n";

QString fingerprintOf(const QString& certificate)
{
    return QString::fromLatin1(
        TestCertificates::get().certificate(certificate).digest(QCryptographicHash::Sha256).toHex(':').toUpper());
}

// The system's trusted certificates with the test CA added, for as long as it lives.
class TestCaTrusted {
public:
    TestCaTrusted()
    {
        QSslConfiguration configuration = m_saved;
        configuration.addCaCertificate(TestCertificates::get().certificate(QStringLiteral("ca")));
        QSslConfiguration::setDefaultConfiguration(configuration);
    }
    ~TestCaTrusted() { QSslConfiguration::setDefaultConfiguration(m_saved); }
    TestCaTrusted(const TestCaTrusted&) = delete;
    TestCaTrusted& operator=(const TestCaTrusted&) = delete;

private:
    QSslConfiguration m_saved = QSslConfiguration::defaultConfiguration();
};

// Opens the FIFO for writing, and closes it again, when nothing else has happened by the deadline:
// a reader that waits for a writer is let go, and opened() tells that one waited.
class FifoWatchdog {
public:
    FifoWatchdog(const QString& fifo, int deadlineMs)
        : m_thread([this, path = QFile::encodeName(fifo), deadlineMs] {
              std::unique_lock<std::mutex> lock(m_mutex);
              if (m_done.wait_for(lock, std::chrono::milliseconds(deadlineMs), [this] { return m_finished; }))
                  return;
              const int writer = ::open(path.constData(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
              m_opened = writer >= 0;
              if (writer >= 0)
                  ::close(writer);
          })
    {
    }
    ~FifoWatchdog() { finish(); }
    FifoWatchdog(const FifoWatchdog&) = delete;
    FifoWatchdog& operator=(const FifoWatchdog&) = delete;

    // Ends the watch; whether the watchdog had to open the FIFO.
    bool finish()
    {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_finished = true;
        }
        m_done.notify_all();
        if (m_thread.joinable())
            m_thread.join();
        return m_opened;
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_done;
    bool m_finished = false;
    bool m_opened = false;
    std::thread m_thread;
};

struct TlsTest : MainWindowTest {
    // Every box that came up, with its buttons' texts (the default one first); a question about
    // a certificate is answered with trust.
    std::vector<SeenBox> boxes;
    std::vector<QStringList> buttons;
    bool trust = true;
    ModalAnswer<QMessageBox> answer{[this](QMessageBox* box) {
        boxes.push_back(SeenBox::of(*box));
        QStringList texts;
        if (box->defaultButton())
            texts.append(box->defaultButton()->text());
        for (QAbstractButton* button : box->buttons()) {
            if (button != box->defaultButton())
                texts.append(button->text());
        }
        buttons.push_back(texts);
        const QMessageBox::ButtonRole wanted = trust ? QMessageBox::YesRole : QMessageBox::NoRole;
        for (QAbstractButton* button : box->buttons()) {
            if (box->buttonRole(button) == wanted || box->buttons().size() == 1) {
                button->click();
                return;
            }
        }
    }};

    void SetUp() override
    {
        ASSERT_TRUE(QSslSocket::supportsSsl()) << "no TLS backend";
        ASSERT_TRUE(TestCertificates::get().made()) << "the openssl command could not make the certificates";
        MainWindowTest::SetUp();
    }

    // The connect command with 127.0.0.1, port, guest1 and "暗号化 (TLS)" checked.
    void connectWithTls(int port)
    {
        ModalAnswer<ConnectDialog> fillIn([&](ConnectDialog* dialog) {
            dialog->findChild<QCheckBox*>(QStringLiteral("tls"))->setChecked(true);
            fillInConnectDialog(dialog, port, QStringLiteral("guest1"));
        });
        ASSERT_NO_FATAL_FAILURE(choose(QStringLiteral("サーバーに接続する(&C)")));
        ASSERT_EQ(1, fillIn.count());
    }

    // Connects and logs in through peer: the login line arrives inside TLS and is answered.
    void logInThrough(TlsPeer& peer)
    {
        const int connections = peer.Connections();
        ASSERT_NO_FATAL_FAILURE(connectWithTls(peer.Port()));
        ASSERT_TRUE(waitFor([&] { return peer.Connections() > connections && peer.Received() == LOGIN; }))
            << peer.Received();
        ASSERT_TRUE(peer.Send("OK\r\nEND\r\n"));
        ASSERT_TRUE(waitFor([this] { return connectionPane() == QStringLiteral("接続"); }));
    }

    // Logs in through a server of the test's own with certificate, trusted at the question, and
    // disconnects; *port tells the port that server was on.
    void trustAndLeave(const QString& certificate, int* port = nullptr)
    {
        TlsPeer peer(certificate);
        if (port)
            *port = peer.Port();
        ASSERT_NO_FATAL_FAILURE(logInThrough(peer));
        ASSERT_NO_FATAL_FAILURE(choose(QStringLiteral("切断する(&D)")));
    }

    bool waitForBoxes(size_t count) { return waitFor([&] { return boxes.size() >= count; }); }

    static QString trusted(int port)
    {
        return QSettings().value(QStringLiteral("TrustedCertificates/127.0.0.1:%1").arg(port)).toString();
    }
};

}  // namespace

TEST_F(TlsTest, UntrustedCertificateIsTrustedOnFirstUseAndRememberedForItsHostAndPort)
{
    TlsPeer peer(QStringLiteral("first"));
    ASSERT_NO_FATAL_FAILURE(logInThrough(peer));

    // One question, telling the server, the certificate's subject and issuer, validity and
    // SHA-256 fingerprint.
    ASSERT_EQ(1u, boxes.size());
    EXPECT_EQ(QUESTION_CAPTION, boxes[0].caption);
    EXPECT_EQ(QMessageBox::Warning, boxes[0].icon);
    const QSslCertificate certificate = TestCertificates::get().certificate(QStringLiteral("first"));
    for (const QString& part : {QStringLiteral("127.0.0.1:%1").arg(peer.Port()), QStringLiteral("CN=chat.test, O=Brisko Test"),
                                fingerprintOf(QStringLiteral("first")),
                                certificate.effectiveDate().toLocalTime().toString(QStringLiteral("yyyy-MM-dd HH:mm")),
                                certificate.expiryDate().toLocalTime().toString(QStringLiteral("yyyy-MM-dd HH:mm"))}) {
        EXPECT_TRUE(boxes[0].text.contains(part)) << part.toStdString() << " in " << boxes[0].text.toStdString();
    }
    EXPECT_EQ(fingerprintOf(QStringLiteral("first")), trusted(peer.Port()));

    // The status bar tells the connection is encrypted.
    EXPECT_EQ(QStringLiteral("暗号化"), pane("encryptionPane")->text());
    EXPECT_TRUE(pane("encryptionPane")->toolTip().startsWith(QStringLiteral("TLS 1."))) << pane("encryptionPane")->toolTip().toStdString();
    ASSERT_NO_FATAL_FAILURE(choose(QStringLiteral("切断する(&D)")));
    EXPECT_EQ(QString(), pane("encryptionPane")->text());

    // The next connection to the same host and port goes through without a question.
    ASSERT_NO_FATAL_FAILURE(logInThrough(peer));
    EXPECT_EQ(1u, boxes.size());
}

TEST_F(TlsTest, TrustQuestionNamesEachProblemAndAsksSternlyForAnExpiredOrAnotherHostsCertificate)
{
    const auto date = [](const QDateTime& time) { return time.toLocalTime().toString(QStringLiteral("yyyy-MM-dd HH:mm")); };
    const QSslCertificate expired = TestCertificates::get().certificate(QStringLiteral("expired"));
    const struct {
        const char* certificate;
        QStringList problems;
        bool grave;
    } cases[] = {
        {"first", {QStringLiteral("・自己署名の証明書です (発行元による保証がありません)。")}, false},
        {"expired",
         {QStringLiteral("・有効期間が過ぎています (%1 まで)。").arg(date(expired.expiryDate())),
          QStringLiteral("・自己署名の証明書です (発行元による保証がありません)。")},
         true},
        {"otherhost",
         {QStringLiteral("・別のホストの証明書です。接続先の 127.0.0.1 の名前がありません。"),
          QStringLiteral("・自己署名の証明書です (発行元による保証がありません)。")},
         true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.certificate);
        boxes.clear();
        buttons.clear();
        TlsPeer peer(QLatin1String(c.certificate));
        ASSERT_NO_FATAL_FAILURE(logInThrough(peer));
        ASSERT_EQ(1u, boxes.size());
        EXPECT_EQ(QUESTION_CAPTION, boxes[0].caption);
        const QString server = QStringLiteral("サーバー 127.0.0.1:%1 の証明書").arg(peer.Port());
        // The problems stand one to a line below the first, before the certificate's details.
        const QString opening = c.grave ? QStringLiteral("警告: %1は信頼できません。\n").arg(server)
                                        : QStringLiteral("%1は、このコンピューターでは信頼されていません。\n").arg(server);
        EXPECT_TRUE(boxes[0].text.startsWith(opening + c.problems.join(QLatin1Char('\n')) + QStringLiteral("\n\n発行先: ")))
            << boxes[0].text.toStdString();
        EXPECT_EQ(c.grave ? QMessageBox::Critical : QMessageBox::Warning, boxes[0].icon);
        const QStringList expectedButtons = {QStringLiteral("接続しない"),
                                             c.grave ? QStringLiteral("危険を承知で信頼する") : QStringLiteral("信頼する")};
        EXPECT_EQ(expectedButtons, buttons[0]);
        ASSERT_NO_FATAL_FAILURE(choose(QStringLiteral("切断する(&D)")));
    }
}

TEST_F(TlsTest, CertificateNotTrustedConnectsNothingAndIsNotRemembered)
{
    trust = false;
    TlsPeer peer(QStringLiteral("first"));
    ASSERT_NO_FATAL_FAILURE(connectWithTls(peer.Port()));
    ASSERT_TRUE(waitForBoxes(1));
    EXPECT_EQ(QUESTION_CAPTION, boxes[0].caption);
    EXPECT_TRUE(waitFor([this] { return connectionPane() == QStringLiteral("未接続"); }));
    EXPECT_EQ(std::string(), peer.Received());
    EXPECT_EQ(QString(), trusted(peer.Port()));
    EXPECT_EQ(1u, boxes.size());
}

TEST_F(TlsTest, ChangedCertificateIsRefusedUntilTheOldTrustIsRemoved)
{
    int port = 0;
    ASSERT_NO_FATAL_FAILURE(trustAndLeave(QStringLiteral("first"), &port));
    // The server's certificate is made anew: same host, port and subject, another key.
    TlsPeer after(QStringLiteral("second"), TlsPeer::ClientCertificate::NotAsked, quint16(port));
    ASSERT_EQ(port, after.Port());
    for (int attempt = 0; attempt < 2; ++attempt) {
        boxes.clear();
        ASSERT_NO_FATAL_FAILURE(connectWithTls(port));
        ASSERT_TRUE(waitForBoxes(1));
        EXPECT_EQ(ERROR_CAPTION, boxes[0].caption);
        EXPECT_EQ(QMessageBox::Critical, boxes[0].icon);
        for (const QString& part : {QStringLiteral("前に信頼した証明書と違います"), fingerprintOf(QStringLiteral("first")),
                                    fingerprintOf(QStringLiteral("second")), QStringLiteral("[TrustedCertificates]"),
                                    QSettings().fileName(), QStringLiteral("「127.0.0.1%3A%1=」").arg(port),
                                    QStringLiteral("127.0.0.1:%1").arg(port)}) {
            EXPECT_TRUE(boxes[0].text.contains(part)) << part.toStdString() << " in " << boxes[0].text.toStdString();
        }
        EXPECT_TRUE(waitFor([this] { return connectionPane() == QStringLiteral("未接続"); }));
        EXPECT_EQ(std::string(), after.Received());
        EXPECT_EQ(fingerprintOf(QStringLiteral("first")), trusted(port));
    }

    // Once the user has removed the old trust, the new certificate is asked about as a first one.
    QSettings().remove(QStringLiteral("TrustedCertificates/127.0.0.1:%1").arg(port));
    boxes.clear();
    ASSERT_NO_FATAL_FAILURE(logInThrough(after));
    ASSERT_EQ(1u, boxes.size());
    EXPECT_EQ(QUESTION_CAPTION, boxes[0].caption);
    EXPECT_EQ(fingerprintOf(QStringLiteral("second")), trusted(port));
}

TEST_F(TlsTest, CertificateTextsAreShownAsTextNeverAsMarkup)
{
    // The certificate's subject comes from the server: the question about it and the box that
    // refuses it as a changed certificate show it as it is.
    const QString subject = QStringLiteral("CN=<h1>chat</h1><a href=\"http://x/\">link</a>, O=Brisko Test");
    ASSERT_NO_FATAL_FAILURE(trustAndLeave(QStringLiteral("markup")));
    int port = 0;
    ASSERT_NO_FATAL_FAILURE(trustAndLeave(QStringLiteral("first"), &port));
    TlsPeer after(QStringLiteral("markup"), TlsPeer::ClientCertificate::NotAsked, quint16(port));
    ASSERT_EQ(port, after.Port());
    ASSERT_NO_FATAL_FAILURE(connectWithTls(port));
    ASSERT_TRUE(waitForBoxes(3));

    // The markup certificate's question, the first certificate's, and the refusal of the changed one.
    ASSERT_EQ(3u, boxes.size());
    for (size_t i : {size_t(0), size_t(2)}) {
        EXPECT_TRUE(boxes[i].text.contains(QStringLiteral("発行先: ") + subject)) << boxes[i].text.toStdString();
    }
    EXPECT_EQ(QUESTION_CAPTION, boxes[0].caption);
    EXPECT_EQ(ERROR_CAPTION, boxes[2].caption);
    for (const SeenBox& box : boxes)
        EXPECT_EQ(Qt::PlainText, box.format) << box.text.toStdString();
}

TEST_F(TlsTest, CertificateTheSystemTrustsIsAcceptedWithoutAQuestion)
{
    TestCaTrusted caTrusted;
    TlsPeer peer(QStringLiteral("trusted"));
    ASSERT_NO_FATAL_FAILURE(logInThrough(peer));
    EXPECT_TRUE(boxes.empty());
    EXPECT_EQ(QString(), trusted(peer.Port()));
    EXPECT_EQ(QStringLiteral("暗号化"), pane("encryptionPane")->text());
}

TEST_F(TlsTest, AFloodInsideTlsArrivesWhole)
{
    // The connection reads a bounded part per pass from a bounded buffer: inside TLS too, nothing
    // stalls and nothing is lost.
    TestCaTrusted caTrusted;
    TlsPeer peer(QStringLiteral("trusted"));
    ASSERT_NO_FATAL_FAILURE(logInThrough(peer));
    constexpr int RECORDS = 3000;
    std::string flood = "OK\r\n";
    for (int i = 0; i < RECORDS; ++i)
        flood += "000000255\tflood\tline " + std::to_string(i) + "\r\n";
    ASSERT_TRUE(peer.Send(flood + "END\r\n"));
    ASSERT_TRUE(waitFor([&] { return logLines().size() == size_t(RECORDS); })) << logLines().size();
    EXPECT_EQ(QStringLiteral("flood : line %1").arg(RECORDS - 1), logLines().back().text);
}

TEST_F(TlsTest, ClientCertificateIsPresentedOnceChosen)
{
    TestCaTrusted caTrusted;
    // Without one the server refuses: a box says what is missing, at once and never as the
    // no-response time-out; also when the server only closes the connection.
    const struct {
        TlsPeer::ClientCertificate refusal;
        QString told;
    } refusals[] = {
        {TlsPeer::ClientCertificate::RequiredWithAlert, QStringLiteral("このサーバーに接続するにはクライアント証明書が必要です。")},
        {TlsPeer::ClientCertificate::RequiredSilently, QStringLiteral("サーバーがログインに応答する前に接続を閉じました。")},
    };
    for (const auto& r : refusals) {
        SCOPED_TRACE(r.told.toStdString());
        boxes.clear();
        TlsPeer peer(QStringLiteral("trusted"), r.refusal);
        ASSERT_NO_FATAL_FAILURE(connectWithTls(peer.Port()));
        ASSERT_TRUE(waitForBoxes(1));
        EXPECT_EQ(ERROR_CAPTION, boxes[0].caption);
        EXPECT_TRUE(boxes[0].text.startsWith(r.told)) << boxes[0].text.toStdString();
        EXPECT_TRUE(boxes[0].text.contains(QStringLiteral("[クライアント証明書...]"))) << boxes[0].text.toStdString();
        EXPECT_TRUE(waitFor([this] { return connectionPane() == QStringLiteral("未接続"); }));
        EXPECT_FALSE(QTest::qWaitFor([this] { return boxes.size() > 1; }, ChatConnection::NO_RESPONSE_MILLISECONDS + 1000))
            << boxes.back().text.toStdString();
    }

    // 接続(C) > クライアント証明書(K)...: the certificate and key files. A file that is no key is
    // refused at once, and the dialog stays up.
    const TestCertificates& certificates = TestCertificates::get();
    boxes.clear();
    ModalAnswer<ClientCertificateDialog> choice([&](ClientCertificateDialog* dialog) {
        dialog->findChild<QLineEdit*>(QStringLiteral("certificate"))->setText(certificates.path(QStringLiteral("client.pem")));
        dialog->findChild<QLineEdit*>(QStringLiteral("key"))->setText(certificates.path(QStringLiteral("client.pem")));
        dialog->findChild<QPushButton*>(QStringLiteral("ok"))->click();
        EXPECT_TRUE(dialog->isVisible());
        dialog->findChild<QLineEdit*>(QStringLiteral("key"))->setText(certificates.path(QStringLiteral("client.key")));
        dialog->findChild<QPushButton*>(QStringLiteral("ok"))->click();
    });
    ASSERT_NO_FATAL_FAILURE(choose(QStringLiteral("クライアント証明書(&K)...")));
    ASSERT_EQ(1, choice.count());
    ASSERT_EQ(1u, boxes.size());
    EXPECT_TRUE(boxes[0].text.startsWith(QStringLiteral("秘密鍵を読み込めませんでした"))) << boxes[0].text.toStdString();

    boxes.clear();
    TlsPeer peer(QStringLiteral("trusted"), TlsPeer::ClientCertificate::RequiredWithAlert);
    ASSERT_NO_FATAL_FAILURE(logInThrough(peer));
    EXPECT_EQ(QStringList{QStringLiteral("guest1")}, peer.PresentedCertificate().subjectInfo(QSslCertificate::CommonName));
    EXPECT_TRUE(boxes.empty());

    // Kept for the next run.
    window->close();
    EXPECT_EQ(certificates.path(QStringLiteral("client.pem")), QSettings().value(QStringLiteral("ClientCertificate/Certificate")).toString());
    EXPECT_EQ(certificates.path(QStringLiteral("client.key")), QSettings().value(QStringLiteral("ClientCertificate/Key")).toString());
}

TEST_F(TlsTest, ClientCertificateDialogReadsOnlyRegularFilesOfSaneSize)
{
    // A FIFO chosen as the key would wait for a writer and hang the window; a certificate file
    // larger than any certificate would be read only in part. Each is refused at once as a file
    // that cannot be read, and the dialog stays up.
    const TestCertificates& certificates = TestCertificates::get();
    QTemporaryDir dir;
    const QString fifo = dir.filePath(QStringLiteral("key.fifo"));
    ASSERT_EQ(0, ::mkfifo(QFile::encodeName(fifo).constData(), 0600));
    const QString large = dir.filePath(QStringLiteral("large.pem"));
    {
        QFile pem(certificates.path(QStringLiteral("client.pem")));
        QFile file(large);
        ASSERT_TRUE(pem.open(QIODevice::ReadOnly));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        ASSERT_TRUE(file.write(pem.readAll()) > 0);
        ASSERT_TRUE(file.resize(ClientCertificateDialog::MAX_FILE_BYTES + 1));  // a whole certificate first
    }
    const struct {
        QString certificate;
        QString key;
        QString told;
    } cases[] = {
        {certificates.path(QStringLiteral("client.pem")), fifo, QStringLiteral("秘密鍵を読み込めませんでした")},
        {large, certificates.path(QStringLiteral("client.key")), QStringLiteral("クライアント証明書を読み込めませんでした")},
    };
    bool waitedForAWriter = false;
    ModalAnswer<ClientCertificateDialog> choice([&](ClientCertificateDialog* dialog) {
        for (const auto& c : cases) {
            dialog->findChild<QLineEdit*>(QStringLiteral("certificate"))->setText(c.certificate);
            dialog->findChild<QLineEdit*>(QStringLiteral("key"))->setText(c.key);
            FifoWatchdog watchdog(fifo, LoopbackPeer::WAIT_MS);
            dialog->findChild<QPushButton*>(QStringLiteral("ok"))->click();
            waitedForAWriter = watchdog.finish() || waitedForAWriter;
            EXPECT_TRUE(dialog->isVisible()) << c.told.toStdString();
        }
        dialog->findChild<QPushButton*>(QStringLiteral("cancel"))->click();
    });
    ASSERT_NO_FATAL_FAILURE(choose(QStringLiteral("クライアント証明書(&K)...")));
    ASSERT_EQ(1, choice.count());
    EXPECT_FALSE(waitedForAWriter);
    ASSERT_EQ(2u, boxes.size());
    for (size_t i = 0; i < boxes.size(); ++i)
        EXPECT_TRUE(boxes[i].text.startsWith(cases[i].told)) << boxes[i].text.toStdString();
    window->close();
    EXPECT_FALSE(QSettings().contains(QStringLiteral("ClientCertificate/Certificate")));
}

TEST_F(TlsTest, ServerThatDoesNotSpeakTlsIsToldAtOnce)
{
    const std::string badCommand = cp932("ERR\r\n不正なコマンドです\r\n");
    const struct {
        const char* server;
        bool answers;  // a plain chat server answers the TLS greeting with an error reply
    } cases[] = {{"plain server answering", true}, {"server saying nothing", false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.server);
        boxes.clear();
        LoopbackPeer plain;
        ASSERT_NO_FATAL_FAILURE(connectWithTls(plain.Port()));
        ASSERT_TRUE(plain.Accept());
        ASSERT_TRUE(waitFor([&] { return !plain.Received().empty(); }));  // the TLS greeting
        if (c.answers) {
            ASSERT_TRUE(plain.Send(badCommand));
        }
        ASSERT_TRUE(QTest::qWaitFor([this] { return !boxes.empty(); }, ChatConnection::HANDSHAKE_MILLISECONDS + 3000));
        EXPECT_EQ(ERROR_CAPTION, boxes[0].caption);
        EXPECT_TRUE(boxes[0].text.startsWith(QStringLiteral("サーバーが暗号化 (TLS) で応答しませんでした。")))
            << boxes[0].text.toStdString();
        EXPECT_EQ(QStringLiteral("未接続"), connectionPane());
    }
}
