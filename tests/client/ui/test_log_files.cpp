// The log as a file: Ctrl+N, Ctrl+O and Ctrl+S with the file dialog, the title that never changes,
// paths that stay as the user named them, error boxes, the recent-file list in the settings, and a
// file named on the command line.
#include "main_window_fixture.h"

#include "rtfreader.h"

#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QLineEdit>
#include <QTemporaryDir>

#include <functional>

namespace {

struct LogFileTest : MainWindowTest {
    QTemporaryDir dir;

    QString pathOf(const QString& name) const { return dir.filePath(name); }

    static void writeFile(const QString& path, const QByteArray& bytes)
    {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
    }

    // Presses a key that opens the file dialog, and picks path in it by typing it into the name
    // field, as a user may. (selectFile() depends on the dialog's folder listing, which is read in
    // the background and may not be there yet.)
    void pressAndPick(Qt::Key key, const QString& path)
    {
        ModalAnswer<QFileDialog> pick([&](QFileDialog* dialog) {
            EXPECT_EQ(QStringList{QStringLiteral("すべてのﾌｧｲﾙ (*)")}, dialog->nameFilters());
            auto* nameField = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
            ASSERT_NE(nullptr, nameField);
            nameField->setText(path);
            QMetaObject::invokeMethod(dialog, "accept");
            // A dialog that refuses the name (no such file) stays up: the user gives up.
            if (dialog->isVisible())
                dialog->reject();
        });
        press(key, Qt::ControlModifier);
        EXPECT_EQ(1, pick.count());
    }

    QStringList recentFilesInSettings() const
    {
        QSettings settings(QStringLiteral("Local AppWizard-Generated Applications"), QStringLiteral("Brisko"));
        QStringList files;
        for (const QString& key : settings.allKeys()) {
            if (key.startsWith(QStringLiteral("Recent File List/")))
                files.append(key + QLatin1Char('=') + settings.value(key).toString());
        }
        return files;
    }
};

const std::vector<ShownLine> SAVED_LINES = {
    {QStringLiteral("guest1 : こんにちは 表示 ソフト"), 0xFFFF0000},
    {QStringLiteral("メッセージ : guest2がログインしました"), 0xFF0000FF},
};

}  // namespace

TEST_F(LogFileTest, SaveNewAndOpenUnderNamesOutsideCodePage932)
{
    // Names that code page 932 cannot hold, or holds only by a best fit: each is written and read
    // under exactly the name that was given.
    BoxRecorder boxes;
    for (const QString& name : {QStringLiteral("log.rtf"), QStringLiteral("ログ〜1.rtf"), QStringLiteral("café.rtf")}) {
        window->document()->clear();
        for (const ShownLine& line : SAVED_LINES)
            window->document()->appendLine(line.text, QColor::fromRgb(line.colour));
        const QString path = pathOf(name);

        pressAndPick(Qt::Key_S, path);
        EXPECT_TRUE(QDir(dir.path()).entryList(QDir::Files).contains(name)) << name.toStdString();
        EXPECT_EQ(path, window->document()->filePath());
        // Ctrl+S again saves into the same file without asking.
        {
            ModalAnswer<QFileDialog> noDialog([](QFileDialog* dialog) { dialog->reject(); });
            press(Qt::Key_S, Qt::ControlModifier);
            EXPECT_EQ(0, noDialog.count());
        }

        press(Qt::Key_N, Qt::ControlModifier);
        EXPECT_TRUE(logLines().empty());

        pressAndPick(Qt::Key_O, path);
        EXPECT_EQ(SAVED_LINES, logLines()) << name.toStdString();
        EXPECT_EQ(QStringLiteral("Brisko"), window->windowTitle());
        // Lines that arrive later go after the file's text.
        window->document()->appendLine(QStringLiteral("guest3 : later"), Qt::black);
        EXPECT_EQ(QStringLiteral("guest3 : later"), logLines().back().text);
    }
    EXPECT_TRUE(boxes.boxes.empty());
}

TEST_F(LogFileTest, FailuresAreToldInABoxAndLeaveTheLog)
{
    window->document()->appendLine(QStringLiteral("guest1 : kept"), Qt::red);
    const std::vector<ShownLine> before = logLines();
    QDir(dir.path()).mkdir(QStringLiteral("folder"));
    const struct {
        const char* failure;
        std::function<void()> cause;
        QString text;
    } cases[] = {
        {"opening a folder", [&] { EXPECT_FALSE(window->openFile(pathOf(QStringLiteral("folder")))); },
         QStringLiteral("ﾄﾞｷｭﾒﾝﾄを開けませんでした。")},
        {"saving with Ctrl+S into a folder that does not exist",
         [&] { pressAndPick(Qt::Key_S, pathOf(QStringLiteral("folder/missing/log.rtf"))); },
         QStringLiteral("ﾄﾞｷｭﾒﾝﾄを保存できませんでした。")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.failure);
        BoxRecorder boxes;
        ASSERT_NO_FATAL_FAILURE(c.cause());
        EXPECT_EQ((std::vector<SeenBox>{{QStringLiteral("Brisko"), c.text, QMessageBox::Warning}}), boxes.boxes);
        EXPECT_EQ(before, logLines());
    }
    EXPECT_TRUE(recentFilesInSettings().isEmpty());
}

