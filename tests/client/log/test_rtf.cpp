// RTF reading and writing: what word processors write, malformed input, code pages, characters
// outside code page 932, and logs that come back byte for byte.
#include <gtest/gtest.h>

#include "qt_text.h"
#include "rtfreader.h"
#include "rtfwriter.h"

#include <QColor>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>

#include <string>
#include <vector>

namespace {

// Checks reading and writing of RTF by running both against QTextDocument objects. Reading tests
// parse literal RTF and compare the resulting text, with colours where linesOf is used. Writing
// tests build a document, look for exact RTF in the output and mostly read it back to see that the
// text survived. The last test chains both directions and writes a second time. The tests share no
// state, as they build their own documents. Line is the reduced form in which whole documents are
// compared: a paragraph's text and one colour.
struct Line {
    QString text;
    QRgb colour;  // 0 for the automatic colour
    // Needed by EXPECT_EQ on vectors of Line; both members count, so the right text in the wrong
    // colour fails too.
    bool operator==(const Line& other) const
    {
        return text == other.text && colour == other.colour;
    }
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of Line.
// The colour is printed in hex without padding: 0x0000FF shows as #ff.
void PrintTo(const Line& line, std::ostream* os)
{
    *os << '"' << line.text.toStdString() << "\" #" << std::hex << line.colour;
}

// The non-empty paragraphs, with the colour of their first character.
std::vector<Line> linesOf(const QTextDocument& document)
{
    std::vector<Line> lines;
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
        // An empty block has no fragment to take a colour from. appendLine also leaves an empty
        // last block, which should not count as a line. The price is that linesOf cannot show a
        // blank paragraph gained or lost.
        if (block.text().isEmpty())
            continue;
        // Only the first fragment is asked, so a colour that changes further along the paragraph
        // goes unnoticed here.
        const QTextCharFormat format = block.begin().fragment().charFormat();
        const bool coloured = format.hasProperty(QTextFormat::ForegroundBrush);
        // The mask drops the alpha byte, so 0xFFFF0000 becomes 0xFF0000 and matches the plain RGB
        // values in the tests. Explicit black also gives 0 and cannot be told from the automatic
        // colour.
        lines.push_back({block.text(), coloured ? format.foreground().color().rgb() & 0xFFFFFF : 0});
    }
    return lines;
}

// A log as the chat view writes it: one line per record, each in its colour.
void appendLine(QTextDocument& document, const QString& text, QRgb colour)
{
    QTextCursor cursor(&document);
    // A new cursor stands at the start of the document; without this move, later lines would go in
    // front of earlier ones.
    cursor.movePosition(QTextCursor::End);
    QTextCharFormat format;
    format.setForeground(QColor::fromRgb(colour));
    // The line feed becomes a paragraph break, so the document ends in an empty paragraph that the
    // next call fills.
    cursor.insertText(text + '\n', format);
}

QString readText(const QByteArray& rtf)
{
    QTextDocument document;
    readRtf(rtf, &document);
    // toPlainText joins paragraphs with a line feed, so an empty paragraph too many at the end
    // would show as a trailing line feed in the comparison.
    return document.toPlainText();
}

QByteArray writtenText(const QString& text)
{
    QTextDocument document;
    document.setPlainText(text);
    return writeRtf(document);
}

}  // namespace

TEST(RtfReader, ReadsWhatAWordProcessorWrites)
{
    const QByteArray rtf =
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
        "{\\pict\\bin4 }{\\}}{\\field{\\*\\fldinst HYPERLINK \"x\"}{\\fldrslt link}}\\par\r\n"
        "}\r\n";
    QTextDocument document;
    readRtf(rtf, &document);
    // The list is complete, so text leaking from the font table, style sheet, info group, unknown
    // destination or pictures would fail the comparison. \line stays inside its paragraph as
    // U+2028, and \cf0 gives no colour of its own.
    const std::vector<Line> expected = {
        {QStringLiteral("Red bold line"), 0xFF0000},
        {QStringLiteral("日本語 表示"), 0x0000FF},
        {QStringLiteral("café\tx\u2028y"), 0},
        {QStringLiteral("あ\u8aa4 end"), 0},
        {QStringLiteral("link"), 0},
    };
    EXPECT_EQ(expected, linesOf(document));
}

