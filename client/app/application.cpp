#include "application.h"

#include "commandline.h"
#include "dialogunits.h"
#include "japanesetexts.h"
#include "mainwindow.h"
#include "program.h"

#include <cstdlib>

namespace {

// The Japanese Gothic of the dialog templates for every window, at the system's size.
void useJapaneseGothic(QApplication& app)
{
    QFont font = app.font();
    font.setFamily(DialogUnits::templateFont().family());
    app.setFont(font);
}

}  // namespace

Application::Application(int& argc, char** argv) : QApplication(argc, argv), m_argc(argc), m_argv(argv)
{
    Program::setIdentity();
    setWindowIcon(Program::icon());
    installJapaneseTexts(*this);
    useJapaneseGothic(*this);
}

int Application::run()
{
    CommandLine commandLine;
    // The arguments that Qt has left, read from the bytes themselves: a file's name keeps them all.
    commandLine.process(CommandLine::argumentsOf(m_argc, m_argv));

    MainWindow window;
    const QString file = commandLine.logFile();
    if (!file.isEmpty() && !window.openFile(file))
        return EXIT_FAILURE;
    window.show();
    return exec();
}
