// Brisko on a real X display (Xvfb, xcb platform) with the real chatd's test builds (a 1-second
// tick; a 4-second idle time-out for the roster), Brisko on its short test timers: the roster
// beside the log follows others' logins, logouts and time-outs, and a newcomer sees what was said
// before, set apart, each line once, also after a connection made again.
#include "main_window_fixture.h"
#include "plain_client.h"
#include "server_fixture.h"

#include <QListWidget>

#include <algorithm>
#include <csignal>
#include <map>

namespace {

// For what comes on the server's tick, after a time-out, or after a few attempts to connect again.
constexpr int TICKS_MS = 12000;

constexpr QRgb RED = 0xFFFF0000;
constexpr QRgb BLUE = 0xFF0000FF;
const QString HISTORY_END = QStringLiteral("―― ここまでが以前の発言 ――");

struct RosterHistoryTest : MainWindowTest {
    TempDirectory directory;
    int port = free_port();
    std::unique_ptr<Chatd> server;
    std::vector<SeenBox> boxes;
    ModalAnswer<QMessageBox> answer{[this](QMessageBox* box) {
        boxes.push_back(SeenBox::of(*box));
        box->button(QMessageBox::Ok)->click();
    }};

    void SetUp() override
    {
        if (QGuiApplication::platformName() != QStringLiteral("xcb"))
            GTEST_SKIP() << "needs an X display (run under xvfb-run with QT_QPA_PLATFORM=xcb)";
        MainWindowTest::SetUp();
    }

    void startServer(const std::string& program)
    {
        server = std::make_unique<Chatd>(program, directory.path(), std::to_string(port));
        ASSERT_TRUE(server->wait_listening(port)) << server->error_output();
    }
    void logInAs(const QString& handle)
    {
        window->session()->connectDialog()->setColour(Qt::red);
        ModalAnswer<ConnectDialog> fillIn([&](ConnectDialog* dialog) { fillInConnectDialog(dialog, port, handle); });
        ASSERT_NO_FATAL_FAILURE(choose(QStringLiteral("サーバーに接続する(&C)")));
        ASSERT_TRUE(QTest::qWaitFor([&] { return connectionPane() == QStringLiteral("接続"); }, TICKS_MS));
    }
    // A plain client logged in as name in blue.
    std::unique_ptr<PlainClient> plainClient(const char* name)
    {
        auto client = std::make_unique<PlainClient>(port);
        EXPECT_TRUE(client->waitConnected());
        client->send(cp932((std::string("LGIN 000000255 ") + name + "\r\n").c_str()));
        EXPECT_TRUE(client->waitReceived("END\r\n", TICKS_MS));
        return client;
    }

    QStringList roster() const
    {
        QStringList names;
        auto* list = window->findChild<QDockWidget*>(QStringLiteral("rosterDock"))->findChild<QListWidget*>();
        for (int i = 0; i < list->count(); ++i)
            names.append(list->item(i)->text());
        return names;
    }
    bool waitForRoster(const QStringList& names)
    {
        return QTest::qWaitFor([&] { return roster() == names; }, TICKS_MS);
    }
    bool waitForLine(const ShownLine& line)
    {
        return QTest::qWaitFor([&] {
            const std::vector<ShownLine> lines = logLines();
            return std::find(lines.begin(), lines.end(), line) != lines.end();
        }, TICKS_MS);
    }
};

ShownLine said(const char* name, const char* text, QRgb colour)
{
    return {QString::fromUtf8(name) + QStringLiteral(" : ") + QString::fromUtf8(text), colour};
}
ShownLine notice(const char* nameAndWhat, QRgb colour)
{
    return {QStringLiteral("メッセージ : ") + QString::fromUtf8(nameAndWhat), colour};
}

}  // namespace

