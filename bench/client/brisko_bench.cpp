// Brisko's log and start-up, measured.
//
//   brisko_bench                  everything below, each part in processes of its own
//   brisko_bench log VIEW N       appends N coloured chat lines and prints the time per line in
//                                 each tenth and the memory per line; VIEW is "chatview" (the main
//                                 window's log, LogDocument::appendLine) or "plain" (a QTextEdit of the
//                                 same size with setTextColor and append, the floor to compare with)
//   (BRISKO_BENCH_REPORT_FD set)  the program's own start, as `brisko` runs it; the first paint of
//                                 the main window reports the time through that descriptor and ends
//                                 the process
#include "application.h"
#include "chatview.h"
#include "logdocument.h"
#include "mainwindow.h"
#include "program.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QTextEdit>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

constexpr int SLICES = 10;
constexpr int STARTUP_RUNS = 7;
const char* const REPORT_FD_VARIABLE = "BRISKO_BENCH_REPORT_FD";

long residentKilobytes()
{
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind("VmRSS:", 0) == 0)
            return std::strtol(line.c_str() + 6, nullptr, 10);
    }
    return -1;
}

long long microsecondsNow()
{
    return std::chrono::duration_cast<std::chrono::microseconds>(Clock::now().time_since_epoch()).count();
}

// Lines like the server's: twenty names, a Japanese text of usual length, colours that change.
// Events are processed every 100 lines, as lines arrive in delivery blocks.
int runLogBenchmark(const std::string& view, int lineCount)
{
    MainWindow window;
    QTextEdit plain;
    // The log has its real size only once the window is shown and laid out; the plain edit takes
    // that size, so that both wrap the same lines into the same box.
    window.show();
    QApplication::processEvents();
    const QSize logSize = window.chatView()->size();
    std::function<void(const QString&, const QColor&)> append;
    if (view == "chatview") {
        append = [&window](const QString& line, const QColor& colour) { window.document()->appendLine(line, colour); };
    } else {
        window.hide();
        plain.setReadOnly(true);
        plain.resize(logSize);
        plain.show();
        append = [&plain](const QString& line, const QColor& colour) {
            plain.setTextColor(colour);
            plain.append(line);
        };
    }
    QApplication::processEvents();
    const long startKilobytes = residentKilobytes();
    const QColor colours[] = {Qt::red, Qt::blue, QColor(0, 128, 0), Qt::black};
    const int perSlice = lineCount / SLICES;

    std::printf("log, %s: %d lines into %dx%d; cost per line in each tenth, and the resident memory\n", view.c_str(),
                lineCount, logSize.width(), logSize.height());
    std::printf("  %-8s %10s %10s\n", "tenth", "us/line", "RSS MB");
    double totalMicros = 0;
    int written = 0;
    for (int slice = 0; slice < SLICES; ++slice) {
        QElapsedTimer timer;
        timer.start();
        for (int i = 0; i < perSlice; ++i, ++written) {
            append(QStringLiteral("ユーザー%1 : こんにちは、今日は良い天気ですね。表示テスト %2").arg(written % 20).arg(written),
                   colours[written % 4]);
            if (written % 100 == 99)
                QApplication::processEvents();
        }
        QApplication::processEvents();
        const double micros = double(timer.nsecsElapsed()) / 1000.0;
        totalMicros += micros;
        std::printf("  %-8d %10.1f %10.1f\n", slice + 1, micros / perSlice, residentKilobytes() / 1024.0);
    }
    const double bytesPerLine = double(residentKilobytes() - startKilobytes) * 1024.0 / written;
    std::printf("  mean %.1f us/line, %.0f bytes/line\n", totalMicros / written, bytesPerLine);
    // For the summary of the run that started this process.
    std::printf("RESULT %s %d %.3f %.1f\n", view.c_str(), lineCount, totalMicros / written, bytesPerLine);
    std::fflush(stdout);
    return 0;
}

// In the start-up child: the first paint of the main window ends the process and reports when.
int g_reportFd = -1;

