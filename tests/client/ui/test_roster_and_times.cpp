// Beside the log, who is logged in; in it, what was said before the login, set apart; and the
// arrival time before each line when the user asks for it. Against the scripted server, answering
// as chatd 1.0.1 does, or refusing as an older chatd does.
#include "main_window_fixture.h"

#include "rosterdock.h"

#include <QAccessible>
#include <QListWidget>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTextBlock>

namespace {

constexpr QRgb RED = 0xFFFF0000;
constexpr QRgb BLUE = 0xFF0000FF;

const QString ROSTER_ITEM = QStringLiteral("ログイン中のメンバー(&L)");
const QString TIMES_ITEM = QStringLiteral("時刻を表示(&M)");
const QString HISTORY_END = QStringLiteral("―― ここまでが以前の発言 ――");
const std::string BAD_COMMAND = cp932("ERR\r\nコマンドが正しくありません\r\n");

struct RosterTest : MainWindowTest {
    LoopbackPeer peer;

    RosterDock* dock() const { return window->findChild<RosterDock*>(); }
    QListWidget* list() const { return dock()->findChild<QListWidget*>(); }
    // The names shown, each with its colour.
    std::vector<ShownLine> members() const
    {
        std::vector<ShownLine> shown;
        for (int i = 0; i < list()->count(); ++i)
            shown.push_back({list()->item(i)->text(), list()->item(i)->foreground().color().rgb()});
        return shown;
    }
    // The menu item, whatever it says after its name.
    QAction* rosterItem() const
    {
        for (QAction* top : window->menuBar()->actions()) {
            for (QAction* item : top->menu()->actions()) {
                if (item->text().startsWith(ROSTER_ITEM))
                    return item;
            }
        }
        return nullptr;
    }

    // Logs in and answers the two questions as chatd 1.0.1 does.
    void logInAndAnswer(const std::string& history, const std::string& roster)
    {
        ASSERT_NO_FATAL_FAILURE(logIn(peer));
        ASSERT_TRUE(peer.Send("HIST\r\n" + history + "END\r\nMEMB\r\n" + roster + "END\r\n"));
    }
};

}  // namespace

TEST_F(RosterTest, RosterShowsWhoIsLoggedInInTheirColoursAndFollowsTheNotices)
{
    // Before any server has told who is there, the window is as it always was.
    EXPECT_FALSE(dock()->isVisible());
    EXPECT_FALSE(rosterItem()->isEnabled());
    const int logWidth = log()->width();

    BoxRecorder boxes;
    ASSERT_NO_FATAL_FAILURE(logInAndAnswer("", cp932("000000255\tブルー\r\n255000000\tguest1\r\n")));
    ASSERT_TRUE(waitFor([&] { return dock()->isVisible(); }));
    EXPECT_EQ((std::vector<ShownLine>{{QStringLiteral("ブルー"), BLUE}, {QStringLiteral("guest1"), RED}}), members());
    EXPECT_EQ(Qt::RightDockWidgetArea, window->dockWidgetArea(dock()));
    EXPECT_EQ(QStringLiteral("ログイン中 (2 人)"), dock()->windowTitle());
    EXPECT_TRUE(rosterItem()->isEnabled());
    EXPECT_TRUE(rosterItem()->isChecked());
    ASSERT_TRUE(waitFor([&] { return log()->width() < logWidth; }));  // beside the log
    // On the log's white page, as plain text, read by name.
    EXPECT_EQ(QColor(Qt::white).rgb(), list()->palette().color(QPalette::Base).rgb());
    EXPECT_EQ(QStringLiteral("ログイン中のメンバー"), QAccessible::queryAccessibleInterface(list())->text(QAccessible::Name));

    // A notice: the roster is asked again, and shown as answered.
    const std::string asked = peer.Received();
    ASSERT_TRUE(peer.Send("OK\r\n" + cp932("000255000\tメッセージ\tみどりがログインしました\r\n") + "END\r\n"));
    ASSERT_TRUE(peer.WaitReceived(asked + "MEMB\r\n"));
    ASSERT_TRUE(peer.Send("MEMB\r\n" + cp932("000000255\tブルー\r\n255000000\tguest1\r\n000255000\tみどり\r\n") +
                          "END\r\n"));
    ASSERT_TRUE(waitFor([&] { return list()->count() == 3; }));
    EXPECT_EQ(QStringLiteral("みどり"), list()->item(2)->text());

    // The menu hides it and shows it again; its own close button hides it too.
    ASSERT_NO_FATAL_FAILURE(choose(ROSTER_ITEM));
    EXPECT_FALSE(dock()->isVisible());
    EXPECT_FALSE(rosterItem()->isChecked());
    ASSERT_NO_FATAL_FAILURE(choose(ROSTER_ITEM));
    EXPECT_TRUE(dock()->isVisible());
    dock()->close();
    EXPECT_FALSE(dock()->isVisible());
    EXPECT_FALSE(rosterItem()->isChecked());
    ASSERT_NO_FATAL_FAILURE(choose(ROSTER_ITEM));
    EXPECT_TRUE(dock()->isVisible());

    // Without a connection nobody is known; the dock stays where it is.
    ASSERT_NO_FATAL_FAILURE(choose(QStringLiteral("切断する(&D)")));
    EXPECT_EQ(0, list()->count());
    EXPECT_EQ(QStringLiteral("ログイン中"), dock()->windowTitle());
    EXPECT_TRUE(boxes.boxes.empty());
}