TEST(RtfReader, TakesMalformedInputWithoutHarm)
{
    struct Case {
        QByteArray rtf;
        QString text;
    };
    const Case cases[] = {
        {"", QString()},
        {"{\\rtf1", QString()},
        {"{\\rtf1 abc", QStringLiteral("abc")},
        {"{\\rtf1 a}}}}b}", QStringLiteral("ab")},
        {"{\\rtf1 \\'8", QString()},
        {"{\\rtf1 \\'zz x}", QStringLiteral("zz x")},
        {"{\\rtf1 trailing\\", QStringLiteral("trailing")},
        {"{\\rtf1 x\\u", QStringLiteral("x")},
        {"{\\rtf1\\ansicpg932 \\'82}", QStringLiteral("\uFFFD")},  // a lead byte alone
        {"{\\rtf1 \\cf99999999999999 x\\u99999999999?y}", QStringLiteral("xy")},
        {"{\\rtf1 \\cf-5 x\\u-99999?y}", QStringLiteral("xy")},
        {"{\\rtf1\\uc99999999 \\u65?abcdefghijklmnopqrstuvwxyz}", QStringLiteral("Apqrstuvwxyz")},
        {"{\\rtf1\\ansicpg99999 caf\\'e9}", QStringLiteral("café")},
        {"{\\rtf1 \\" + QByteArray(100000, 'a') + " x}", QStringLiteral("x")},
        {"{\\rtf1 " + QByteArray(100000, '{') + "deep", QStringLiteral("deep")},
        {"{\\rtf1 " + QByteArray(100000, '{') + QByteArray(100000, '}') + "after}",
         QStringLiteral("after")},
        {"{\\rtf1 " + QByteArray("\\'").repeated(100000) + "x}", QStringLiteral("x")},
        {"{\\rtf1 a\\bin3 }{\\b}", QStringLiteral("ab")},
        {"{\\rtf1 a\\bin99999999999 }{}", QStringLiteral("a")},
        {QByteArray("{\\rtf1 a\0b\x01}", 12), QStringLiteral("ab")},
        // Not RTF: plain code page 932 text.
        {"plain text\r\nsecond\rthird", QStringLiteral("plain text\nsecond\nthird")},
        {"\x82\xa0\x95\x5c", QStringLiteral("あ表")},
    };
    for (const Case& c : cases) {
        // Some inputs are 100000 bytes or longer, so a failure message shows just the first 40.
        EXPECT_EQ(c.text, readText(c.rtf)) << c.rtf.left(40).toStdString();
    }
}

TEST(RtfReader, KeepsToItsBudgetAndTellsWhatItLeftOut)
{
    RtfBudget budget;
    // This counts breaks, not paragraphs: three paragraphs with two breaks still fit, and the
    // third break ends the reading.
    budget.paragraphs = 2;
    budget.paragraphCharacters = 8;
    // Breaks do not use this up: 8 + 8 characters leave 4 for the third paragraph, which is why it
    // ends as cccc.
    budget.characters = 20;
    // The empty first entry counts as well, so a table with red and blue has three entries and
    // exceeds the limit.
    budget.colours = 2;
    budget.fonts = 1;
    // Ten characters in twenty bytes: a limit of 8 must leave eight of them, where counting bytes
    // would leave four.
    const QByteArray aa = QByteArray("\\'82\\'a0").repeated(10);  // あ, ten times, as bytes
    const struct {
        const char* behaviour;
        QByteArray input;
        QString text;
        bool whole;
    } cases[] = {
        {"within the budget", "{\\rtf1 one\\par two\\par three}", QStringLiteral("one\ntwo\nthree"), true},
        {"a paragraph break too many ends the reading", "{\\rtf1 a\\par b\\par c\\par d}",
         QStringLiteral("a\nb\nc"), false},
        {"a long paragraph is cut, the next one is read", "{\\rtf1 abcdefghijkl\\par xyz}",
         QStringLiteral("abcdefgh\nxyz"), false},
        {"characters of \\u count", "{\\rtf1 " + QByteArray("\\u12354?").repeated(10) + "\\par z}",
         QString(8, QChar(0x3042)) + QStringLiteral("\nz"), false},
        {"double-byte characters count as characters", "{\\rtf1\\ansicpg932 " + aa + "}", QString(8, QChar(0x3042)),
         false},
        {"the characters of all paragraphs", "{\\rtf1 aaaaaaaa\\par bbbbbbbb\\par cccccccc}",
         QStringLiteral("aaaaaaaa\nbbbbbbbb\ncccc"), false},
        {"characters that end a paragraph count as breaks", "{\\rtf1 a\\u13?b\\u8233?c\\u10?d}",
         QStringLiteral("a\nb\nc"), false},
        {"colour table entries", "{\\rtf1{\\colortbl;\\red255\\green0\\blue0;\\red0\\green0\\blue255;}\\cf1 r\\cf2 b}",
         QStringLiteral("rb"), false},
        {"fonts of their own code page", "{\\rtf1{\\fonttbl{\\f0\\fcharset128 A;}{\\f1\\fcharset0 B;}}x}",
         QStringLiteral("x"), false},
        {"plain text: lines", "a\r\nb\nc\rd", QStringLiteral("a\nb\nc"), false},
        {"plain text: a long line", "abcdefghij\nk", QStringLiteral("abcdefgh\nk"), false},
        {"plain text within the budget", "a\nb", QStringLiteral("a\nb"), true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.behaviour);
        QTextDocument document;
        RtfReading reading(c.input, &document, budget);
        // The work happens in the condition: readPart is called until it returns false, and only
        // then are the text and tookAll checked.
        while (reading.readPart()) {
        }
        EXPECT_EQ(c.text, document.toPlainText());
        EXPECT_EQ(c.whole, reading.tookAll());
    }
}

