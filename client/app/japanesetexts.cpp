/*
 * Supplies Japanese wording for text that Qt looks up through its translators. One function hangs
 * two translators on the application: Qt's own catalogue, if its file loads, and a small one
 * backed by a fixed table. Qt asks the newest translator first, so a lookup tries the table, then
 * the catalogue, and ends with the source text when neither answers.
 */
#include "japanesetexts.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

#include <cstring>

namespace {

// The texts of Qt that its Japanese translation leaves in English, by their context and source
// text as this Qt writes them (one text has two wordings across Qt versions).
struct Text {
    const char* context;
    const char* source;
    const char16_t* japanese;
};
// Both strings of an entry must equal Qt's exactly, as a single differing character leaves that
// text to the next translator.
const Text TEXTS[] = {
    {"QCommandLineParser", "Displays help on commandline options.", u"コマンドラインのオプションの説明を表示します。"},
    {"QCommandLineParser", "Displays help including Qt specific options.", u"Qt のオプションも含めて説明を表示します。"},
    {"QCommandLineParser", "Displays help, including generic Qt options.", u"Qt のオプションも含めて説明を表示します。"},
    {"QGuiApplication", "QPA plugin. See QGuiApplication documentation for available options for each plugin.",
     u"ウィンドウシステムのプラグイン。プラグインごとのオプションは QGuiApplication の説明を参照。"},
    {"QGuiApplication", "Path to the platform plugins.", u"ウィンドウシステムのプラグインのフォルダー。"},
    {"QGuiApplication", "Platform theme.", u"ウィンドウシステムのテーマ。"},
    {"QGuiApplication", "Additional plugins to load, can be specified multiple times.",
     u"ほかに読み込むプラグイン。何度でも指定できます。"},
    {"QGuiApplication", "Window geometry for the main window, using the X11-syntax, like 100x100+50+50.",
     u"メインウィンドウの大きさと位置。100x100+50+50 のような X11 の書き方で指定します。"},
    {"QGuiApplication", "Default window icon.", u"ウィンドウのアイコン。"},
    {"QGuiApplication", "Title of the first window.", u"最初のウィンドウのタイトル。"},
    {"QGuiApplication", "Sets the application's layout direction to Qt::RightToLeft (debugging helper).",
     u"画面の並びを右から左 (Qt::RightToLeft) にします (デバッグ用)。"},
    {"QGuiApplication", "Restores the application from an earlier session.", u"前のセッションの状態に戻します。"},
    {"QGuiApplication", "Display name, overrides $DISPLAY.", u"ディスプレイの名前。$DISPLAY の代わりに使います。"},
    {"QGuiApplication", "Instance name according to ICCCM 4.1.2.5.", u"ICCCM 4.1.2.5 によるインスタンス名。"},
    {"QGuiApplication", "Disable mouse grabbing (useful in debuggers).", u"マウスをつかみません (デバッガーで便利)。"},
    {"QGuiApplication", "Force mouse grabbing (even when running in a debugger).",
     u"デバッガーの中でもマウスをつかみます。"},
    {"QGuiApplication", "ID of the X11 Visual to use.", u"使う X11 ビジュアルの ID。"},
    {"QGuiApplication", "Alias for --windowgeometry.", u"--windowgeometry と同じ。"},
    {"QGuiApplication", "Alias for --windowicon.", u"--windowicon と同じ。"},
    {"QGuiApplication", "Alias for --windowtitle.", u"--windowtitle と同じ。"},
};

class MissingJapaneseTexts : public QTranslator {
public:
    using QTranslator::QTranslator;

    // No catalogue is loaded into this object, so the base class would report it empty, and
    // installTranslator() would then return false and send no LanguageChange event.
    bool isEmpty() const override { return false; }

    QString translate(const char* context, const char* sourceText, const char* disambiguation, int n) const override
    {
        Q_UNUSED(disambiguation);
        Q_UNUSED(n);
        // "Platform theme." matches under QGuiApplication, but the same words under
        // QCommandLineParser run through the whole table and find nothing.
        for (const Text& text : TEXTS) {
            if (std::strcmp(text.context, context) == 0 && std::strcmp(text.source, sourceText) == 0)
                return QString::fromUtf16(text.japanese);
        }
        // A null string sends Qt on to the next translator; an empty but non-null one would count
        // as the translation.
        return QString();
    }
};

}  // namespace

// The application must exist already, and it owns both translators as their parent. Strings
// fetched before this call keep their earlier language.
void installJapaneseTexts(QCoreApplication& app)
{
    auto* qtTexts = new QTranslator(&app);
    // Looks for names such as qtbase_ja.qm in Qt's translations folder. On failure the table is
    // still installed.
    if (qtTexts->load(QLocale(QLocale::Japanese), QStringLiteral("qtbase"), QStringLiteral("_"),
                      QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        QCoreApplication::installTranslator(qtTexts);
    else
        delete qtTexts;
    // Installed last, asked first; it answers only for the texts it holds.
    QCoreApplication::installTranslator(new MissingJapaneseTexts(&app));
}
