// Two chat windows and the real chatd: each logs in with its own colour, both see each other's
// lines and the notices in the right colours, both are told when the server stops (and try to
// connect again until told to stop), and nothing typed in one is lost on its way to the other.
#include "main_window_fixture.h"
#include "server_fixture.h"

#include <QClipboard>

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

// The window's own line below the lines said before its login.
const QString HISTORY_END = QStringLiteral("―― ここまでが以前の発言 ――");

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
        field()->setText(text);
        m_window.findChild<SendBar*>()->findChild<QPushButton*>(QStringLiteral("sendButton"))->click();
    }

    // Pastes the text into the send bar's field with Ctrl+V.
    void paste(const QString& text)
    {
        QApplication::clipboard()->setText(text);
        field()->setFocus();
        QTest::keyClick(field(), Qt::Key_V, Qt::ControlModifier);
    }

    SingleLineEdit* field() const { return m_window.findChild<SendBar*>()->field(); }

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

// The texts of the lines that users posted (not the notices, nor the window's own lines), in the
// log's order.
std::vector<QString> postedTexts(const std::vector<ShownLine>& lines)
{
    const QString separator = QStringLiteral(" : ");
    std::vector<QString> texts;
    for (const ShownLine& line : lines) {
        if (!line.text.startsWith(QStringLiteral("メッセージ") + separator) && !line.text.startsWith(QStringLiteral("―― ")))
            texts.push_back(line.text.mid(line.text.indexOf(separator) + separator.size()));
    }
    return texts;
}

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
    // window's own: below each login's history, and the last, for the lost connection.
    for (const ChatWindow* client : {&first, &second}) {
        std::vector<ShownLine> lines = client->log();
        ASSERT_FALSE(lines.empty());
        EXPECT_TRUE(lines.back().text.endsWith(QStringLiteral(" サーバーとの接続が切れました。再接続します ――")))
            << lines.back().text.toStdString();
        lines.pop_back();
        for (const ShownLine& line : lines)
            EXPECT_TRUE(line.text == HISTORY_END || line.colour == RED || line.colour == BLUE) << line.text.toStdString();
    }
}

// A long Japanese line, a paste of three lines and a character that code page 932 cannot carry,
// from a user whose name the server cuts at 30 bytes (its 30th byte is the first half of 田): the
// other window sees every character once and in order.
TEST(TwoClients, NothingTypedIsLostOnTheWay)
{
    TempDirectory directory;
    const int port = free_port();
    Chatd server(chatd_fast_program(), directory.path(), std::to_string(port));
    ASSERT_TRUE(server.wait_listening(port));
    ASSERT_EQ(-1, server.wait_exit(Milliseconds(300))) << server.error_output();

    ChatWindow first;
    ChatWindow second;
    ASSERT_NO_FATAL_FAILURE(second.logIn(port, SECOND, Qt::blue));
    ASSERT_NO_FATAL_FAILURE(first.logIn(port, QStringLiteral("a山田太郎山田太郎山田太郎山田太郎"), Qt::red));

    QString longLine;
    while (longLine.size() < 300)
        longLine += QStringLiteral("いろはにほへと表示ソ、");
    longLine.truncate(300);
    first.say(longLine);
    EXPECT_EQ(QString(), first.field()->text());
    // The room is 212 bytes a post with a 30-byte name: 600 bytes go as three posts.
    EXPECT_TRUE(QTest::qWaitFor([&] { return postedTexts(second.log()).size() == 3; }, TICKS_MS));

    first.paste(QStringLiteral("一行目\n二行目\r\n三行目"));
    EXPECT_EQ(QString(), first.field()->text());

    std::vector<SeenBox> boxes;
    ModalAnswer<QMessageBox> answer([&](QMessageBox* box) {
        boxes.push_back(SeenBox::of(*box));
        // The first time the user goes back to the field; the second, the character goes as '?'.
        const QString choice = boxes.size() == 1 ? QStringLiteral("送信しない") : QStringLiteral("「?」にして送信");
        for (QAbstractButton* button : box->buttons()) {
            if (button->text() == choice)
                button->click();
        }
    });
    first.say(QStringLiteral("絵文字😀"));
    ASSERT_EQ(1u, boxes.size());
    EXPECT_TRUE(boxes[0].text.contains(QStringLiteral("「😀」 U+1F600")));
    EXPECT_EQ(QStringLiteral("絵文字😀"), first.field()->text());
    first.say(first.field()->text());
    EXPECT_EQ(2u, boxes.size());

    const std::vector<QString> expected = {longLine.left(106), longLine.mid(106, 106), longLine.mid(212),
                                           QStringLiteral("一行目"), QStringLiteral("二行目"),
                                           QStringLiteral("三行目"), QStringLiteral("絵文字?")};
    EXPECT_TRUE(QTest::qWaitFor([&] { return postedTexts(second.log()) == expected; }, TICKS_MS));
    EXPECT_EQ(expected, postedTexts(second.log()));
    EXPECT_EQ(expected, postedTexts(first.log()));
}
