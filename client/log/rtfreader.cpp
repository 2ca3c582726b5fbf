#include "rtfreader.h"

#include "codepagedecoder.h"
#include "cp932codec.h"
#include "rtftokenizer.h"

#include <QColor>
#include <QElapsedTimer>
#include <QTextCharFormat>
#include <QTextCursor>
#include <QTextDocument>

#include <algorithm>
#include <map>
#include <optional>
#include <vector>

namespace {

constexpr int DEFAULT_CODE_PAGE = 1252;  // \ansi without \ansicpg
constexpr int DEFAULT_FALLBACK_LENGTH = 1;  // \uc1
constexpr int MAX_FALLBACK_LENGTH = 16;
// Groups deeper than this share the state of the deepest one, so that hostile nesting costs no
// memory; no word processor nests nearly so deep.
constexpr size_t MAX_GROUP_DEPTH = 1000;

enum class Destination { Text, Skip, FontTable, ColorTable };

struct GroupState {
    Destination destination = Destination::Text;
    int fallbackLength = DEFAULT_FALLBACK_LENGTH;
    int colour = 0;
    int font = -1;  // -1: the document's default font
};

// Destinations whose content is not text of the document.
bool isSkippedDestination(QByteArrayView word)
{
    static const char* const skipped[] = {
        "stylesheet", "info", "pict", "object", "objdata", "header", "headerl", "headerr",
        "headerf", "footer", "footerl", "footerr", "footerf", "footnote", "listtable",
        "listoverridetable", "revtbl", "rsidtbl", "xmlnstbl", "themedata", "colorschememapping",
        "latentstyles", "datastore", "fldinst", "filetbl", "generator", "bkmkstart", "bkmkend",
        "shp", "shpinst", "nonshppict", "pgdsctbl", "ftnsep", "ftnsepc", "aftnsep", "aftnsepc",
        "template", "title", "subject", "author", "operator", "keywords", "comment", "doccomm",
        "company", "userprops", "mmathPr", "wgrffmtfilter", "pnseclvl", "blipuid", "sp", "sn",
        "sv", "atnid", "atnauthor", "annotation", "xe", "tc", "txe", "private", "docvar"};
    return std::any_of(std::begin(skipped), std::end(skipped),
                       [word](const char* name) { return word == name; });
}

// The characters that some control words stand for.
std::optional<char16_t> characterOf(QByteArrayView word)
{
    static const std::pair<const char*, char16_t> characters[] = {
        {"tab", u'\t'},        {"cell", u'\t'},       {"line", QChar::LineSeparator},
        {"emdash", 0x2014},    {"endash", 0x2013},    {"bullet", 0x2022},
        {"lquote", 0x2018},    {"rquote", 0x2019},    {"ldblquote", 0x201C},
        {"rdblquote", 0x201D}, {"emspace", 0x2003},   {"enspace", 0x2002},
        {"qmspace", 0x2005}};
    for (const auto& [name, character] : characters) {
        if (word == name)
            return character;
    }
    return std::nullopt;
}

}  // namespace

// What the RTF and the plain text reader share: the one edit of the document, its budget, and
// reading in parts.
class RtfReading::Reader {
public:
    Reader(QTextDocument* document, const RtfBudget& budget) : m_cursor(document), m_budget(budget)
    {
        // The clearing is part of the edit, as in QTextDocument::setHtml(): a view then lays the
        // new text out from the start in steps of its own once the edit ends, instead of at once.
        // One edit also keeps each insertion from laying its paragraph out again (a paragraph of
        // many runs would take quadratic time).
        m_cursor.beginEditBlock();
        document->clear();
    }
    virtual ~Reader() { m_cursor.endEditBlock(); }
    Reader(const Reader&) = delete;
    Reader& operator=(const Reader&) = delete;

    bool readPart()
    {
        if (m_done)
            return false;
        m_partTimer.start();
        m_done = !readOn() || m_budgetSpent;
        return !m_done;
    }
    bool tookAll() const { return !m_leftOut; }

protected:
    // Reads until the part's time is up (true) or the input has ended (false).
    virtual bool readOn() = 0;

    // Checked every so many steps: a step is too short to take the time of each.
    bool partIsOver(int step) const
    {
        constexpr int STEPS_PER_CHECK = 256;
        return step % STEPS_PER_CHECK == STEPS_PER_CHECK - 1 &&
               m_partTimer.elapsed() >= RtfReading::PART_MILLISECONDS;
    }

