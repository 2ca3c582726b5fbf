// Brisko on a real X display (Xvfb, xcb platform), driven with xdotool the way a user works it:
// the send bar dragged out by its gripper and docked back by a double-click, the lock panes
// following the keyboard's lights, the window asking for attention when someone else writes while
// another window is active, and the real brisko program with a file named on its command line.
#include "main_window_fixture.h"

#include <QFile>
#include <QProcess>
#include <QStatusBar>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <X11/Xatom.h>
#include <X11/Xlib.h>

namespace {

constexpr int WAIT_MS = LoopbackPeer::WAIT_MS;

// Runs xdotool with args and waits for it with the event loop running, so that the window sees
// every step as it happens.
bool xdotool(const QStringList& args)
{
    QProcess process;
    process.start(QStringLiteral("xdotool"), args);
    if (!QTest::qWaitFor([&] { return process.state() == QProcess::NotRunning; }, WAIT_MS))
        return false;
    QTest::qWait(0);
    return process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
}

QStringList at(const QPoint& point)
{
    return {QStringLiteral("mousemove"), QString::number(point.x()), QString::number(point.y())};
}

struct DesktopTest : MainWindowTest {
    void SetUp() override
    {
        if (QGuiApplication::platformName() != QStringLiteral("xcb"))
            GTEST_SKIP() << "needs an X display (run under xvfb-run with QT_QPA_PLATFORM=xcb)";
        MainWindowTest::SetUp();
        window->move(0, 0);
    }
};

}  // namespace

TEST_F(DesktopTest, SendBarFloatsWhenDraggedOutAndDocksBackOnADoubleClick)
{
    SendBar* bar = sendBar();
    QWidget* gripper = bar->titleBarWidget();
    ASSERT_NE(nullptr, gripper);
    const QPoint grip = gripper->mapToGlobal(gripper->rect().center());

    // Pressed on the gripper and dragged up into the log, the bar comes off and floats.
    ASSERT_TRUE(xdotool(at(grip)));
    ASSERT_TRUE(xdotool({QStringLiteral("mousedown"), QStringLiteral("1")}));
    for (int step = 1; step <= 5; ++step)
        ASSERT_TRUE(xdotool(at(grip - QPoint(-step * 30, step * 40))));
    ASSERT_TRUE(xdotool({QStringLiteral("mouseup"), QStringLiteral("1")}));
    ASSERT_TRUE(QTest::qWaitFor([&] { return bar->isFloating() && bar->isVisible(); }, WAIT_MS));
    EXPECT_EQ(QStringLiteral("メッセージ"), bar->windowTitle());
    EXPECT_EQ(nullptr, bar->titleBarWidget());
    ASSERT_TRUE(QTest::qWaitForWindowExposed(bar));
    EXPECT_LT(bar->geometry().bottom(), window->geometry().bottom() - 50);

    // A double-click on its caption docks it back at the bottom, with its gripper.
    const QPoint caption = bar->mapToGlobal(QPoint(bar->width() / 3, bar->fontMetrics().height() / 2 + 3));
    ASSERT_TRUE(xdotool(at(caption)));
    ASSERT_TRUE(xdotool({QStringLiteral("click"), QStringLiteral("--repeat"), QStringLiteral("2"),
                         QStringLiteral("--delay"), QStringLiteral("80"), QStringLiteral("1")}));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !bar->isFloating(); }, WAIT_MS));
    EXPECT_EQ(Qt::BottomDockWidgetArea, window->dockWidgetArea(bar));
    EXPECT_EQ(gripper, bar->titleBarWidget());
}

TEST_F(DesktopTest, LockPanesShowTheLocksThatAreOn)
{
    const struct {
        const char* key;
        const char* pane;
        QString text;
    } locks[] = {
        {"Caps_Lock", "capsPane", QStringLiteral("CAP")},
        {"Num_Lock", "numPane", QStringLiteral("NUM")},
    };
    for (const auto& lock : locks) {
        ASSERT_EQ(QString(), pane(lock.pane)->text()) << lock.key;
        for (const QString& shown : {lock.text, QString()}) {
            ASSERT_TRUE(xdotool({QStringLiteral("key"), QLatin1String(lock.key)}));
            EXPECT_TRUE(QTest::qWaitFor([&] { return pane(lock.pane)->text() == shown; }, WAIT_MS))
                << lock.key << " " << shown.toStdString();
        }
    }
}