TEST_F(RosterTest, OlderServerThatRefusesBothQuestionsShowsNoBoxNoRosterNoHistory)
{
    // The roster of a server before: the older one's refusal hides it.
    ASSERT_NO_FATAL_FAILURE(logInAndAnswer("", "255000000\tguest1\r\n"));
    ASSERT_TRUE(waitFor([&] { return dock()->isVisible(); }));
    ASSERT_NO_FATAL_FAILURE(choose(QStringLiteral("切断する(&D)")));

    BoxRecorder boxes;
    ASSERT_NO_FATAL_FAILURE(logIn(peer));
    ASSERT_TRUE(peer.Send(BAD_COMMAND + BAD_COMMAND + "OK\r\n000000255\tb\tafter\r\nEND\r\n"));
    ASSERT_TRUE(waitFor([&] { return !logLines().empty(); }));
    QTest::qWait(100);
    EXPECT_TRUE(boxes.boxes.empty());
    EXPECT_FALSE(dock()->isVisible());
    EXPECT_FALSE(rosterItem()->isEnabled());
    EXPECT_EQ(ROSTER_ITEM + QStringLiteral(" (このサーバーにはありません)"), rosterItem()->text());
    // Nothing of the older server's but its line: no history and no line below one.
    EXPECT_EQ((std::vector<ShownLine>{{QStringLiteral("b : after"), BLUE}}), logLines());
}

TEST_F(RosterTest, HistoryComesInItsColoursAboveALineThatMarksWhereItEnds)
{
    ASSERT_NO_FATAL_FAILURE(logInAndAnswer("000000255\tb\tearlier\r\n" +
                                               cp932("255000000\tメッセージ\tguest1がログインしました\r\n"),
                                           "255000000\tguest1\r\n"));
    ASSERT_TRUE(peer.Send("OK\r\n000000255\tb\tnow\r\nEND\r\nHIST\r\nEND\r\n"));  // a second history is empty
    ASSERT_TRUE(waitFor([&] { return logLines().size() == 4; }));
    QTest::qWait(100);
    EXPECT_EQ((std::vector<ShownLine>{{QStringLiteral("b : earlier"), BLUE},
                                      {QStringLiteral("メッセージ : guest1がログインしました"), RED},
                                      {HISTORY_END, 0xFF5A5A5A},
                                      {QStringLiteral("b : now"), BLUE}}),
              logLines());
    // The line of the window's own: italic on a ground, as no sender's line can be.
    const QTextCharFormat look = log()->document()->findBlockByNumber(2).begin().fragment().charFormat();
    EXPECT_TRUE(look.fontItalic());
    EXPECT_NE(Qt::NoBrush, look.background().style());
}

