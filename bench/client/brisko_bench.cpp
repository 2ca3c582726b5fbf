// Brisko's log and start-up, measured.
//
//   brisko_bench               both measurements below
//   brisko_bench log N         appends N coloured lines to the chat log through CBriskoView::AppendLog
//                              and prints the time per line for each tenth, and the memory
//   brisko_bench startup       runs the program's start (AfxWinMain, as `brisko` does) in child
//                              processes and prints the time from fork to the first painted window
#include "briskoapp.h"
#include "briskoview.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QWidget>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

long ResidentKilobytes()
{
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind("VmRSS:", 0) == 0)
            return std::strtol(line.c_str() + 6, nullptr, 10);
    }
    return -1;
}

// Lines like the server's: a name, a Japanese text of usual length, colours that change.
int RunLogBenchmark(int lineCount)
{
    const long startKilobytes = ResidentKilobytes();
    if (!theApp.InitInstance())
        return 1;
    CBriskoView* view = GetChatView();
    const long windowKilobytes = ResidentKilobytes();
    const COLORREF colors[] = {RGB(255, 0, 0), RGB(0, 0, 255), RGB(0, 128, 0), RGB(0, 0, 0)};
    const int slices = 10;
    const int perSlice = lineCount / slices;

    std::printf("log: %d lines, per-line cost in each tenth (events processed every 100 lines)\n", lineCount);
    std::printf("  %-8s %12s %12s\n", "tenth", "us/line", "RSS MB");
    int written = 0;
    for (int slice = 0; slice < slices; ++slice) {
        QElapsedTimer timer;
        timer.start();
        for (int i = 0; i < perSlice; ++i, ++written) {
            CString line;
            line.Format("ユーザー%d : こんにちは、今日は良い天気ですね。表示テスト %d\r\n", written % 20, written);
            view->AppendLog(line, colors[written % 4]);
            if (written % 100 == 99)
                QApplication::processEvents();
        }
        QApplication::processEvents();
        const double microsPerLine = double(timer.nsecsElapsed()) / 1000.0 / perSlice;
        std::printf("  %-8d %12.1f %12.1f\n", slice + 1, microsPerLine, ResidentKilobytes() / 1024.0);
    }
    const long endKilobytes = ResidentKilobytes();
    std::printf("  memory: %.1f MB before the window, %.1f MB with it, %.1f MB after the lines"
                " (%.0f bytes per line)\n",
                startKilobytes / 1024.0, windowKilobytes / 1024.0, endKilobytes / 1024.0,
                double(endKilobytes - windowKilobytes) * 1024.0 / lineCount);
    theApp.ExitInstance();
    return 0;
}

// In the child: the first paint of the main window ends the program and reports through `fd`.
int g_reportFd = -1;

class FirstPaintWatcher : public QObject {
protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Paint && theApp.m_pMainWnd &&
            watched == theApp.m_pMainWnd->GetSafeHwnd()) {
            const long long now =
                std::chrono::duration_cast<std::chrono::microseconds>(Clock::now().time_since_epoch()).count();
            (void)!write(g_reportFd, &now, sizeof now);
            std::_Exit(0);
        }
        return false;
    }
};

void InstallFirstPaintWatcher()
{
    if (g_reportFd >= 0)
        qApp->installEventFilter(new FirstPaintWatcher);
}
Q_COREAPP_STARTUP_FUNCTION(InstallFirstPaintWatcher)

// Time from fork to the first painted main window, over several runs of the program's start.
int RunStartupBenchmark(char* program)
{
    const int runs = 7;
    std::vector<double> millis;
    for (int run = 0; run < runs; ++run) {
        int pipeFds[2];
        if (pipe(pipeFds) != 0)
            return 1;
        const long long forked =
            std::chrono::duration_cast<std::chrono::microseconds>(Clock::now().time_since_epoch()).count();
        const pid_t child = fork();
        if (child == 0) {
            close(pipeFds[0]);
            const std::string fd = std::to_string(pipeFds[1]);
            setenv("BRISKO_BENCH_REPORT_FD", fd.c_str(), 1);
            char* argv[] = {program, const_cast<char*>("child"), nullptr};
            execv(program, argv);
            std::_Exit(127);
        }
        close(pipeFds[1]);
        long long painted = 0;
        const bool reported = read(pipeFds[0], &painted, sizeof painted) == sizeof painted;
        close(pipeFds[0]);
        int status = 0;
        waitpid(child, &status, 0);
        if (!reported)
            return 1;
        millis.push_back((painted - forked) / 1000.0);
    }
    std::sort(millis.begin(), millis.end());
    std::printf("start-up (%s): fork to first painted main window, %d runs: median %.0f ms, min %.0f ms, max %.0f ms\n",
                qEnvironmentVariable("QT_QPA_PLATFORM", "default").toUtf8().constData(), runs,
                millis[runs / 2], millis.front(), millis.back());
    std::fflush(stdout);
    return 0;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc > 1 && std::strcmp(argv[1], "child") == 0) {
        g_reportFd = std::atoi(std::getenv("BRISKO_BENCH_REPORT_FD"));
        return AfxWinMain(1, argv);
    }
    if (argc > 1 && std::strcmp(argv[1], "startup") == 0)
        return RunStartupBenchmark(argv[0]);
    if (argc > 2 && std::strcmp(argv[1], "log") == 0) {
        QApplication app(argc, argv);
        return RunLogBenchmark(std::atoi(argv[2]));
    }
    int result = RunStartupBenchmark(argv[0]);
    for (int lines : {10000, 100000}) {
        if (result != 0)
            break;
        // Each size in a fresh process, so that the second does not start on the first one's log.
        const std::string command = std::string(argv[0]) + " log " + std::to_string(lines);
        result = std::system(command.c_str());
    }
    return result;
}