TEST_F(DesktopTest, UndoKeysActOnTheSendFieldWithTheFocus)
{
    // On X11 Alt+Backspace is none of the field's own keys: it reaches the window's undo command,
    // which acts on the field that has the focus.
    window->document()->appendLine(QStringLiteral("guest2 : in the log"), Qt::blue);
    field()->setFocus();
    ASSERT_TRUE(QTest::qWaitFor([&] { return field()->hasFocus(); }, WAIT_MS));
    QTest::keyClicks(field(), QStringLiteral("hello"));
    QTest::keyClick(field(), Qt::Key_Backspace, Qt::AltModifier);
    EXPECT_EQ(QString(), field()->text());
    EXPECT_EQ(1u, logLines().size());
}

// Hears what the window asks of a window manager: the requests to change a window's state
// (_NET_WM_STATE) that clients send to the root window.
class WindowStateRequests {
public:
    WindowStateRequests() : m_display(XOpenDisplay(nullptr))
    {
        XSelectInput(m_display, DefaultRootWindow(m_display), StructureNotifyMask);
        m_state = XInternAtom(m_display, "_NET_WM_STATE", False);
        m_demandsAttention = XInternAtom(m_display, "_NET_WM_STATE_DEMANDS_ATTENTION", False);
        XSync(m_display, False);
    }
    ~WindowStateRequests() { XCloseDisplay(m_display); }

    // The windows that asked for attention since the last call, once every request that the
    // program has made has reached the server.
    std::vector<unsigned long> attentionRequests()
    {
        if (auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>())
            XSync(x11->display(), False);
        XSync(m_display, False);
        std::vector<unsigned long> windows;
        while (XPending(m_display)) {
            XEvent event;
            XNextEvent(m_display, &event);
            if (event.type == ClientMessage && event.xclient.message_type == m_state &&
                event.xclient.data.l[0] == 1 && Atom(event.xclient.data.l[1]) == m_demandsAttention)
                windows.push_back(event.xclient.window);
        }
        return windows;
    }

private:
    Display* m_display;
    Atom m_state;
    Atom m_demandsAttention;
};

TEST_F(DesktopTest, SomeoneElsesLineAsksForAttentionWithoutTakingTheFocus)
{
    LoopbackPeer peer;
    ASSERT_NO_FATAL_FAILURE(logIn(peer, QStringLiteral("guest1")));
    WindowStateRequests requests;
    const auto receive = [&](const char* sender, const char* text) {
        const size_t before = logLines().size();
        ASSERT_TRUE(peer.Send("OK\r\n000000255\t" + std::string(sender) + "\t" + text + "\r\nEND\r\n"));
        ASSERT_TRUE(QTest::qWaitFor([&] { return logLines().size() > before; }, WAIT_MS));
    };

    // While the chat window is active, nothing is asked.
    window->activateWindow();
    ASSERT_TRUE(QTest::qWaitFor([&] { return QApplication::activeWindow() == window.get(); }, WAIT_MS));
    ASSERT_NO_FATAL_FAILURE(receive("guest2", "while you look"));
    EXPECT_TRUE(requests.attentionRequests().empty());

    // The user works in another window: the own line asks nothing, someone else's line asks for
    // attention, and the other window keeps the focus.
    QWidget other;
    other.resize(200, 100);
    other.move(700, 500);
    other.show();
    other.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&other));
    ASSERT_NO_FATAL_FAILURE(receive("guest1", "my own line"));
    EXPECT_TRUE(requests.attentionRequests().empty());
    ASSERT_NO_FATAL_FAILURE(receive("guest2", "for you"));
    EXPECT_EQ(std::vector<unsigned long>{window->winId()}, requests.attentionRequests());
    EXPECT_EQ(&other, QApplication::activeWindow());
}