    // The characters the current paragraph can still take.
    qint64 paragraphRoom() const
    {
        return std::min<qint64>(m_budget.paragraphCharacters - m_paragraphCharacters,
                                m_budget.characters - m_characters);
    }
    bool budgetSpent() const { return m_budgetSpent; }
    const RtfBudget& budget() const { return m_budget; }
    // Some of the input does not fit and is left out.
    void leaveOut() { m_leftOut = true; }

    // Inserts as much of text into the current paragraph as the budget lets in.
    void insertText(QString text, const QTextCharFormat& format)
    {
        const qint64 room = paragraphRoom();
        if (text.size() > room) {
            text.truncate(room);
            if (!text.isEmpty() && text.back().isHighSurrogate())
                text.chop(1);
            leaveOut();
            m_budgetSpent = m_characters + text.size() >= m_budget.characters;
        }
        m_cursor.insertText(text, format);
        m_characters += text.size();
        m_paragraphCharacters += text.size();
    }

    void insertParagraph()
    {
        if (m_paragraphs >= m_budget.paragraphs) {
            leaveOut();
            m_budgetSpent = true;
            return;
        }
        m_cursor.insertBlock();
        ++m_paragraphs;
        m_paragraphCharacters = 0;
    }

private:
    QTextCursor m_cursor;
    RtfBudget m_budget;
    QElapsedTimer m_partTimer;
    int m_paragraphs = 0;  // paragraph breaks, so far
    qint64 m_paragraphCharacters = 0;
    qint64 m_characters = 0;
    bool m_budgetSpent = false;
    bool m_leftOut = false;
    bool m_done = false;
};

namespace {

class RtfReader : public RtfReading::Reader {
public:
    RtfReader(const QByteArray& rtf, QTextDocument* document, const RtfBudget& budget)
        : Reader(document, budget), m_tokens(rtf), m_groups(1)
    {
    }

protected:
    bool readOn() override
    {
        for (int step = 0; !budgetSpent(); ++step) {
            if (partIsOver(step))
                return true;
            const RtfToken token = m_tokens.next();
            switch (token.type) {
            case RtfToken::GroupStart:
                openGroup();
                break;
            case RtfToken::GroupEnd:
                closeGroup();
                break;
            case RtfToken::ControlWord:
                controlWord(token);
                break;
            case RtfToken::ControlSymbol:
                controlSymbol(token.symbol);
                break;
            case RtfToken::Byte:
                textBytes(token);
                break;
            case RtfToken::Binary:
                skipFallback();  // the data of a picture, say: not text
                break;
            case RtfToken::End:
                flushText();
                return false;
            }
        }
        return false;
    }

private:
    GroupState& state() { return m_groups.back(); }

    void openGroup()
    {
        flushText();
        m_fallbackLeft = 0;
        if (m_groups.size() < MAX_GROUP_DEPTH)
            m_groups.push_back(state());
        else
            ++m_groupsBeyondDepth;
    }

    void closeGroup()
    {
        flushText();
        m_fallbackLeft = 0;
        if (m_groupsBeyondDepth > 0)
            --m_groupsBeyondDepth;
        else if (m_groups.size() > 1)
            m_groups.pop_back();
    }

    // After \uN, the next N characters of \ucN are the fallback for readers without Unicode; a
    // control word, a symbol and a byte count as one character each.
    bool skipFallback()
    {
        if (m_fallbackLeft <= 0)
            return false;
        --m_fallbackLeft;
        return true;
    }

    void controlWord(const RtfToken& token)
    {
        const bool starred = std::exchange(m_starred, false);
        if (state().destination == Destination::Skip || skipFallback())
            return;
        flushText();
        const QByteArrayView word = token.word;
        const int parameter = token.hasParameter ? token.parameter : 1;
        GroupState& group = state();

        if (word == "fonttbl") {
            group.destination = Destination::FontTable;
        } else if (word == "colortbl") {
            group.destination = Destination::ColorTable;
            m_colourEntry.reset();
        } else if (isSkippedDestination(word)) {
            group.destination = Destination::Skip;
        } else if (group.destination == Destination::FontTable) {
            fontTableWord(word, parameter);
        } else if (group.destination == Destination::ColorTable) {
            colourTableWord(word, parameter);
        } else if (starred) {
            group.destination = Destination::Skip;  // an optional destination we do not know
        } else if (word == "par" || word == "row") {
            paragraph();
        } else if (word == "u" && token.hasParameter) {
            unicodeCharacter(parameter);
        } else if (word == "uc") {
            group.fallbackLength = std::clamp(parameter, 0, MAX_FALLBACK_LENGTH);
        } else if (word == "cf") {
            group.colour = parameter;
        } else if (word == "f") {
            group.font = parameter;
        } else if (word == "plain") {
            group.colour = 0;
            group.font = -1;
        } else if (word == "ansicpg" && token.hasParameter) {
            m_codePage = parameter;
        } else if (word == "deff" && token.hasParameter) {
            m_defaultFont = parameter;
        } else if (const std::optional<char16_t> character = characterOf(word)) {
            appendCharacter(*character);
        }
    }

