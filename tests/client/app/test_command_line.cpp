// The real brisko program on the command line with no window system at all: --help, --help-all
// and --version answer, and a command line that cannot be read is refused, without a display.
#include "qt_text.h"

#include <gtest/gtest.h>

#include <QProcess>
#include <QTemporaryDir>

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
    const struct {
        QStringList arguments;
        int status;
        QString output;  // a part of what it prints on standard output
        QString errors;  // a part of what it prints on standard error
    } cases[] = {
        {{QStringLiteral("--version")}, 0, QStringLiteral("Brisko 1.0.0.1\n"), QString()},
        {{QStringLiteral("-v")}, 0, QStringLiteral("Brisko 1.0.0.1\n"), QString()},
        {{QStringLiteral("--help")}, 0, QStringLiteral("[file]"), QString()},
        {{QStringLiteral("-h")}, 0, QStringLiteral("--version"), QString()},
        {{QStringLiteral("--help-all")}, 0, QStringLiteral("--platform"), QString()},
        // Qt's own options are passed over, the ones with a value and the ones without.
        {{QStringLiteral("-style"), QStringLiteral("Fusion"), QStringLiteral("-reverse"), QStringLiteral("--version")},
         0, QStringLiteral("Brisko 1.0.0.1\n"), QString()},
        {{QStringLiteral("--bogus")}, 1, QString(), QStringLiteral("bogus")},
        {{QStringLiteral("-x"), QStringLiteral("log.rtf")}, 1, QString(), QStringLiteral("'x'")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.arguments.join(QLatin1Char(' ')).toStdString());
        const Outcome run = runWithoutDisplay(c.arguments);
        EXPECT_EQ(c.status, run.status) << run.errors.toStdString();
        EXPECT_TRUE(run.output.contains(c.output)) << run.output.toStdString();
        EXPECT_TRUE(run.errors.contains(c.errors)) << run.errors.toStdString();
    }
}

}  // namespace