class FirstPaintWatcher : public QObject {
protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Paint && qobject_cast<MainWindow*>(watched)) {
            const long long now = microsecondsNow();
            (void)!write(g_reportFd, &now, sizeof now);
            std::_Exit(0);
        }
        return false;
    }
};

void installFirstPaintWatcher()
{
    if (g_reportFd >= 0)
        qApp->installEventFilter(new FirstPaintWatcher);
}
Q_COREAPP_STARTUP_FUNCTION(installFirstPaintWatcher)

// Time from fork to the first painted main window, over several starts of the program.
int runStartupBenchmark(char* program)
{
    std::vector<double> millis;
    for (int run = 0; run < STARTUP_RUNS; ++run) {
        int pipeFds[2];
        if (pipe(pipeFds) != 0)
            return 1;
        const long long forked = microsecondsNow();
        const pid_t child = fork();
        if (child == 0) {
            close(pipeFds[0]);
            setenv(REPORT_FD_VARIABLE, std::to_string(pipeFds[1]).c_str(), 1);
            char* argv[] = {program, nullptr};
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
        millis.push_back(double(painted - forked) / 1000.0);
    }
    std::sort(millis.begin(), millis.end());
    std::printf("start-up (%s): fork to the first painted main window, %d runs: median %.0f ms, min %.0f ms, max %.0f ms\n",
                qEnvironmentVariable("QT_QPA_PLATFORM", QStringLiteral("default")).toUtf8().constData(), STARTUP_RUNS,
                millis[STARTUP_RUNS / 2], millis.front(), millis.back());
    std::fflush(stdout);
    return 0;
}

struct LogResult {
    double microsPerLine = 0;
    double bytesPerLine = 0;
};

// Runs one log measurement in a process of its own, so that each starts on an empty heap; echoes
// its report and takes its result line.
bool runLogProcess(const char* program, const char* view, int lines, LogResult* result)
{
    const std::string command = std::string(program) + " log " + view + " " + std::to_string(lines);
    FILE* output = popen(command.c_str(), "r");
    if (!output)
        return false;
    char line[512];
    bool found = false;
    while (std::fgets(line, sizeof line, output)) {
        char name[32];
        int count = 0;
        if (std::sscanf(line, "RESULT %31s %d %lf %lf", name, &count, &result->microsPerLine, &result->bytesPerLine) == 4)
            found = true;
        else
            std::fputs(line, stdout);
    }
    return pclose(output) == 0 && found;
}

}  // namespace

int main(int argc, char** argv)
{
    if (const char* fd = std::getenv(REPORT_FD_VARIABLE)) {
        g_reportFd = std::atoi(fd);
        unsetenv(REPORT_FD_VARIABLE);
        Application app(argc, argv);
        return app.run();
    }
    if (argc == 4 && std::strcmp(argv[1], "log") == 0) {
        QApplication app(argc, argv);
        Program::setIdentity();
        return runLogBenchmark(argv[2], std::atoi(argv[3]));
    }
    if (runStartupBenchmark(argv[0]) != 0)
        return 1;
    std::vector<std::string> summary;
    for (int lines : {10000, 100000}) {
        LogResult chatView, plain;
        if (!runLogProcess(argv[0], "chatview", lines, &chatView) || !runLogProcess(argv[0], "plain", lines, &plain))
            return 1;
        char row[256];
        std::snprintf(row, sizeof row, "  %-8d %14.1f %14.1f %8.2f %16.0f %16.0f\n", lines, chatView.microsPerLine,
                      plain.microsPerLine, chatView.microsPerLine / plain.microsPerLine, chatView.bytesPerLine,
                      plain.bytesPerLine);
        summary.push_back(row);
    }
    std::printf("\nsummary: the chat log against a plain QTextEdit append, same lines, same run\n");
    std::printf("  %-8s %14s %14s %8s %16s %16s\n", "lines", "log us/line", "plain us/line", "ratio",
                "log bytes/line", "plain bytes/line");
    for (const std::string& row : summary)
        std::fputs(row.c_str(), stdout);
    return 0;
}
