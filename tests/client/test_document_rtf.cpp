// The log as a document: new, open and save as RTF through the program's commands, RTF written
// by other programs, the recent-file list in the settings and a file named on the command line.
#include "shell_fixture.h"

#include "rtf.h"

#include <QFileDialog>
#include <QSettings>
#include <QTemporaryDir>
#include <QTextBlock>
#include <QTextDocument>

#include <fstream>

namespace {

// Writes and reads the log as RTF and compares documents as lists of Line, one text and colour for
// each non-empty paragraph. The DocumentTest cases send the program's own commands or call theApp,
// with AnswerFileDialogWith() installing the answer to a file dialog before the command that opens
// it, and read the result from the log through LogLines(). The reader and writer tests skip the
// program and use AfxReadRtf() and AfxWriteRtf() on bare documents. The tests on recent files and
// on the command line end the run with ExitInstance() and begin another with InitInstance(), as
// both matter at start or exit.
struct Line {
    QString text;
    QRgb color;
    bool operator==(const Line& other) const { return text == other.text && color == other.color; }
};

// GoogleTest finds this by argument-dependent lookup and uses it to print a failed comparison. The
// mask drops the alpha byte, so red is printed as ff0000.
void PrintTo(const Line& line, std::ostream* os)
{
    *os << '"' << line.text.toStdString() << "\" #" << std::hex << (line.color & 0xFFFFFF);
}

// Non-empty paragraphs with the colour of their first character (0 when it has none).
std::vector<Line> LinesOf(const QTextDocument& document)
{
    std::vector<Line> lines;
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
        if (block.text().isEmpty())
            continue;
        // Looks at the paragraph's first fragment, so a colour change later in the line goes
        // unnoticed.
        const QTextCharFormat format = block.begin().fragment().charFormat();
        // Without the property the colour counts as 0, which makes an uncoloured line equal to one
        // set to black. The alpha byte is masked off so that values such as 0xFF0000 compare
        // directly.
        const bool colored = format.hasProperty(QTextFormat::ForegroundBrush);
        lines.push_back({block.text(), colored ? format.foreground().color().rgb() & 0xFFFFFF : 0});
    }
    return lines;
}

void WriteFile(const QString& path, const std::string& bytes)
{
    // Binary mode keeps each \r\n as it is. The temporary stream closes at the end of the
    // statement, so the file is complete before a test opens it.
    std::ofstream(path.toStdString(), std::ios::binary) << bytes;
}

struct DocumentTest : ShellTest {
    // A directory for each test, removed with the fixture, so files and paths from one test never
    // meet another's.
    QTemporaryDir dir;

    QString PathOf(const char* name) const { return dir.filePath(QString::fromLatin1(name)); }
    CString Cp(const QString& path) const { return AfxFromUnicode(path); }

    // The next file dialog picks `path` and confirms.
    void AnswerFileDialogWith(const QString& path)
    {
        // The path is captured by value because the hook runs later, when the dialog opens and
        // this method has returned. accept() is called by name since QFileDialog declares it
        // protected.
        AfxSetModalHook([path](QWidget* widget) {
            auto* dialog = qobject_cast<QFileDialog*>(widget);
            ASSERT_NE(nullptr, dialog);
            dialog->selectFile(path);
            QMetaObject::invokeMethod(dialog, "accept");
        });
    }
    std::vector<Line> LogLines() const { return LinesOf(*Log()->document()); }
};

}  // namespace