TEST_F(RosterTest, TimesGoBeforeTheLinesThatArriveWhileTheyAreOnInTheLogAndInTheSavedFile)
{
    EXPECT_FALSE(menuItem(TIMES_ITEM)->isChecked());  // off at first
    ASSERT_NO_FATAL_FAILURE(logInAndAnswer("000000255\tb\tearlier\r\n", "255000000\tguest1\r\n"));
    ASSERT_TRUE(peer.Send("OK\r\n000000255\tb\twithout\r\nEND\r\n"));
    ASSERT_TRUE(waitFor([&] { return logLines().size() == 3; }));

    ASSERT_NO_FATAL_FAILURE(choose(TIMES_ITEM));
    EXPECT_TRUE(menuItem(TIMES_ITEM)->isChecked());
    ASSERT_TRUE(peer.Send("OK\r\n000000255\tb\twith\r\n255000000\tguest1\tmine\r\nEND\r\n"));
    ASSERT_TRUE(waitFor([&] { return logLines().size() == 5; }));
    ASSERT_NO_FATAL_FAILURE(choose(TIMES_ITEM));
    ASSERT_TRUE(peer.Send("OK\r\n000000255\tb\toff again\r\nEND\r\n"));
    ASSERT_TRUE(waitFor([&] { return logLines().size() == 6; }));

    const QRegularExpression timed(QStringLiteral("^\\d\\d:\\d\\d (b : with|guest1 : mine)$"));
    const auto expectShown = [&](const QStringList& shown) {
        ASSERT_EQ(6, shown.size());
        EXPECT_EQ(QStringLiteral("b : earlier"), shown[0]);
        EXPECT_EQ(HISTORY_END, shown[1]);
        EXPECT_EQ(QStringLiteral("b : without"), shown[2]);
        EXPECT_TRUE(timed.match(shown[3]).hasMatch()) << shown[3].toStdString();
        EXPECT_TRUE(timed.match(shown[4]).hasMatch()) << shown[4].toStdString();
        EXPECT_EQ(QStringLiteral("b : off again"), shown[5]);
    };
    QStringList shown;
    for (const ShownLine& line : logLines())
        shown.append(line.text);
    expectShown(shown);
    // In its sender's colour, the time too.
    EXPECT_EQ(BLUE, logLines()[3].colour);

    // Saved, the file carries what the log shows.
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("log.rtf"));
    ASSERT_TRUE(window->document()->save(path));
    LogDocument saved;
    ASSERT_TRUE(saved.load(path));
    QStringList read;
    for (const ShownLine& line : shownLinesOf(*saved.textDocument()))
        read.append(line.text);
    expectShown(read);

    // Remembered for the next start: on, then off.
    for (bool on : {true, false}) {
        if (menuItem(TIMES_ITEM)->isChecked() != on) {
            ASSERT_NO_FATAL_FAILURE(choose(TIMES_ITEM));
        }
        window->close();
        window = std::make_unique<MainWindow>();
        EXPECT_EQ(on, menuItem(TIMES_ITEM)->isChecked());
        EXPECT_EQ(on, window->session()->showsTimes());
    }
}

TEST_F(RosterTest, RostersPlaceAndBeingHiddenAreRemembered)
{
    ASSERT_NO_FATAL_FAILURE(logInAndAnswer("", "255000000\tguest1\r\n"));
    ASSERT_TRUE(waitFor([&] { return dock()->isVisible(); }));
    window->addDockWidget(Qt::LeftDockWidgetArea, dock());
    window->close();

    // Next start: hidden until a server tells who is there, then on the left.
    window = std::make_unique<MainWindow>();
    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    EXPECT_FALSE(dock()->isVisible());
    ASSERT_NO_FATAL_FAILURE(logInAndAnswer("", "255000000\tguest1\r\n"));
    ASSERT_TRUE(waitFor([&] { return dock()->isVisible(); }));
    EXPECT_EQ(Qt::LeftDockWidgetArea, window->dockWidgetArea(dock()));

    // Hidden by the user, it stays hidden at the next start, also once the roster has come.
    ASSERT_NO_FATAL_FAILURE(choose(ROSTER_ITEM));
    window->close();
    window = std::make_unique<MainWindow>();
    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    ASSERT_NO_FATAL_FAILURE(logInAndAnswer("", "255000000\tguest1\r\n"));
    ASSERT_TRUE(waitFor([&] { return list()->count() == 1; }));
    EXPECT_FALSE(dock()->isVisible());
    EXPECT_TRUE(rosterItem()->isEnabled());
    EXPECT_FALSE(rosterItem()->isChecked());
}
