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
//   brisko_bench hostile          the two below for a hostile server and each hostile file, each in
//                                 a process of its own
//   brisko_bench flood N          a server on 127.0.0.1 sends N record lines at once after the
//                                 login: how long they take to show, the longest time the window
//                                 did not answer (the largest gap between two runs of a 10 ms
//                                 timer), the peak memory and the lines the log keeps
//   brisko_bench file KIND        opens a hostile file (colours: a 60 MiB colour table; longline:
//                                 one 256 KiB line without a break; lf1, lf60: 1 and 60 MiB of bare
//                                 LF; pars: 1 M RTF paragraphs; words: 60 MiB of short words;
//                                 xlines: 60 MiB of 5000-byte lines without a break; chatlog: a
//                                 saved log of 100,000 lines), measured in the same way
#include "application.h"
#include "chatconnection.h"
#include "chatsession.h"
#include "chatview.h"
#include "logdocument.h"
#include "loopback_listener.h"
#include "mainwindow.h"
#include "program.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QFile>
#include <QFileInfo>
#include <QMessageBox>
#include <QTextBlock>
#include <QTemporaryDir>
#include <QTextDocument>
#include <QTextEdit>
#include <QTimer>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

constexpr int SLICES = 10;
constexpr int STARTUP_RUNS = 7;
const char* const REPORT_FD_VARIABLE = "BRISKO_BENCH_REPORT_FD";

// A memory figure of this process in kB: "VmRSS" (resident now) or "VmHWM" (the most it has been).
long memoryKilobytes(const std::string& field)
{
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind(field + ':', 0) == 0)
            return std::strtol(line.c_str() + field.size() + 1, nullptr, 10);
    }
    return -1;
}

long residentKilobytes()
{
    return memoryKilobytes("VmRSS");
}