    void fontTableWord(QByteArrayView word, int parameter)
    {
        if (word == "f") {
            state().font = parameter;
        } else if (word == "fcharset") {
            const std::optional<int> codePage = CodePageDecoder::codePageOfCharset(parameter);
            if (!codePage)
                return;
            if (m_fontCodePages.size() >= size_t(budget().fonts) && m_fontCodePages.count(state().font) == 0)
                leaveOut();
            else
                m_fontCodePages[state().font] = *codePage;
        }
    }

    void colourTableWord(QByteArrayView word, int parameter)
    {
        const int value = std::clamp(parameter, 0, 255);
        QColor colour = m_colourEntry.value_or(QColor(Qt::black));
        if (word == "red")
            colour.setRed(value);
        else if (word == "green")
            colour.setGreen(value);
        else if (word == "blue")
            colour.setBlue(value);
        else
            return;
        m_colourEntry = colour;
    }

    void controlSymbol(char symbol)
    {
        if (symbol == '*') {
            m_starred = true;
            return;
        }
        if (skipFallback())
            return;
        switch (symbol) {
        case '\n':
            paragraph();
            break;
        case '~':
            appendCharacter(0x00A0);  // no-break space
            break;
        case '_':
            appendCharacter(0x2011);  // no-break hyphen
            break;
        default:
            break;  // \- (optional hyphen), \: and the others show nothing
        }
    }

    // A byte written as itself that begins a double-byte character in the current code page
    // brings its second byte along, even a backslash or a brace: Shift-JIS text written raw holds
    // 表 as 0x95 0x5C.
    void textBytes(const RtfToken& token)
    {
        std::optional<unsigned char> trail;
        if (!token.escaped && CodePageDecoder::isLeadByte(codePage(), token.byte))
            trail = m_tokens.nextTrailByte();
        textByte(token.byte);
        if (trail)
            textByte(*trail);
    }

    void textByte(unsigned char byte)
    {
        GroupState& group = state();
        if (group.destination == Destination::ColorTable) {
            if (byte == ';') {
                if (m_colours.size() < size_t(budget().colours))
                    m_colours.push_back(m_colourEntry);
                else
                    leaveOut();
                m_colourEntry.reset();
            }
            return;
        }
        if (group.destination != Destination::Text || skipFallback())
            return;
        if (byte < 0x20)
            return;  // control characters are not text in RTF
        if (paragraphIsFull())
            return;
        m_bytes += char(byte);
    }

    // Whether the text waiting to be inserted already fills the paragraph's room: no character
    // takes more than two bytes in any code page that RTF names.
    bool paragraphIsFull()
    {
        if (m_text.size() + m_bytes.size() / 2 < paragraphRoom())
            return false;
        leaveOut();
        return true;
    }

    // \uN: a signed or unsigned 16-bit code unit; other numbers stand for no character.
    void unicodeCharacter(int parameter)
    {
        if (parameter >= -32768 && parameter <= 65535)
            appendCharacter(char16_t(parameter < 0 ? parameter + 65536 : parameter));
        m_fallbackLeft = state().fallbackLength;
    }

    void appendCharacter(char16_t unit)
    {
        if (state().destination != Destination::Text)
            return;
        // A character that the document would take as a paragraph's end (\u13, say) ends it here,
        // where the budget counts it; the marks it keeps for frames are no text.
        constexpr char16_t FRAME_START = 0xFDD0;
        constexpr char16_t FRAME_END = 0xFDD1;
        if (unit == u'\n' || unit == u'\r' || unit == QChar::ParagraphSeparator) {
            paragraph();
            return;
        }
        if (unit == FRAME_START || unit == FRAME_END)
            return;
        if (paragraphIsFull())
            return;
        decodeBytes();
        m_text += QChar(unit);
    }

