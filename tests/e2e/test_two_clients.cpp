// Two chat windows and the real chatd: each logs in with its own colour, both see each other's
// lines and the notices in the right colours, and both are told when the server stops (and try to
// connect again until told to stop).
#include "main_window_fixture.h"
#include "server_fixture.h"

#include <algorithm>
#include <csignal>

namespace {

// A deadline for what comes on the server's tick: the test build's tick is a second long (the
// shipped 5-second tick has a server test of its own).
constexpr int TICKS_MS = 12000;

constexpr QRgb RED = 0xFFFF0000;
constexpr QRgb BLUE = 0xFF0000FF;

const QString FIRST = QStringLiteral("あかね");
const QString SECOND = QStringLiteral("ブルー");
const QString FIRST_TEXT = QStringLiteral("こんにちは、ブルーさん");
const QString SECOND_TEXT = QStringLiteral("やあ　あかねさん 表示ソ");

ShownLine said(const QString& name, const QString& text, QRgb colour)
{
    return {name + QStringLiteral(" : ") + text, colour};
}
ShownLine notice(const QString& name, const QString& what, QRgb colour)
{
    return {QStringLiteral("メッセージ : ") + name + what, colour};
}

// One chat window as its user works it: the menus, the connect dialog, the send bar.
class ChatWindow {
public:
    ChatWindow() { m_window.show(); }

    void choose(const QString& text) { chooseMenuItem(m_window, text); }

    void logIn(int port, const QString& handle, const QColor& colour)
    {
        m_window.session()->connectDialog()->setColour(colour);
        ModalAnswer<ConnectDialog> fillIn([&](ConnectDialog* dialog) { fillInConnectDialog(dialog, port, handle); });
        ASSERT_NO_FATAL_FAILURE(choose(QStringLiteral("サーバーに接続する(&C)")));
        ASSERT_TRUE(QTest::qWaitFor([&] { return pane() == QStringLiteral("接続"); }, TICKS_MS));
    }

    // Types the text into the send bar and presses "送信".
    void say(const QString& text)
    {
        SendBar* bar = m_window.findChild<SendBar*>();
        bar->field()->setText(text);
        bar->findChild<QPushButton*>(QStringLiteral("sendButton"))->click();
    }

    std::vector<ShownLine> log() const { return shownLinesOf(*m_window.chatView()->document()); }
    bool waitForLine(const ShownLine& line) const
    {
        return QTest::qWaitFor([&] {
            const std::vector<ShownLine> lines = log();
            return std::find(lines.begin(), lines.end(), line) != lines.end();
        }, TICKS_MS);
    }
    QString pane() const { return m_window.findChild<QLabel*>(QStringLiteral("connectionPane"))->text(); }
    const MainWindow* window() const { return &m_window; }

private:
    MainWindow m_window;
};

// Whether lines holds expected in this order, other lines between them allowed.
bool inOrder(const std::vector<ShownLine>& lines, const std::vector<ShownLine>& expected)
{
    auto next = lines.begin();
    for (const ShownLine& line : expected) {
        next = std::find(next, lines.end(), line);
        if (next == lines.end())
            return false;
        ++next;
    }
    return true;
}

}  // namespace

TEST(TwoClients, ChatThroughTheRealServerUntilItStops)
{
    TempDirectory directory;
    const int port = free_port();
    Chatd server(chatd_fast_program(), directory.path(), std::to_string(port));
    ASSERT_TRUE(server.wait_listening(port));
    // Still running: the port is ours, not another test's server that took it first.
    ASSERT_EQ(-1, server.wait_exit(Milliseconds(300))) << server.error_output();

    // Every box, with the window it came up over.
    std::vector<std::pair<const QWidget*, SeenBox>> boxes;
    ModalAnswer<QMessageBox> answer([&](QMessageBox* box) {
        boxes.push_back({box->parentWidget() ? box->parentWidget()->window() : nullptr,
                         SeenBox::of(*box)});
        box->button(QMessageBox::Ok)->click();
    });

    // The second client logs in first, so that it sees the first one's login notice.
    ChatWindow first;
    ChatWindow second;
    ASSERT_NO_FATAL_FAILURE(second.logIn(port, SECOND, Qt::blue));
    ASSERT_NO_FATAL_FAILURE(first.logIn(port, FIRST, Qt::red));
    EXPECT_TRUE(second.waitForLine(notice(FIRST, QStringLiteral("がログインしました"), RED)));

    first.say(FIRST_TEXT);
    EXPECT_TRUE(first.waitForLine(said(FIRST, FIRST_TEXT, RED)));
    EXPECT_TRUE(second.waitForLine(said(FIRST, FIRST_TEXT, RED)));
    second.say(SECOND_TEXT);
    EXPECT_TRUE(second.waitForLine(said(SECOND, SECOND_TEXT, BLUE)));
    EXPECT_TRUE(first.waitForLine(said(SECOND, SECOND_TEXT, BLUE)));

    // Out and in again: the first client sees both notices in the second one's colour.
    ASSERT_NO_FATAL_FAILURE(second.choose(QStringLiteral("切断する(&D)")));
    EXPECT_EQ(QStringLiteral("未接続"), second.pane());
    ASSERT_NO_FATAL_FAILURE(second.logIn(port, SECOND, Qt::blue));
    EXPECT_TRUE(first.waitForLine(notice(SECOND, QStringLiteral("がログインしました"), BLUE)));

    ASSERT_EQ(0, ::kill(server.pid(), SIGTERM));
    const SeenBox stopped{QStringLiteral("エラー"), QStringLiteral("サーバーが停止しました"), QMessageBox::Critical};
    for (ChatWindow* client : {&first, &second}) {
        EXPECT_TRUE(QTest::qWaitFor([&] { return client->pane() == QStringLiteral("再接続中..."); }, TICKS_MS));
        EXPECT_TRUE(QTest::qWaitFor([&] {
            return std::count_if(boxes.begin(), boxes.end(), [&](const auto& box) {
                       return box.first == client->window() && box.second == stopped;
                   }) == 1;
        }, TICKS_MS));
        ASSERT_NO_FATAL_FAILURE(client->choose(QStringLiteral("切断する(&D)")));
        EXPECT_EQ(QStringLiteral("未接続"), client->pane());
    }
    EXPECT_EQ(2u, boxes.size());

    EXPECT_TRUE(inOrder(first.log(), {said(FIRST, FIRST_TEXT, RED), said(SECOND, SECOND_TEXT, BLUE),
                                      notice(SECOND, QStringLiteral("がログアウトしました"), BLUE),
                                      notice(SECOND, QStringLiteral("がログインしました"), BLUE)}));
    EXPECT_TRUE(inOrder(second.log(), {notice(FIRST, QStringLiteral("がログインしました"), RED),
                                       said(FIRST, FIRST_TEXT, RED), said(SECOND, SECOND_TEXT, BLUE)}));
    // Every line in the log is one of the two users' or a notice, in its user's colour, but the
    // last: the window's own line for the lost connection.
    for (const ChatWindow* client : {&first, &second}) {
        std::vector<ShownLine> lines = client->log();
        ASSERT_FALSE(lines.empty());
        EXPECT_TRUE(lines.back().text.endsWith(QStringLiteral(" サーバーとの接続が切れました。再接続します ――")))
            << lines.back().text.toStdString();
        lines.pop_back();
        for (const ShownLine& line : lines)
            EXPECT_TRUE(line.colour == RED || line.colour == BLUE) << line.text.toStdString();
    }
}
