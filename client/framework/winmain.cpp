/*
 * Starts Qt, then takes the application object through InitInstance and, if that succeeds, Run.
 * Translation and font are set first so that windows made in InitInstance already use them.
 */
#include "winmain.h"

#include "app.h"
#include "controls.h"
#include "wnd.h"

#include <QApplication>
#include <QFont>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

namespace {

// Qt's own dialogs (file dialogs, message box buttons) in Japanese.
void InstallJapaneseTranslation(QApplication& qtApp)
{
    // Owned by qtApp, so it is freed even when no translation could be loaded.
    auto* translator = new QTranslator(&qtApp);
    if (translator->load(QLocale(QLocale::Japanese), QStringLiteral("qtbase"), QStringLiteral("_"),
                         QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        qtApp.installTranslator(translator);
}

// A Japanese Gothic as the application's font, when one is installed.
void UseJapaneseFont(QApplication& qtApp)
{
    const QString family = AfxJapaneseGothicFamily();
    if (family.isEmpty())
        return;
    // Changing a copy of the current font keeps its size and other settings.
    QFont font = qtApp.font();
    font.setFamily(family);
    qtApp.setFont(font);
}

}  // namespace

int AfxWinMain(int argc, char** argv)
{
    QApplication qtApp(argc, argv);
    InstallJapaneseTranslation(qtApp);
    UseJapaneseFont(qtApp);

    CWinApp* app = AfxGetApp();
    if (!app)
        return 1;
    app->SetCommandLine(argc, argv);
    if (!app->InitInstance()) {
        // InitInstance may fail after making the main window, which has to go while qtApp still
        // exists.
        if (app->m_pMainWnd)
            app->m_pMainWnd->DestroyWindow();
        app->ExitInstance();
        return 1;
    }
    return app->Run();
}
