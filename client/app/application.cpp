#include "application.h"

#include "commandline.h"
#include "dialogunits.h"
#include "mainwindow.h"
#include "program.h"

#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

#include <cstdlib>

namespace {

// Qt's own dialogs and buttons (file dialogs, message box buttons) in Japanese.
void installQtJapaneseTexts(QApplication& app)
{
    auto* translator = new QTranslator(&app);
    if (translator->load(QLocale(QLocale::Japanese), QStringLiteral("qtbase"), QStringLiteral("_"),
                         QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        app.installTranslator(translator);
    else
        delete translator;
}

// The Japanese Gothic of the dialog templates for every window, at the system's size.
void useJapaneseGothic(QApplication& app)
{
    QFont font = app.font();
    font.setFamily(DialogUnits::templateFont().family());
    app.setFont(font);
}

}  // namespace

Application::Application(int& argc, char** argv) : QApplication(argc, argv)
{
    Program::setIdentity();
    setWindowIcon(Program::icon());
    installQtJapaneseTexts(*this);
    useJapaneseGothic(*this);
}

int Application::run()
{
    CommandLine commandLine;
    commandLine.process(*this);

    MainWindow window;
    const QString file = commandLine.logFile();
    if (!file.isEmpty() && !window.openFile(file))
        return EXIT_FAILURE;
    window.show();
    return exec();
}