    void paragraph()
    {
        if (state().destination != Destination::Text)
            return;
        flushText();
        insertParagraph();
    }

    // The code page of the bytes in the current font: its \fcharsetN, else the document's.
    int codePage() const
    {
        const int font = m_groups.back().font >= 0 ? m_groups.back().font : m_defaultFont;
        const auto found = m_fontCodePages.find(font);
        return found != m_fontCodePages.end() ? found->second : m_codePage;
    }

    // Double-byte characters may come as two \'hh escapes: the bytes are decoded together.
    void decodeBytes()
    {
        if (m_bytes.isEmpty())
            return;
        m_text += m_decoder.decode(m_bytes, codePage());
        m_bytes.clear();
    }

    void flushText()
    {
        decodeBytes();
        if (m_text.isEmpty())
            return;
        QTextCharFormat format;
        const int colour = state().colour;
        if (colour >= 0 && size_t(colour) < m_colours.size() && m_colours[size_t(colour)])
            format.setForeground(*m_colours[size_t(colour)]);
        insertText(m_text, format);
        m_text.clear();
    }

    RtfTokenizer m_tokens;
    CodePageDecoder m_decoder;
    std::vector<GroupState> m_groups;
    size_t m_groupsBeyondDepth = 0;
    // The colour table; an entry without components is the automatic colour.
    std::vector<std::optional<QColor>> m_colours;
    std::optional<QColor> m_colourEntry;
    std::map<int, int> m_fontCodePages;
    int m_codePage = DEFAULT_CODE_PAGE;
    int m_defaultFont = -1;
    int m_fallbackLeft = 0;
    bool m_starred = false;
    QByteArray m_bytes;  // text bytes not yet decoded
    QString m_text;      // decoded text not yet in the document
};

bool looksLikeRtf(const QByteArray& bytes)
{
    // Blanks before the group are passed over, but not without end: a file of nothing but line
    // ends is no RTF.
    constexpr qsizetype MAX_LEADING_BLANKS = 4096;
    const qsizetype limit = std::min(bytes.size(), MAX_LEADING_BLANKS);
    qsizetype start = 0;
    while (start < limit && QByteArrayView(" \t\r\n").contains(bytes[start]))
        ++start;
    return QByteArrayView(bytes).sliced(start).startsWith("{\\rtf");
}

// Text that is not RTF: code page 932, a paragraph per line (ended by CR LF, LF or CR alone: no
// byte of a double-byte character is either).
class PlainTextReader : public RtfReading::Reader {
public:
    PlainTextReader(const QByteArray& bytes, QTextDocument* document, const RtfBudget& budget)
        : Reader(document, budget), m_bytes(bytes)
    {
    }

protected:
    bool readOn() override
    {
        for (int step = 0; m_pos < m_bytes.size() && !budgetSpent(); ++step) {
            if (partIsOver(step))
                return true;
            const char* begin = m_bytes.constData() + m_pos;
            const char* end = m_bytes.constData() + m_bytes.size();
            const char* lineEnd = std::find_if(begin, end, [](char c) { return c == '\r' || c == '\n'; });
            // No more than the paragraph can take is decoded: two bytes give a character at least.
            const qint64 decoded = std::min<qint64>(lineEnd - begin, 2 * paragraphRoom() + 1);
            insertText(Cp932::toUnicode(QByteArray(begin, qsizetype(decoded))), QTextCharFormat());
            m_pos += lineEnd - begin;
            if (lineEnd == end)
                break;
            m_pos += lineEnd + 1 < end && lineEnd[0] == '\r' && lineEnd[1] == '\n' ? 2 : 1;
            insertParagraph();
        }
        return false;
    }

private:
    const QByteArray& m_bytes;
    qsizetype m_pos = 0;
};

}  // namespace

RtfReading::RtfReading(const QByteArray& rtf, QTextDocument* document, const RtfBudget& budget)
{
    if (looksLikeRtf(rtf))
        m_reader = std::make_unique<RtfReader>(rtf, document, budget);
    else
        m_reader = std::make_unique<PlainTextReader>(rtf, document, budget);
}

RtfReading::~RtfReading() = default;

bool RtfReading::readPart()
{
    return m_reader->readPart();
}

bool RtfReading::tookAll() const
{
    return m_reader->tookAll();
}

void readRtf(const QByteArray& rtf, QTextDocument* document, const RtfBudget& budget)
{
    RtfReading reading(rtf, document, budget);
    while (reading.readPart()) {
    }
}