long peakResidentKilobytes()
{
    return memoryKilobytes("VmHWM");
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


// The largest gap between two runs of a 10 ms timer: how long the window did not answer.
class EventLoopGaps {
public:
    EventLoopGaps()
    {
        m_timer.setInterval(10);
        QObject::connect(&m_timer, &QTimer::timeout, [this] {
            m_longest = std::max(m_longest, m_sinceLast.restart());
        });
        m_sinceLast.start();
        m_timer.start();
    }
    qint64 longestMs() const { return m_longest; }

private:
    QTimer m_timer;
    QElapsedTimer m_sinceLast;
    qint64 m_longest = 0;
};

// Runs the event loop until done() holds or the seconds are over; false when they are.
bool runUntil(const std::function<bool()>& done, int seconds)
{
    QElapsedTimer timer;
    timer.start();
    while (!done()) {
        if (timer.elapsed() > seconds * 1000LL)
            return false;
        QApplication::processEvents(QEventLoop::AllEvents, 50);
    }
    return true;
}

QString lastLogLine(const LogDocument& log)
{
    for (QTextBlock block = log.textDocument()->lastBlock(); block.isValid(); block = block.previous()) {
        if (!block.text().isEmpty())
            return block.text();
    }
    return QString();
}

// A hostile server on 127.0.0.1, in a thread of its own so that the window's thread only reads:
// it accepts one client, waits for its login line, then writes the bytes as fast as the socket
// takes them. It holds the connection until it ends, as a server does: a close right after the
// flood would put the window's line about the loss below the flood's last line.
class FloodServer {
public:
    explicit FloodServer(std::string bytes) : m_bytes(std::move(bytes))
    {
        sockaddr_in address;
        m_listener = listenOnLoopback(1, &address);
        if (m_listener < 0)
            return;
        m_port = ntohs(address.sin_port);
        m_thread = std::thread([this] { serve(); });
    }
    ~FloodServer()
    {
        if (m_thread.joinable())
            m_thread.join();
        if (m_client >= 0)
            ::close(m_client);
        ::close(m_listener);
    }
    quint16 port() const { return m_port; }

private:
    void serve()
    {
        m_client = ::accept4(m_listener, nullptr, nullptr, SOCK_CLOEXEC);
        if (m_client < 0)
            return;
        char byte = 0;
        while (byte != '\n' && ::recv(m_client, &byte, 1, 0) == 1) {
        }
        size_t sent = 0;
        while (sent < m_bytes.size()) {
            const ssize_t n = ::send(m_client, m_bytes.data() + sent, m_bytes.size() - sent, MSG_NOSIGNAL);
            if (n <= 0)
                break;
            sent += size_t(n);
        }
    }

    std::string m_bytes;
    int m_listener = -1;
    int m_client = -1;
    quint16 m_port = 0;
    std::thread m_thread;
};

// After the login the server writes lineCount record lines in one block; the last says "last".
int runFloodBenchmark(int lineCount)
{
    MainWindow window;
    window.show();
    QApplication::processEvents();
    std::string flood = "OK\r\n";
    for (int i = 0; i < lineCount; ++i) {
        char line[96];
        std::snprintf(line, sizeof line, "%03d%03d%03d\tflood%d\t%s %d\r\n", i % 256, 0, 128, i % 20,
                      i + 1 == lineCount ? "last" : "line", i);
        flood += line;
    }
    flood += "END\r\n";
    const QString lastText = QStringLiteral("flood%1 : last %2").arg((lineCount - 1) % 20).arg(lineCount - 1);

    const long startKilobytes = residentKilobytes();
    FloodServer server(std::move(flood));
    EventLoopGaps gaps;
    QElapsedTimer timer;
    timer.start();
    window.session()->connection()->connectToServer(QStringLiteral("127.0.0.1"), server.port(),
                                                    QStringLiteral("reader"), TextColour{0, 0, 0});
    const bool shown = runUntil([&] { return lastLogLine(*window.document()) == lastText; }, 900);
    const double seconds = double(timer.elapsed()) / 1000.0;
    std::printf("flood of %d record lines: %s after %.1f s; the window's longest gap %lld ms; peak memory +%.0f MiB; "
                "the log keeps %d lines\n",
                lineCount, shown ? "all shown" : "NOT all shown", seconds, gaps.longestMs(),
                (peakResidentKilobytes() - startKilobytes) / 1024.0, window.document()->textDocument()->blockCount() - 1);
    std::fflush(stdout);
    return 0;
}

// The hostile files of the kind, written into folder; the path of the file.
QString writeHostileFile(const std::string& kind, const QString& folder)
{
    constexpr int MiB = 1024 * 1024;
    QByteArray bytes;
    if (kind == "colours") {
        bytes = "{\\rtf1\\ansi{\\colortbl ";
        bytes += QByteArray(60 * MiB, ';');
        bytes += "}\\cf1 text\\par}";
    } else if (kind == "longline") {
        bytes = QByteArray(256 * 1024, 'x');
    } else if (kind == "lf1") {
        bytes = QByteArray(MiB, '\n');
    } else if (kind == "lf60") {
        bytes = QByteArray(60 * MiB, '\n');
    } else if (kind == "pars") {
        bytes = "{\\rtf1\\ansi ";
        for (int i = 0; i < MiB; ++i)
            bytes += "\\par ";
        bytes += "}";
    } else if (kind == "words") {
        bytes = QByteArray("hello ").repeated(10 * MiB);
    } else if (kind == "xlines") {
        bytes = (QByteArray(5000, 'x') + '\n').repeated(12 * 1024);
    } else if (kind == "chatlog") {
        bytes = "{\\rtf1\\ansi\\ansicpg932\\deff0{\\fonttbl{\\f0\\fnil\\fcharset128 IPAPGothic;}}"
                "{\\colortbl ;\\red255\\green0\\blue0;\\red0\\green0\\blue255;}\\pard\\f0 ";
        for (int i = 0; i < 100000; ++i)
            bytes += QByteArray("\\cf") + QByteArray::number(1 + i % 2) + " guest" + QByteArray::number(i % 20) +
                     " : \\'82\\'b1\\'82\\'f1\\'82\\'c9\\'82\\'bf\\'82\\'cd line " + QByteArray::number(i) + "\\par\r\n";
        bytes += "}";
    } else {
        return QString();
    }
    const QString path = folder + QStringLiteral("/") + QString::fromStdString(kind);
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
        return QString();
    return path;
}

// Opens the hostile file as Ctrl+O does, then lets the window lay it out for a few seconds.
int runFileBenchmark(const std::string& kind)
{
    QTemporaryDir folder;
    const QString path = writeHostileFile(kind, folder.path());
    if (path.isEmpty())
        return 1;
    const qint64 fileBytes = QFileInfo(path).size();
    MainWindow window;
    window.show();
    QApplication::processEvents();
    const long startKilobytes = residentKilobytes();
    EventLoopGaps gaps;
    QElapsedTimer timer;
    bool opened = false;
    qint64 openMs = -1;
    QTimer::singleShot(0, &window, [&] {
        timer.start();
        opened = window.openFile(path);
        openMs = timer.elapsed();
    });
    // A box (a refusal, or that only a part was opened) is closed as a user would.
    QTimer boxCloser;
    QString boxText;
    QObject::connect(&boxCloser, &QTimer::timeout, [&] {
        if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
            boxText = box->text();
            box->accept();
        }
    });
    boxCloser.start(100);
    runUntil([&] { return openMs >= 0 && timer.elapsed() > openMs + 3000; }, 900);
    std::printf("file %s (%.1f MiB): %s in %.1f s%s%s; the window's longest gap %lld ms; peak memory +%.0f MiB; "
                "%d paragraphs, %lld characters\n",
                kind.c_str(), fileBytes / 1048576.0, opened ? "opened" : "refused", openMs / 1000.0,
                boxText.isEmpty() ? "" : ", box: ", boxText.toUtf8().constData(), gaps.longestMs(),
                (peakResidentKilobytes() - startKilobytes) / 1024.0, window.document()->textDocument()->blockCount(),
                qint64(window.document()->textDocument()->characterCount()));
    std::fflush(stdout);
    return 0;
}

int runHostileBenchmarks(const char* program)
{
    std::vector<std::string> runs = {"flood 300000", "flood 1000000"};
    for (const char* kind : {"colours", "longline", "lf1", "lf60", "pars", "words", "xlines", "chatlog"})
        runs.push_back(std::string("file ") + kind);
    for (const std::string& run : runs) {
        const std::string command = std::string(program) + " " + run;
        if (std::system(command.c_str()) != 0)
            std::printf("%s: failed\n", run.c_str());
        std::fflush(stdout);
    }
    return 0;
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
    if (argc >= 2 && std::strcmp(argv[1], "hostile") == 0)
        return runHostileBenchmarks(argv[0]);
    if (argc == 3 && (std::strcmp(argv[1], "flood") == 0 || std::strcmp(argv[1], "file") == 0)) {
        QApplication app(argc, argv);
        Program::setIdentity();
        return std::strcmp(argv[1], "flood") == 0 ? runFloodBenchmark(std::atoi(argv[2])) : runFileBenchmark(argv[2]);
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