TEST_F(LogFileTest, TheFourRecentFilesAreKeptInTheSettings)
{
    const auto listed = [this](std::initializer_list<const char*> names) {
        QStringList entries;
        for (const char* name : names)
            entries.append(QStringLiteral("Recent File List/File%1=").arg(entries.size() + 1) + pathOf(QLatin1String(name)));
        return entries;
    };
    for (const char* name : {"a.rtf", "b.rtf", "c.rtf", "d.rtf", "e.rtf", "b.rtf"}) {
        writeFile(pathOf(QLatin1String(name)), "{\\rtf1 x}");
        ASSERT_TRUE(window->openFile(pathOf(QLatin1String(name))));
    }
    window->close();
    EXPECT_EQ(listed({"b.rtf", "e.rtf", "d.rtf", "c.rtf"}), recentFilesInSettings());

    // The next start reads the list and writes it back as it found it; a file it opens goes first.
    window = std::make_unique<MainWindow>();
    window->close();
    EXPECT_EQ(listed({"b.rtf", "e.rtf", "d.rtf", "c.rtf"}), recentFilesInSettings());
    window = std::make_unique<MainWindow>();
    ASSERT_TRUE(window->openFile(pathOf(QStringLiteral("a.rtf"))));
    window->close();
    EXPECT_EQ(listed({"a.rtf", "b.rtf", "e.rtf", "d.rtf"}), recentFilesInSettings());
}

TEST_F(LogFileTest, AFileNamedOnTheCommandLineBecomesTheLog)
{
    // A relative name, as typed in a shell in the file's folder.
    const QString name = QStringLiteral("café ログ.rtf");
    writeFile(pathOf(name), "{\\rtf1\\ansi{\\colortbl ;\\red0\\green128\\blue0;}\\cf1 saved line\\par}");
    const QString folder = QDir::currentPath();
    ASSERT_TRUE(QDir::setCurrent(dir.path()));
    const bool opened = window->openFile(name);
    QDir::setCurrent(folder);
    ASSERT_TRUE(opened);
    EXPECT_EQ((std::vector<ShownLine>{{QStringLiteral("saved line"), 0xFF008000}}), logLines());
    EXPECT_EQ(pathOf(name), window->document()->filePath());
    EXPECT_EQ(QStringLiteral("Brisko"), window->windowTitle());
}

TEST_F(LogFileTest, AFileBeyondTheReadersBudgetOpensWithWhatFitsAndSaysSo)
{
    // One line without a break longer than a paragraph may be: the window would take seconds.
    const QString path = pathOf(QStringLiteral("long.txt"));
    const QByteArray content = QByteArray(RtfBudget().paragraphCharacters + 1000, 'x') + "\nnext line";
    writeFile(path, content);
    BoxRecorder boxes;
    ASSERT_TRUE(window->openFile(path));
    EXPECT_EQ((std::vector<SeenBox>{{QStringLiteral("Brisko"), QStringLiteral("ファイルが大きすぎるため、初めの一部だけを開きました。"),
                                     QMessageBox::Warning}}),
              boxes.boxes);
    const std::vector<ShownLine> lines = logLines();
    ASSERT_EQ(2u, lines.size());
    EXPECT_EQ(QString(RtfBudget().paragraphCharacters, QLatin1Char('x')), lines[0].text);
    EXPECT_EQ(QStringLiteral("next line"), lines[1].text);

    // Ctrl+S asks for a name: the part is never saved over the whole.
    {
        ModalAnswer<QFileDialog> cancel([](QFileDialog* dialog) { dialog->reject(); });
        press(Qt::Key_S, Qt::ControlModifier);
        EXPECT_EQ(1, cancel.count());
    }
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(content, file.readAll());
}

TEST_F(LogFileTest, CtrlNWhileConnectedEmptiesTheLogAndKeepsTheConnection)
{
    LoopbackPeer peer;
    ASSERT_NO_FATAL_FAILURE(logIn(peer, QStringLiteral("guest1")));
    ASSERT_TRUE(peer.Send("OK\r\n255000000\tguest2\tbefore\r\nEND\r\n"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !logLines().empty(); }));

    press(Qt::Key_N, Qt::ControlModifier);
    EXPECT_TRUE(logLines().empty());
    EXPECT_EQ(QStringLiteral("接続"), connectionPane());
    EXPECT_EQ(QStringLiteral("guest1 >"), prompt());
    EXPECT_EQ(QStringLiteral("Brisko"), window->windowTitle());

    ASSERT_TRUE(peer.Send("OK\r\n000000255\tguest2\tafter\r\nEND\r\n"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !logLines().empty(); }));
    EXPECT_EQ((std::vector<ShownLine>{{QStringLiteral("guest2 : after"), 0xFF0000FF}}), logLines());
    EXPECT_FALSE(peer.WaitClientClosed(100));
}