TEST_F(RosterHistoryTest, RosterBesideTheLogFollowsOthersLoginsLogoutsAndTimeOuts)
{
    ASSERT_NO_FATAL_FAILURE(startServer(chatd_short_idle_program()));
    ASSERT_NO_FATAL_FAILURE(logInAs(QStringLiteral("あかね")));
    auto* dock = window->findChild<QDockWidget*>(QStringLiteral("rosterDock"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return dock->isVisible(); }, TICKS_MS));
    EXPECT_TRUE(waitForRoster({QStringLiteral("あかね")}));
    EXPECT_EQ(Qt::RightDockWidgetArea, window->dockWidgetArea(dock));
    EXPECT_GT(dock->x(), log()->x() + log()->width() - 1);  // beside the log, on its right

    std::unique_ptr<PlainClient> blue = plainClient("ブルー");
    EXPECT_TRUE(waitForRoster({QStringLiteral("あかね"), QStringLiteral("ブルー")}));
    blue.reset();  // closes: logged out
    EXPECT_TRUE(waitForLine(notice("ブルーがログアウトしました", BLUE)));
    EXPECT_TRUE(waitForRoster({QStringLiteral("あかね")}));

    // One that says nothing is timed out by the server; Brisko keeps its own seat.
    std::unique_ptr<PlainClient> green = plainClient("みどり");
    EXPECT_TRUE(waitForRoster({QStringLiteral("あかね"), QStringLiteral("みどり")}));
    EXPECT_TRUE(waitForLine(notice("みどりはタイムアウトのためログアウトされました", BLUE)));
    EXPECT_TRUE(waitForRoster({QStringLiteral("あかね")}));
    EXPECT_EQ(QStringLiteral("接続"), connectionPane());
    EXPECT_TRUE(boxes.empty());
}

TEST_F(RosterHistoryTest, NewcomerSeesWhatWasSaidBeforeSetApartOnceAlsoAfterAReconnect)
{
    ASSERT_NO_FATAL_FAILURE(startServer(chatd_fast_program()));
    std::unique_ptr<PlainClient> blue = plainClient("ブルー");
    blue->send(cp932("SEND 一つ目\r\nSEND 二つ目\r\n"));
    ASSERT_TRUE(blue->waitReceived(cp932("二つ目"), TICKS_MS));

    ASSERT_NO_FATAL_FAILURE(logInAs(QStringLiteral("あかね")));
    ASSERT_TRUE(waitForLine({HISTORY_END, 0xFF5A5A5A}));
    blue->send(cp932("SEND 三つ目\r\n"));
    ASSERT_TRUE(waitForLine(said("ブルー", "三つ目", BLUE)));
    const std::vector<ShownLine> first = {
        notice("ブルーがログインしました", BLUE), said("ブルー", "一つ目", BLUE), said("ブルー", "二つ目", BLUE),
        notice("あかねがログインしました", RED),  {HISTORY_END, 0xFF5A5A5A},    said("ブルー", "三つ目", BLUE),
    };
    EXPECT_EQ(first, logLines());

    // The server restarts; someone says something while Brisko is still connecting again (or
    // just after: then it comes live). Either way every line is in the log once.
    blue.reset();
    ASSERT_EQ(0, ::kill(server->pid(), SIGTERM));
    ASSERT_EQ(0, server->wait_exit());
    ASSERT_TRUE(QTest::qWaitFor([&] { return connectionPane() == QStringLiteral("再接続中..."); }, TICKS_MS));
    ASSERT_NO_FATAL_FAILURE(startServer(chatd_fast_program()));
    std::unique_ptr<PlainClient> green = plainClient("みどり");
    green->send(cp932("SEND 留守の間に\r\n"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return connectionPane() == QStringLiteral("接続"); }, TICKS_MS));
    ASSERT_TRUE(waitForLine(said("みどり", "留守の間に", BLUE)));
    QTest::qWait(2000);  // two ticks: anything that would come twice has come

    const std::vector<ShownLine> lines = logLines();
    std::map<QString, int> times;
    for (const ShownLine& line : lines)
        ++times[line.text];
    for (const auto& [text, count] : times) {
        // The user's own login notice is said again by the new login.
        const int expected = text == HISTORY_END || text == first[3].text ? 2 : 1;
        EXPECT_EQ(expected, count) << text.toStdString();
    }
    // What came before the loss is as it was; the return's history ends with the new login.
    EXPECT_TRUE(std::equal(first.begin(), first.end(), lines.begin()));
    const auto secondEnd = std::find(lines.begin() + long(first.size()), lines.end(), ShownLine{HISTORY_END, 0xFF5A5A5A});
    ASSERT_NE(lines.end(), secondEnd);
    EXPECT_EQ(first[3], *(secondEnd - 1));
    EXPECT_EQ(1u, boxes.size());  // the server's stop
}