TEST_F(DocumentTest, SaveNewOpenKeepsTextAndColoursAndTheTitle)
{
    // 表 and ソ end in byte 0x5C; braces and backslashes are RTF's own.
    const std::vector<Line> lines = {
        {Q(u"guest1 : こんにちは 表示 ソフト"), 0xFF0000},
        {Q(u"メッセージ : {braces} and \\back\\slash"), 0x0000FF},
        {Q(u"guest2 : cafe\ttab"), 0x00C000},
        {Q(u"guest1 : ＡＢＣ①㈱～"), 0xFF0000},
    };
    for (const Line& line : lines) {
        // Line holds 0xRRGGBB, so the colour is split into its parts for RGB(): 0x00C000 becomes
        // 0, 192, 0.
        const QColor c = QColor::fromRgb(line.color);
        View()->AppendLog(AfxFromUnicode(line.text) + "\r\n", RGB(c.red(), c.green(), c.blue()));
    }
    // Makes sure the log is right before saving, so that a difference after reopening must come
    // from the file.
    ASSERT_EQ(lines, LogLines());
    EXPECT_FALSE(Doc()->IsModified());

    const QString path = PathOf("log.rtf");
    // Has to come before the command: the dialog is modal, and Command() does not return until it
    // is answered.
    AnswerFileDialogWith(path);
    Command(ID_FILE_SAVE);
    EXPECT_EQ(Cp(path), Doc()->GetPathName());
    EXPECT_EQ(Q(u"Brisko"), Title());

    Command(ID_FILE_NEW);
    // The log must be empty here, or the comparison after opening could be met by the old lines.
    EXPECT_TRUE(LogLines().empty());
    EXPECT_EQ(Q(u"Brisko"), Title());

    AnswerFileDialogWith(path);
    Command(ID_FILE_OPEN);
    EXPECT_EQ(lines, LogLines());
    EXPECT_EQ(Q(u"Brisko"), Title());
    EXPECT_FALSE(Doc()->IsModified());
    EXPECT_TRUE(boxes.empty());
    // Lines that arrive after opening go after the file's text.
    View()->AppendLog("guest3 : later\r\n", RGB(0, 0, 0));
    EXPECT_EQ(Q(u"guest3 : later"), LogLines().back().text);
}

TEST_F(DocumentTest, OpensRtfWrittenByAWordProcessor)
{
    const std::string rtf =
        "{\\rtf1\\ansi\\ansicpg1252\\deff0\\nouicompat\\deflang1033"
        "{\\fonttbl{\\f0\\fswiss\\fcharset0 Arial;}{\\f1\\fnil\\fcharset128 "
        "\\'82\\'6c\\'82\\'72 \\'96\\'be\\'92\\'a9;}{\\f2\\froman Times{\\*\\panose 0}New;}}\r\n"
        "{\\colortbl ;\\red255\\green0\\blue0;\\red0\\green0\\blue255;}\r\n"
        "{\\stylesheet{\\s0 Normal;}{\\s1\\b heading 1;}}\r\n"
        "{\\*\\generator Riched20 10.0.19041}{\\info{\\author Someone}{\\title A log}}\r\n"
        "{\\*\\unknowndestination with {nested} text}\r\n"
        "\\viewkind4\\uc1\\pard\\sa200\\sl276\\slmult1\\f0\\fs22\\lang17 "
        "\\cf1 Red \\b bold\\b0  line\\par\r\n"
        "\\cf2\\f1 \\'93\\'fa\\'96\\'7b\\'8c\\'ea \\'95\\'5c\\'8e\\'a6\\par\r\n"
        "\\cf0\\f0 caf\\'e9\\tab x\\line y\\par\r\n"
        "{\\uc2 \\u12354\\'82\\'a0\\u-30044?? end}\\par\r\n"
        "{\\pict\\wmetafile8\\picw10\\pich10 0123456789abcdef}"
        "{\\field{\\*\\fldinst HYPERLINK \"x\"}{\\fldrslt link}}\\par\r\n"
        "}\r\n";
    const QString path = PathOf("foreign.rtf");
    WriteFile(path, rtf);
    ASSERT_NE(nullptr, theApp.OpenDocumentFile(Cp(path)));
    const std::vector<Line> expected = {
        {Q(u"Red bold line"), 0xFF0000},
        {Q(u"日本語 表示"), 0x0000FF},
        {Q(u"café\tx\u2028y"), 0},
        {Q(u"あ\u8aa4 end"), 0},
        {Q(u"link"), 0},
    };
    EXPECT_EQ(expected, LogLines());
    EXPECT_EQ(Q(u"Brisko"), Title());
}