TEST(RtfReader, DecodesBytesByTheDocumentsCodePage)
{
    // One font for each case: character set 0 reads as code page 1252, 128 as 932, and 1 leaves
    // the choice to the document's code page.
    const QByteArray fonts =
        "{\\fonttbl{\\f0\\fcharset0 Arial;}{\\f1\\fcharset128 Gothic;}{\\f2\\fcharset1 Any;}}";
    struct Case {
        QByteArray rtf;
        QString text;
    };
    // \deff1 stands before the font table that defines font 1, yet text without any \f must still
    // use that font's character set. The byte pair 95 5C is one character under 932; under 1252 it
    // is a bullet followed by the backslash that starts \par.
    const Case cases[] = {
        {"{\\rtf1\\ansi\\ansicpg1252 \\'93\\'94\\'85\\'80}", QStringLiteral("“”…€")},
        {"{\\rtf1\\ansi \\'e9\\'a5}", QStringLiteral("é¥")},  // \ansi alone is 1252
        {"{\\rtf1\\ansi\\ansicpg932 \\'95\\'5c\\'83\\'5c}", QStringLiteral("表ソ")},
        {"{\\rtf1\\ansi\\ansicpg1251 \\'cf\\'f0\\'e8}", QStringLiteral("При")},
        // A font's character set wins over the document's code page.
        {"{\\rtf1\\ansi\\ansicpg1252" + fonts + "\\f1 \\'82\\'a0\\f0 \\'e9}", QStringLiteral("あé")},
        {"{\\rtf1\\ansi\\ansicpg932" + fonts + "\\f0 \\'e9\\f1 \\'82\\'a0}", QStringLiteral("éあ")},
        {"{\\rtf1\\ansi\\ansicpg932" + fonts + "\\f2 \\'82\\'a0}", QStringLiteral("あ")},
        {"{\\rtf1\\ansi\\ansicpg1252\\deff1" + fonts + "\\'82\\'a0}", QStringLiteral("あ")},
        // Double-byte text written as raw bytes: a trail byte 0x5C, '{' or '}' is part of its
        // character, never RTF (表示ソフト能力, then ＋±; a font's name too).
        {"{\\rtf1\\ansi\\ansicpg932 \x95\x5c\x8e\xa6\x83\x5c\x83\x74\x83\x67\x94\x5c\x97\xcd}",
         QStringLiteral("表示ソフト能力")},
        {"{\\rtf1\\ansi\\ansicpg932 \x81\x7b\x81\x7d}", QStringLiteral("＋±")},
        {"{\\rtf1\\ansi{\\fonttbl{\\f0\\fcharset128 \x83\x5c\x83\x74\x83\x67;}}\\f0 \x95\x5c}",
         QStringLiteral("表")},
        // In a single-byte code page the same bytes are a character and a control word.
        {"{\\rtf1\\ansi\\ansicpg1252 \x95\\par x}", QStringLiteral("•\nx")},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.text, readText(c.rtf)) << c.rtf.toStdString();
}

TEST(RtfWriter, WritesTheLogAsCodePage932WithAColourTable)
{
    QTextDocument document;
    appendLine(document, QStringLiteral("guest1 : こんにちは"), 0xFF0000);
    appendLine(document, QStringLiteral("guest1 : {a}\\b\tc"), 0xFF0000);
    appendLine(document, QStringLiteral("メッセージ : x"), 0x0000FF);
    // Colours are numbered from 1 in order of first use, and \cf is written only where the colour
    // changes, so the second red line has none. Three lines give three \par: the empty paragraph
    // left by appendLine adds no fourth.
    const std::string expected =
        "{\\rtf1\\ansi\\ansicpg932\\deff0{\\fonttbl{\\f0\\fnil\\fcharset128 "
        "\\'82\\'6c\\'82\\'72 \\'82\\'6f\\'83\\'53\\'83\\'56\\'83\\'62\\'83\\'4e;}}\r\n"
        "{\\colortbl ;\\red255\\green0\\blue0;\\red0\\green0\\blue255;}\r\n"
        "\\viewkind4\\uc1\\pard\\f0 "
        "\\cf1 guest1 : \\'82\\'b1\\'82\\'f1\\'82\\'c9\\'82\\'bf\\'82\\'cd\\par\r\n"
        "guest1 : \\{a\\}\\\\b\\tab c\\par\r\n"
        "\\cf2 \\'83\\'81\\'83\\'62\\'83\\'5a\\'81\\'5b\\'83\\'57 : x\\par\r\n"
        "}\r\n";
    EXPECT_EQ(expected, writeRtf(document).toStdString());
}

