#include "commandline.h"

#include "japanesetexts.h"
#include "nativepath.h"
#include "program.h"

#include <QCoreApplication>
#include <QStringList>

#include <cstdio>
#include <cstdlib>

namespace {

// The options that Qt's application classes and its X11 platform take out of the arguments,
// known here so that the arguments can be read before the application exists: those that take a
// value, then those that do not. They never show in the usage.
const char* const QT_VALUE_OPTIONS[] = {
    "platform", "platformpluginpath", "platformtheme", "plugin", "qwindowgeometry", "geometry",
    "qwindowtitle", "title", "qwindowicon", "icon", "session", "style", "stylesheet", "display",
    "name", "visual", "qmljsdebugger"};
const char* const QT_FLAG_OPTIONS[] = {"reverse", "testability", "widgetcount", "nograb", "dograb", "sync"};

void addQtOption(QCommandLineParser& parser, const char* name, bool takesValue)
{
    QCommandLineOption option{QString::fromLatin1(name)};
    if (takesValue)
        option.setValueName(QStringLiteral("value"));
    option.setFlags(QCommandLineOption::HiddenFromHelp);
    parser.addOption(option);
}

}  // namespace

CommandLine::CommandLine()
    : m_versionOption({QStringLiteral("v"), QStringLiteral("V"), QStringLiteral("version")},
                      QStringLiteral("バージョン情報を表示します。"))
{
    // Qt's own options are single words after one dash.
    m_parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
    m_parser.setApplicationDescription(QStringLiteral("日本語の LAN チャットのクライアント"));
    m_parser.addHelpOption();
    m_parser.addOption(m_versionOption);
    m_parser.addPositionalArgument(QStringLiteral("file"), QStringLiteral("開くログ (RTF)"),
                                   QStringLiteral("[file]"));
    for (const char* name : QT_VALUE_OPTIONS)
        addQtOption(m_parser, name, true);
    for (const char* name : QT_FLAG_OPTIONS)
        addQtOption(m_parser, name, false);
}

std::optional<int> CommandLine::prepareStart(int argc, char** argv)
{
    CommandLine commandLine;
    QCommandLineParser& parser = commandLine.m_parser;
    const bool readable = parser.parse(argumentsOf(argc, argv));
    if (parser.isSet(QStringLiteral("help")) || parser.isSet(QStringLiteral("help-all")) ||
        parser.isSet(QStringLiteral("version"))) {
        // The answer is text: the application that gives it needs no window system.
        qputenv("QT_QPA_PLATFORM", "offscreen");
        return std::nullopt;
    }
    if (!readable && !commandLine.windowSystemNamed()) {
        // Without a window system the program cannot start at all; the user learns what is wrong
        // with the command line rather than that no display was found, in Japanese: Qt's texts
        // need an application, which needs no window system here.
        int coreArgc = 1;
        char* coreArgv[] = {argv[0], nullptr};
        QCoreApplication core(coreArgc, coreArgv);
        installJapaneseTexts(core);
        CommandLine inJapanese;
        inJapanese.m_parser.parse(argumentsOf(argc, argv));
        std::fprintf(stderr, "%s: %s\n", qPrintable(Program::name()),
                     qPrintable(inJapanese.m_parser.errorText()));
        return EXIT_FAILURE;
    }
    return std::nullopt;
}

QStringList CommandLine::argumentsOf(int argc, char** argv)
{
    QStringList arguments;
    for (int i = 0; i < argc; ++i)
        arguments.append(NativePath::fromBytes(QByteArray(argv[i])));
    return arguments;
}

void CommandLine::process(const QStringList& arguments)
{
    m_parser.process(arguments);
    if (m_parser.isSet(m_versionOption))
        m_parser.showVersion();
}

QString CommandLine::logFile() const
{
    const QStringList files = m_parser.positionalArguments();
    return files.isEmpty() ? QString() : files.constFirst();
}

bool CommandLine::windowSystemNamed() const
{
    return m_parser.isSet(QStringLiteral("platform")) || !qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM") ||
           !qEnvironmentVariableIsEmpty("DISPLAY") || !qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY");
}
