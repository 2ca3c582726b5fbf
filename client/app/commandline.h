// Brisko's command line: --help, --help-all, --version (also -v and -V, as chatd takes it) and an
// optional log file to open, beside the options that Qt takes for itself (-platform, -style,
// -display, ...). Its texts are Japanese, Qt's own included.
#pragma once

#include <QCommandLineOption>
#include <QCommandLineParser>
#include <QString>
#include <QStringList>

#include <optional>

class CommandLine {
public:
    CommandLine();

    // Looks at the arguments before the application exists. Answers that are only text (--help,
    // --help-all, --version) are given on the offscreen platform, so they need no window system;
    // a command line that cannot be read while no window system is there is refused here with the
    // usage error. Returns the exit status when the program is to end at once.
    static std::optional<int> prepareStart(int argc, char** argv);

    // The arguments as the system gave them: a file name keeps every byte, also those that are not
    // UTF-8 (NativePath).
    static QStringList argumentsOf(int argc, char** argv);

    // Reads the arguments that the application left after taking Qt's own options, in Japanese
    // (its texts are installed). --help, --help-all and --version answer and end the program
    // (status 0); a command line that cannot be read ends it with the usage error (status 1).
    void process(const QStringList& arguments);

    // The log file named on the command line; empty when none is.
    QString logFile() const;

private:
    // Whether Qt can reach a window system: one is named, or a display is there to connect to.
    bool windowSystemNamed() const;

    QCommandLineParser m_parser;
    QCommandLineOption m_versionOption;
};
