// Two chat clients and the real chatd: each logs in with its own colour, both see each other's
// lines and the notices in the right colours, and both are told when the server stops.
//
// One process holds one chat window, so the second client is this test program started again in
// the role "second" (TwoClients.SecondClientRole); it writes what its window showed to a file.
#include "chat_engine_fixture.h"
#include "server_fixture.h"

#include <QAbstractButton>
#include <QCoreApplication>
#include <QFile>
#include <QLineEdit>
#include <QProcess>
#include <QProcessEnvironment>

#include <algorithm>
#include <csignal>

namespace {

// Long enough for two of the server's 5-second ticks.
constexpr int TICKS_MS = 12000;
// The second client gives up when the first does not go on.
constexpr int SECOND_CLIENT_MS = 60000;

constexpr QRgb RED = 0xFFFF0000;
constexpr QRgb BLUE = 0xFF0000FF;

const char16_t FIRST_HANDLE[] = u"あかね";
const char16_t SECOND_HANDLE[] = u"ブルー";
const char16_t FIRST_TEXT[] = u"こんにちは、ブルーさん";
const char16_t SECOND_TEXT[] = u"やあ　あかねさん 表示ソ";

QString LineOf(const char16_t* name, const char16_t* text)
{
    return Q(name) + Q(u" : ") + Q(text);
}
QString NoticeOf(const char16_t* name, const char16_t* notice)
{
    return Q(u"メッセージ : ") + Q(name) + Q(notice);
}

// One chat window working against chatd on `port`: the user's actions and what the window shows.
class ChatWindow {
public:
    explicit ChatWindow(int port) : m_port(port)
    {
        m_window.Create();
        AfxSetMessageBoxHook([this](const AfxMessageBoxCall& call) {
            boxes.push_back(call);
            return IDOK;
        });
        AfxSetModalHook([this](QWidget* dialog) {
            CWnd* dlg = CWnd::FromHandle(dialog);
            qobject_cast<QLineEdit*>(dlg->GetDlgItem(IDC_HOST)->GetSafeHwnd())->setText(Q(u"127.0.0.1"));
            qobject_cast<QLineEdit*>(dlg->GetDlgItem(IDC_PORT)->GetSafeHwnd())->setText(QString::number(m_port));
            dlg->OnCommand(IDOK, BN_CLICKED);
        });
    }
    ~ChatWindow()
    {
        AfxSetMessageBoxHook(nullptr);
        AfxSetModalHook(nullptr);
        m_window.Destroy();
    }

    bool LogIn(const char16_t* handle, COLORREF color)
    {
        CBriskoView* view = GetChatView();
        view->m_dlgConnect.m_strHandle = AfxFromUnicode(Q(handle));
        view->m_dlgConnect.m_crColor = color;
        m_window.Command(ID_CONNECT);
        return QTest::qWaitFor([&] { return Pane() == Q(u"接続"); }, TICKS_MS);
    }
    void Disconnect() { m_window.Command(ID_DISCONNECT); }

    // Types the text into the send bar and presses "送信".
    void Say(const char16_t* text)
    {
        CWnd* frame = AfxGetApp()->m_pMainWnd;
        qobject_cast<QLineEdit*>(frame->GetDlgItem(IDC_MESSAGE)->GetSafeHwnd())->setText(Q(text));
        qobject_cast<QAbstractButton*>(frame->GetDlgItem(IDC_SEND)->GetSafeHwnd())->click();
    }

    std::vector<LogLine> Log() const { return LogLinesOf(GetChatView()->GetRichEditCtrl().GetTextEdit()); }
    bool WaitForLine(const LogLine& line, int timeoutMs = TICKS_MS) const
    {
        return QTest::qWaitFor([&] {
            const std::vector<LogLine> log = Log();
            return std::find(log.begin(), log.end(), line) != log.end();
        }, timeoutMs);
    }
    bool WaitForServerStopped(int timeoutMs = TICKS_MS) const
    {
        return QTest::qWaitFor([&] { return !boxes.empty() && Pane() == Q(u"未接続"); }, timeoutMs);
    }
    QString Pane() const { return m_window.ConnectionPaneText(); }