// Code page 932's best-fit mappings would turn ¥ into '\', ‾ into '~', 〜 into ～ and so on:
// only characters that come back exactly are written as \'hh.
TEST(RtfWriter, WritesEachCharacterSoThatItComesBack)
{
    struct Case {
        QString character;
        std::string written;
    };
    const Case cases[] = {
        {QStringLiteral("表"), "\\'95\\'5c"},
        {QStringLiteral("ソ"), "\\'83\\'5c"},
        {QStringLiteral("～"), "\\'81\\'60"},
        {QStringLiteral("①"), "\\'87\\'40"},
        {QStringLiteral("㈱"), "\\'87\\'8a"},
        {QStringLiteral("¥"), "\\u165?"},
        {QStringLiteral("‾"), "\\u8254?"},
        {QStringLiteral("〜"), "\\u12316?"},
        {QStringLiteral("−"), "\\u8722?"},
        {QStringLiteral("‖"), "\\u8214?"},
        {QStringLiteral("¢"), "\\u162?"},
        {QStringLiteral("£"), "\\u163?"},
        {QStringLiteral("¬"), "\\u172?"},
        {QStringLiteral("—"), "\\u8212?"},
        {QStringLiteral("é"), "\\u233?"},
        {QStringLiteral("☃"), "\\u9731?"},
        {QStringLiteral("𝄞"), "\\u-10188?\\u-8930?"},
        {QStringLiteral("\x01"), "\\u1?"},
    };
    for (const Case& c : cases) {
        // The neighbours make the search exact on both sides. On reading back, y would vanish if
        // the reader skipped more than the one fallback character, and a question mark would
        // appear if it skipped none.
        const QString text = 'x' + c.character + 'y';
        const QByteArray rtf = writtenText(text);
        EXPECT_NE(std::string::npos, rtf.toStdString().find("x" + c.written + "y"))
            << c.character.toStdString() << " in " << rtf.toStdString();
        EXPECT_EQ(text, readText(rtf));
    }
}

TEST(RtfWriter, WritesALoneSurrogateAlone)
{
    struct Case {
        QString text;
        std::string written;
    };
    // A high half followed by something other than a low half must not swallow or alter its
    // neighbour: U+DB90 is 56208 - 65536 = -9328, and the ü or a after it is written as usual. The
    // last case has a low half with nothing before it to pair with.
    const Case cases[] = {
        {QString(QChar(0xDB90)) + QStringLiteral("ü"), "\\u-9328?\\u252?"},
        {QString(QChar(0xDB90)) + QStringLiteral("a"), "\\u-9328?a"},
        {QStringLiteral("a") + QChar(0xDC00), "a\\u-9216?"},
    };
    for (const Case& c : cases) {
        const QByteArray rtf = writtenText(c.text);
        EXPECT_NE(std::string::npos, rtf.toStdString().find(c.written)) << rtf.toStdString();
        EXPECT_EQ(c.text, readText(rtf));
    }
    // As a word processor's file gives it: the high half, then ü in code page 1252.
    EXPECT_EQ(QString(QChar(0xDB90)) + QStringLiteral("ü"),
              readText(writtenText(readText("{\\rtf1\\ansi \\u-9328?\\'fc}"))));
}

TEST(RtfRoundTrip, ChatLogComesBackByteForByte)
{
    // The lines mix what the writer treats differently: double-byte text with trail byte 5C,
    // half-width katakana, RTF's own special characters, a tab, and a colour used by two lines
    // running.
    QTextDocument log;
    appendLine(log, QStringLiteral("メッセージ : guest1さんがログインしました"), 0x000000);
    appendLine(log, QStringLiteral("guest1 : 表示 ソフト 能力 ～①㈱ＡＢＣ"), 0xFF0000);
    appendLine(log, QStringLiteral("guest2 : {braces} \\back\\slash ~tilde\ttab"), 0x00C000);
    appendLine(log, QStringLiteral("guest2 : ｶﾀｶﾅ　全角の空白"), 0x00C000);
    appendLine(log, QStringLiteral("guest1 : 300 gives 44"), 0x2C2C2C);

    const QByteArray written = writeRtf(log);
    QTextDocument read;
    readRtf(written, &read);
    // Compares text and first colours; a difference here is easier to read than one in the raw
    // RTF.
    EXPECT_EQ(linesOf(log), linesOf(read));
    // Writing what was read catches what linesOf leaves out, such as an additional empty paragraph
    // or a colour change within a line, provided it alters the output.
    EXPECT_EQ(written.toStdString(), writeRtf(read).toStdString());
}