TEST(RtfReader, TakesMalformedInputWithoutHarm)
{
    struct Case {
        std::string rtf;
        QString text;
    };
    const Case cases[] = {
        {"", QString()},
        {"{\\rtf1", QString()},
        {"{\\rtf1 abc", QStringLiteral("abc")},
        {"{\\rtf1 a}}}}b}", QStringLiteral("ab")},
        {"{\\rtf1 \\'8", QString()},
        {"{\\rtf1 \\'zz x}", QStringLiteral("zz x")},
        {"{\\rtf1\\ansicpg932 \\'82}", QString(QChar(0xFFFD))},  // a lead byte without its trail byte
        {"{\\rtf1 \\cf99999999999999 x\\u99999999999?y}", QStringLiteral("xy")},
        {"{\\rtf1 " + std::string(100000, '{') + "deep", QStringLiteral("deep")},
        {"{\\rtf1 trailing\\", QStringLiteral("trailing")},
        {"plain text\r\nsecond", QStringLiteral("plain text\nsecond")},
    };
    for (const Case& c : cases) {
        QTextDocument document;
        AfxReadRtf(c.rtf, document);
        // Cuts the message to 40 bytes, chiefly for the case with 100000 braces.
        EXPECT_EQ(c.text, document.toPlainText()) << c.rtf.substr(0, 40);
    }
}

TEST(RtfWriter, KeepsCharactersOutsideCodePage932AsUnicodeEscapes)
{
    QTextDocument written;
    // é and ☃ have no code page 932 form, and 𝄞 lies outside the 16-bit range and takes a
    // surrogate pair; 表 is there for contrast.
    written.setPlainText(QString::fromUtf16(u"café ☃ 𝄞 表"));
    const std::string rtf = AfxWriteRtf(written);
    EXPECT_NE(std::string::npos, rtf.find("\\u233?"));
    EXPECT_NE(std::string::npos, rtf.find("\\'95\\'5c"));  // 表 as two code page 932 bytes

    QTextDocument read;
    AfxReadRtf(rtf, read);
    EXPECT_EQ(written.toPlainText(), read.toPlainText());
}

TEST_F(DocumentTest, RecentFilesAreKeptInTheSettings)
{
    // Five different files, with b.rtf opened twice. After e.rtf the list is e, d, c, b and a.rtf
    // has dropped out; opening b.rtf again moves it to the front instead of adding it twice,
    // giving b, e, d, c.
    const char* names[] = {"a.rtf", "b.rtf", "c.rtf", "d.rtf", "e.rtf", "b.rtf"};
    for (const char* name : names) {
        WriteFile(PathOf(name), "{\\rtf1 x}");
        ASSERT_NE(nullptr, theApp.OpenDocumentFile(Cp(PathOf(name))));
    }
    // Comes before the settings are read, so the list must have been stored by the end of the run.
    theApp.ExitInstance();

    QSettings settings(QStringLiteral("Local AppWizard-Generated Applications"), QStringLiteral("Brisko"));
    const QString expected[] = {PathOf("b.rtf"), PathOf("e.rtf"), PathOf("d.rtf"), PathOf("c.rtf")};
    // The stored names count from 1 while the array counts from 0. File1 is the most recent.
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(expected[i], settings.value(QStringLiteral("Recent File List/File%1").arg(i + 1)).toString());
    EXPECT_FALSE(settings.contains(QStringLiteral("Recent File List/File5")));

    // The next start reads them back.
    ASSERT_TRUE(theApp.InitInstance());
    ASSERT_EQ(4u, theApp.GetRecentFileList().size());
    EXPECT_EQ(Cp(PathOf("b.rtf")), theApp.GetRecentFileList().front());
}

TEST_F(DocumentTest, AFileNamedOnTheCommandLineBecomesTheLog)
{
    const QString path = PathOf("start.rtf");
    WriteFile(path, "{\\rtf1\\ansi{\\colortbl ;\\red0\\green128\\blue0;}\\cf1 saved line\\par}");
    // Ends the current run, as the command line is looked at when InitInstance() starts the next.
    theApp.ExitInstance();

    const std::string program = "brisko";
    const std::string file = path.toStdString();
    // argv points into the two strings above, which therefore have to stay alive and unchanged
    // until InitInstance() has returned.
    char* argv[] = {const_cast<char*>(program.c_str()), const_cast<char*>(file.c_str())};
    theApp.SetCommandLine(2, argv);
    const BOOL started = theApp.InitInstance();
    // Done before the ASSERT, which may leave the test: theApp is global and would otherwise keep
    // pointers into this function's locals.
    theApp.SetCommandLine(0, nullptr);
    ASSERT_TRUE(started);
    EXPECT_EQ((std::vector<Line>{{Q(u"saved line"), 0x008000}}), LogLines());
    EXPECT_EQ(Q(u"Brisko"), Title());
}