    std::vector<AfxMessageBoxCall> boxes;

private:
    MainWindowHarness m_window;
    int m_port;
};

// What a window showed, as lines of a text file: "LOG <rgb hex> <text>", "BOX <text>", "PANE <text>".
QString ReportOf(const ChatWindow& window)
{
    QString report;
    for (const LogLine& line : window.Log())
        report += Q(u"LOG ") + QString::number(line.color & 0xFFFFFF, 16) + QChar(' ') + line.text + QChar('\n');
    for (const AfxMessageBoxCall& box : window.boxes)
        report += Q(u"BOX ") + AfxToUnicode(box.caption) + QChar(' ') + AfxToUnicode(box.text) + QChar('\n');
    report += Q(u"PANE ") + window.Pane() + QChar('\n');
    return report;
}

QString ExpectedReport(const std::vector<LogLine>& log, const QString& pane)
{
    QString report;
    for (const LogLine& line : log)
        report += Q(u"LOG ") + QString::number(line.color & 0xFFFFFF, 16) + QChar(' ') + line.text + QChar('\n');
    report += Q(u"BOX エラー サーバーが停止しました\n");
    report += Q(u"PANE ") + pane + QChar('\n');
    return report;
}

bool WaitForFile(const QString& path, int timeoutMs)
{
    return QTest::qWaitFor([&] { return QFile::exists(path); }, timeoutMs);
}

TEST(TwoClients, ChatThroughTheRealServer)
{
    TempDirectory directory;
    const int port = free_port();
    Chatd server(CHATD_PROGRAM, directory.path(), std::to_string(port));
    ASSERT_TRUE(server.wait_listening(port));
    // Still running: the port is ours, not another test's server that took it first.
    ASSERT_EQ(-1, server.wait_exit(Milliseconds(300))) << server.error_output();

    // The second client logs in first, so that it sees the first client's login notice.
    const QString ready = QString::fromStdString(directory.path() + "/second-ready");
    const QString report = QString::fromStdString(directory.path() + "/second-report");
    QProcess second;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("E2E_ROLE", "second");
    environment.insert("E2E_PORT", QString::number(port));
    environment.insert("E2E_READY", ready);
    environment.insert("E2E_REPORT", report);
    second.setProcessEnvironment(environment);
    second.setProcessChannelMode(QProcess::ForwardedChannels);
    second.start(QCoreApplication::applicationFilePath(),
                 {"--gtest_filter=TwoClients.SecondClientRole"});
    ASSERT_TRUE(WaitForFile(ready, TICKS_MS)) << "the second client did not log in";

    ChatWindow first(port);
    ASSERT_TRUE(first.LogIn(FIRST_HANDLE, RGB(255, 0, 0)));
    first.Say(FIRST_TEXT);
    EXPECT_TRUE(first.WaitForLine({LineOf(FIRST_HANDLE, FIRST_TEXT), RED}));
    ASSERT_TRUE(first.WaitForLine({LineOf(SECOND_HANDLE, SECOND_TEXT), BLUE}));
    ASSERT_TRUE(first.WaitForLine({NoticeOf(SECOND_HANDLE, u"がログインしました"), BLUE}));

    ASSERT_EQ(0, ::kill(server.pid(), SIGTERM));
    ASSERT_TRUE(first.WaitForServerStopped());
    EXPECT_EQ(CString("エラー"), first.boxes[0].caption);
    EXPECT_EQ(AfxFromUnicode(Q(u"サーバーが停止しました")), first.boxes[0].text);
    EXPECT_EQ(Q(u"未接続"), first.Pane());
    EXPECT_EQ((std::vector<LogLine>{
                  {LineOf(FIRST_HANDLE, FIRST_TEXT), RED},
                  {LineOf(SECOND_HANDLE, SECOND_TEXT), BLUE},
                  {NoticeOf(SECOND_HANDLE, u"がログアウトしました"), BLUE},
                  {NoticeOf(SECOND_HANDLE, u"がログインしました"), BLUE},
              }),
              first.Log());

    ASSERT_TRUE(QTest::qWaitFor([&] { return second.state() == QProcess::NotRunning; }, TICKS_MS));
    EXPECT_EQ(QProcess::NormalExit, second.exitStatus());
    EXPECT_EQ(0, second.exitCode());
    QFile reportFile(report);
    ASSERT_TRUE(reportFile.open(QIODevice::ReadOnly));
    EXPECT_EQ(ExpectedReport({{NoticeOf(FIRST_HANDLE, u"がログインしました"), RED},
                              {LineOf(FIRST_HANDLE, FIRST_TEXT), RED},
                              {LineOf(SECOND_HANDLE, SECOND_TEXT), BLUE}},
                             Q(u"未接続")),
              QString::fromUtf8(reportFile.readAll()));
}

// The second client of ChatThroughTheRealServer; skipped when run on its own.
TEST(TwoClients, SecondClientRole)
{
    if (qEnvironmentVariable("E2E_ROLE") != Q(u"second"))
        GTEST_SKIP() << "started by ChatThroughTheRealServer";
    ChatWindow window(qEnvironmentVariableIntValue("E2E_PORT"));
    ASSERT_TRUE(window.LogIn(SECOND_HANDLE, RGB(0, 0, 255)));
    QFile ready(qEnvironmentVariable("E2E_READY"));
    ASSERT_TRUE(ready.open(QIODevice::WriteOnly));
    ready.close();

    ASSERT_TRUE(window.WaitForLine({LineOf(FIRST_HANDLE, FIRST_TEXT), RED}, SECOND_CLIENT_MS));
    window.Say(SECOND_TEXT);
    ASSERT_TRUE(window.WaitForLine({LineOf(SECOND_HANDLE, SECOND_TEXT), BLUE}));
    // Out and in again: the first client sees both notices.
    window.Disconnect();
    ASSERT_TRUE(window.LogIn(SECOND_HANDLE, RGB(0, 0, 255)));
    window.WaitForServerStopped(SECOND_CLIENT_MS);

    QFile report(qEnvironmentVariable("E2E_REPORT"));
    ASSERT_TRUE(report.open(QIODevice::WriteOnly));
    report.write(ReportOf(window).toUtf8());
}

}  // namespace