// The real program, with its own settings folder.
class Brisko {
public:
    Brisko(const QString& configDir, const QStringList& arguments)
    {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("XDG_CONFIG_HOME"), configDir);
        m_process.setProcessEnvironment(environment);
        m_process.start(QStringLiteral(BRISKO_PROGRAM), arguments);
    }
    ~Brisko()
    {
        if (m_process.state() != QProcess::NotRunning) {
            m_process.kill();
            m_process.waitForFinished();
        }
    }

    // The exit status once the program has ended, or -1 when it runs on past the wait.
    int waitForExit()
    {
        if (!hasExited(WAIT_MS) || m_process.exitStatus() != QProcess::NormalExit)
            return -1;
        return m_process.exitCode();
    }
    bool hasExited(int waitMs)
    {
        return m_process.state() == QProcess::NotRunning || m_process.waitForFinished(waitMs);
    }
    QString output() { return QString::fromUtf8(m_process.readAllStandardOutput()); }
    qint64 pid() const { return m_process.processId(); }

private:
    QProcess m_process;
};

// The program's window captioned caption, focused, for keys.
bool focusWindowOf(const Brisko& brisko, const QString& caption)
{
    QProcess search;
    search.start(QStringLiteral("xdotool"), {QStringLiteral("search"), QStringLiteral("--sync"), QStringLiteral("--onlyvisible"), QStringLiteral("--pid"),
                                             QString::number(brisko.pid()), QStringLiteral("--name"),
                                             QLatin1Char('^') + caption + QLatin1Char('$')});
    if (!search.waitForFinished(WAIT_MS) || search.exitCode() != 0)
        return false;
    const QString window = QString::fromUtf8(search.readAllStandardOutput()).split(QLatin1Char('\n')).value(0);
    return QProcess::execute(QStringLiteral("xdotool"), {QStringLiteral("windowfocus"), QStringLiteral("--sync"), window}) == 0;
}

struct ProgramTest : ::testing::Test {
    QTemporaryDir dir;
    QString configDir = dir.filePath(QStringLiteral("config"));

    void SetUp() override
    {
        if (QGuiApplication::platformName() != QStringLiteral("xcb"))
            GTEST_SKIP() << "needs an X display (run under xvfb-run with QT_QPA_PLATFORM=xcb)";
    }

    QString firstRecentFile() const
    {
        const QSettings settings(configDir + QStringLiteral("/Local AppWizard-Generated Applications/Brisko.conf"),
                                 QSettings::IniFormat);
        return settings.value(QStringLiteral("Recent File List/File1")).toString();
    }
};

TEST_F(ProgramTest, AFileNamedOnTheCommandLineOpensUnderItsOwnName)
{
    const QString path = dir.filePath(QStringLiteral("café ログ〜1.rtf"));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("{\\rtf1 saved line\\par}");
    file.close();

    Brisko brisko(configDir, {path});
    ASSERT_TRUE(focusWindowOf(brisko, QStringLiteral("Brisko")));
    // ﾌｧｲﾙ(F) > ｱﾌﾟﾘｹｰｼｮﾝの終了(X): the recent-file list, with the file first, is written back.
    ASSERT_TRUE(xdotool({QStringLiteral("key"), QStringLiteral("alt+f")}));
    ASSERT_TRUE(xdotool({QStringLiteral("key"), QStringLiteral("x")}));
    EXPECT_EQ(0, brisko.waitForExit());
    EXPECT_EQ(path, firstRecentFile());
}

TEST_F(ProgramTest, AFileThatCannotBeOpenedIsToldAndEndsTheProgram)
{
    const QString path = dir.filePath(QStringLiteral("ログ〜1 missing.rtf"));
    Brisko brisko(configDir, {path});
    // The box, captioned with the program's name, comes up without the main window.
    ASSERT_TRUE(focusWindowOf(brisko, QStringLiteral("Brisko")));
    // Enter answers it once the box has taken the keyboard, which the test cannot see: the user
    // presses again until the program has gone.
    EXPECT_TRUE(QTest::qWaitFor([&] {
        return !xdotool({QStringLiteral("key"), QStringLiteral("Return")}) || brisko.hasExited(100);
    }, WAIT_MS));
    EXPECT_EQ(1, brisko.waitForExit());
    EXPECT_EQ(QString(), firstRecentFile());
}
