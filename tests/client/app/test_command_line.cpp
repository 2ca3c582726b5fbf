// The real brisko program on the command line with no window system at all: --help, --help-all
// and --version answer in Japanese, and a command line that cannot be read is refused, without a
// display. And the command line read in the program: a log file's name keeps its bytes.
#include "commandline.h"
#include "logdocument.h"
#include "mainwindow.h"
#include "modal_answer.h"
#include "nativepath.h"
#include "program.h"
#include "qt_text.h"
#include "shown_lines.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <cstdio>

namespace {

constexpr int WAIT_MS = 10000;

struct Outcome {
    int status = -1;  // -1: the program crashed or ran on
    QString output;
    QString errors;
};

Outcome runWithoutDisplay(const QStringList& arguments)
{
    QTemporaryDir configDir;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"})
        environment.remove(QLatin1String(name));
    environment.insert(QStringLiteral("XDG_CONFIG_HOME"), configDir.path());
    QProcess program;
    program.setProcessEnvironment(environment);
    program.start(QStringLiteral(BRISKO_PROGRAM), arguments);
    Outcome outcome;
    if (!program.waitForFinished(WAIT_MS)) {
        program.kill();
        program.waitForFinished();
        return outcome;
    }
    if (program.exitStatus() == QProcess::NormalExit)
        outcome.status = program.exitCode();
    outcome.output = QString::fromUtf8(program.readAllStandardOutput());
    outcome.errors = QString::fromUtf8(program.readAllStandardError());
    return outcome;
}

TEST(CommandLine, AnswersAndRefusesWithoutADisplay)
{
    const QString helpLine = QStringLiteral("  -h, --help         コマンドラインのオプションの説明を表示します。\n");
    const struct {
        QStringList arguments;
        int status;
        QString output;  // a part of what it prints on standard output
        QString errors;  // a part of what it prints on standard error
    } cases[] = {
        {{QStringLiteral("--version")}, 0, QStringLiteral("Brisko 1.0.1\n"), QString()},
        {{QStringLiteral("-v")}, 0, QStringLiteral("Brisko 1.0.1\n"), QString()},
        {{QStringLiteral("-V")}, 0, QStringLiteral("Brisko 1.0.1\n"), QString()},
        {{QStringLiteral("--help")}, 0, QStringLiteral("[file]"), QString()},
        {{QStringLiteral("--help")}, 0, helpLine, QString()},
        {{QStringLiteral("-h")}, 0, QStringLiteral("  -v, -V, --version  バージョン情報を表示します。\n"), QString()},
        {{QStringLiteral("--help-all")}, 0, QStringLiteral("--platform"), QString()},
        {{QStringLiteral("--help-all")}, 0, QStringLiteral("Qt のオプションも含めて説明を表示します。"), QString()},
        // Qt's own options are passed over, the ones with a value and the ones without.
        {{QStringLiteral("-style"), QStringLiteral("Fusion"), QStringLiteral("-reverse"), QStringLiteral("--version")},
         0, QStringLiteral("Brisko 1.0.1\n"), QString()},
        {{QStringLiteral("--bogus")}, 1, QString(), QStringLiteral("bogus")},
        {{QStringLiteral("-x"), QStringLiteral("log.rtf")}, 1, QString(), QStringLiteral("'x'")},
    };
    // Qt's English, which the user would otherwise see among the Japanese.
    const QString english[] = {QStringLiteral("Displays"), QStringLiteral("Unknown option"), QStringLiteral("Usage"),
                               QStringLiteral("Options:")};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.arguments.join(QLatin1Char(' ')).toStdString());
        const Outcome run = runWithoutDisplay(c.arguments);
        EXPECT_EQ(c.status, run.status) << run.errors.toStdString();
        EXPECT_TRUE(run.output.contains(c.output)) << run.output.toStdString();
        EXPECT_TRUE(run.errors.contains(c.errors)) << run.errors.toStdString();
        if (c.arguments.constFirst() == QStringLiteral("--help-all"))
            continue;  // Qt's own options have a text it gives in English only
        for (const QString& words : english)
            EXPECT_FALSE((run.output + run.errors).contains(words)) << (run.output + run.errors).toStdString();
    }
}

// A log file named on the command line, with bytes in its name that are not UTF-8 (byte 0xFF, ログ
// in Shift-JIS), in the working folder or by its whole path: the name reaches the file as the
// system gave it, and the file becomes the log.
TEST(CommandLine, ALogFilesNameKeepsItsBytes)
{
    Program::setIdentity();
    QTemporaryDir dir;
    const QByteArray folder = QFile::encodeName(dir.path());
    const QString workingFolder = QDir::currentPath();
    ASSERT_TRUE(QDir::setCurrent(dir.path()));
    for (const QByteArray& name : {QByteArray("\xff.rtf"), QByteArray("\x83\x8d\x83\x4f.rtf"), QByteArray("log.rtf")}) {
        for (QByteArray argument : {name, folder + '/' + name}) {
            SCOPED_TRACE(argument.toHex().toStdString());
            FILE* file = std::fopen(argument.constData(), "wb");
            ASSERT_NE(nullptr, file);
            std::fputs("{\\rtf1 opened\\par}", file);
            std::fclose(file);

            QByteArray program("brisko");
            char* argv[] = {program.data(), argument.data(), nullptr};
            CommandLine commandLine;
            commandLine.process(CommandLine::argumentsOf(2, argv));
            EXPECT_EQ(argument, NativePath::toBytes(commandLine.logFile()));
            MainWindow window;
            BoxRecorder boxes;  // a file that cannot be opened is told in a box
            EXPECT_TRUE(window.openFile(commandLine.logFile()));
            EXPECT_EQ((std::vector<ShownLine>{{QStringLiteral("opened"), 0xFF000000}}),
                      shownLinesOf(*window.document()->textDocument()));
            std::remove(argument.constData());
        }
    }
    QDir::setCurrent(workingFolder);
}

}  // namespace
