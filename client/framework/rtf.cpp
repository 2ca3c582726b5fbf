/*
 * Converts a QTextDocument to RTF bytes and back, keeping text, paragraphs, bold, italic,
 * underline and text colour. AfxWriteRtf builds the body first, because the colour table that
 * stands before it is known only once every fragment has been seen. AfxReadRtf passes RTF to
 * RtfReader, which makes one pass with a stack of group states. Bytes gather in m_bytes, are
 * decoded into m_text and enter the document in Flush, which takes the format from the current
 * state; so Flush must run before that state changes.
 */
#include "rtf.h"

#include "cp932.h"

#include <QColor>
#include <QTextBlock>
#include <QTextCharFormat>
#include <QTextCursor>
#include <QTextDocument>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <map>
#include <optional>
#include <vector>

namespace {

// ---- Writing ----

constexpr int SHIFTJIS_CHARSET = 128;
constexpr int CODE_PAGE_932 = 932;

// Writes two lower-case digits: 0x8A becomes \'8a.
void AppendHexByte(std::string& out, unsigned char byte)
{
    static const char digits[] = "0123456789abcdef";
    out += "\\'";
    out += digits[byte >> 4];
    out += digits[byte & 0xF];
}

void AppendUnicodeEscape(std::string& out, QChar unit)
{
    // \uN takes a signed 16-bit number; '?' is what readers without Unicode show instead.
    out += "\\u" + std::to_string(int(short(unit.unicode()))) + "?";
}

// Characters outside ASCII go out as code page 932 bytes, or as \u escapes when code page 932
// has no such character.
void AppendNonAscii(std::string& out, const QString& run)
{
    const CString bytes = AfxFromUnicode(run);
    // The run holds no ASCII, so a '?' in the result can only stand for a character that could not
    // be encoded. It cannot be half of a double-byte character either, as trail bytes start at
    // 0x40.
    if (bytes.Find('?') < 0) {
        // Every byte is escaped, trail bytes too: U+30BD is 83 5C, and a bare 5C would be read as
        // a backslash.
        for (unsigned char byte : bytes.Bytes())
            AppendHexByte(out, byte);
        return;
    }
    for (int i = 0; i < run.size(); ++i) {
        const bool pair = run[i].isHighSurrogate() && i + 1 < run.size();
        const QString character = pair ? run.mid(i, 2) : run.mid(i, 1);
        const CString encoded = AfxFromUnicode(character);
        if (encoded == "?") {
            for (QChar unit : character)
                AppendUnicodeEscape(out, unit);
        } else {
            for (unsigned char byte : encoded.Bytes())
                AppendHexByte(out, byte);
        }
        if (pair)
            ++i;
    }
}

void AppendText(std::string& out, const QString& text)
{
    QString nonAscii;
    // Called before anything else is written, so that gathered non-ASCII text keeps its place in
    // the order.
    auto flush = [&] {
        if (!nonAscii.isEmpty())
            AppendNonAscii(out, nonAscii);
        nonAscii.clear();
    };
    for (QChar ch : text) {
        const char16_t unit = ch.unicode();
        if (unit >= 0x80) {
            if (unit == QChar::LineSeparator) {
                flush();
                // The space ends the control word; readers swallow it, so it adds nothing to the
                // text.
                out += "\\line ";
            } else {
                nonAscii += ch;
            }
            continue;
        }
        flush();
        // These three have a meaning in RTF and would otherwise open a group, close one or start a
        // control.
        if (unit == '\\' || unit == '{' || unit == '}') {
            out += '\\';
            out += char(unit);
        } else if (unit == '\t') {
            // Other control characters below 0x20 match no branch and are dropped.
            out += "\\tab ";
        } else if (unit >= 0x20) {
            out += char(unit);
        }
    }
    flush();
}

std::optional<QRgb> ColorOf(const QTextCharFormat& format)
{
    // No colour is reported as nullopt, which the writer turns into \cf0, the default colour.
    if (!format.hasProperty(QTextFormat::ForegroundBrush) || format.foreground().style() == Qt::NoBrush)
        return std::nullopt;
    return format.foreground().color().rgb();
}

// ---- Reading ----

enum class Destination { Text, Skip, FontTable, ColorTable };

// Copied when a group opens and dropped when it closes, which is how settings made inside a group
// end with it.
struct GroupState {
    Destination destination = Destination::Text;
    int unicodeSkip = 1;  // \ucN: fallback characters after each \uN
    int color = 0;
    // -1 means no font chosen yet; the document's code page then decides how bytes are decoded.
    int font = -1;
    bool bold = false;
    bool italic = false;
    bool underline = false;
};

// Destinations whose content is not text of the document.
bool IsSkippedDestination(const std::string& word)
{
    static const char* const skipped[] = {
        "stylesheet", "info", "pict", "object", "objdata", "header", "headerl", "headerr",
        "headerf", "footer", "footerl", "footerr", "footerf", "footnote", "listtable",
        "listoverridetable", "revtbl", "rsidtbl", "xmlnstbl", "themedata", "colorschememapping",
        "latentstyles", "datastore", "fldinst", "filetbl", "generator", "bkmkstart", "bkmkend",
        "shp", "shpinst", "nonshppict", "pgdsctbl", "ftnsep", "ftnsepc", "aftnsep", "aftnsepc",
        "template", "title", "subject", "author", "operator", "keywords", "comment", "doccomm",
        "company", "userprops", "mmathPr", "wgrffmtfilter", "pnseclvl", "blipuid", "sp", "sn", "sv",
        "atnid", "atnauthor", "annotation", "xe", "tc", "txe", "private", "docvar"};
    for (const char* name : skipped) {
        if (word == name)
            return true;
    }
    return false;
}

// Single characters that some control words stand for.
char16_t SymbolOf(const std::string& word)
{
    // Table cells come out as tabs, and \row as a paragraph, so a table reads as tab-separated
    // lines.
    static const std::map<std::string, char16_t> symbols = {
        {"emdash", 0x2014},    {"endash", 0x2013},    {"bullet", 0x2022},  {"lquote", 0x2018},
        {"rquote", 0x2019},    {"ldblquote", 0x201C}, {"rdblquote", 0x201D}, {"emspace", 0x2003},
        {"enspace", 0x2002},   {"qmspace", 0x2005},   {"tab", u'\t'},      {"cell", u'\t'},
        {"line", QChar::LineSeparator}};
    const auto found = symbols.find(word);
    // 0 means that the word is no symbol.
    return found == symbols.end() ? 0 : found->second;
}

// Parses tolerantly: unknown words are ignored, and damaged input ends the pass without an error.
// It keeps a reference to the RTF string, which must outlive the reader.
class RtfReader {
public:
    RtfReader(const std::string& rtf, QTextDocument& document)
        : m_rtf(rtf), m_cursor(&document)
    {
        // The base state, never popped, so State() has an element even outside any group.
        m_groups.push_back(GroupState());
    }

    void Read()
    {
        while (m_pos < m_rtf.size()) {
            const unsigned char ch = static_cast<unsigned char>(m_rtf[m_pos++]);
            if (ch == '{') {
                Flush();
                m_skipFallback = 0;
                m_groups.push_back(m_groups.back());
            } else if (ch == '}') {
                Flush();
                m_skipFallback = 0;
                // A surplus closing brace is ignored, which keeps the base state in place.
                if (m_groups.size() > 1)
                    m_groups.pop_back();
            } else if (ch == '\\') {
                ReadControl();
            } else if (ch == '\r' || ch == '\n') {
                // Line breaks in the file only wrap the RTF text.
            } else {
                Byte(ch);
            }
        }
        Flush();
    }

private:
    GroupState& State() { return m_groups.back(); }

    void ReadControl()
    {
        if (m_pos >= m_rtf.size())
            return;
        const char ch = m_rtf[m_pos];
        if (std::isalpha(static_cast<unsigned char>(ch))) {
            ReadControlWord();
            return;
        }
        ++m_pos;
        if (ch == '\'') {
            ReadHexByte();
            return;
        }
        // A control symbol counts as one fallback character, just as a plain byte does.
        if (SkipFallback())
            return;
        switch (ch) {
        case '\\':
        case '{':
        case '}':
            Byte(static_cast<unsigned char>(ch));
            break;
        case '~':
            Character(0x00A0);
            break;
        case '_':
            Character(0x2011);
            break;
        case '*':
            // Only remembered here; the next control word takes the mark and clears it.
            m_starred = true;
            break;
        case '\r':
        case '\n':
            // A backslash before a line end means the same as \par.
            Paragraph();
            break;
        default:
            break;  // \- (optional hyphen), \: and others show nothing
        }
    }

    void ReadHexByte()
    {
        int value = 0;
        int digits = 0;
        // Takes at most two digits: \'8a gives 8 * 16 + 10 = 138.
        while (digits < 2 && m_pos < m_rtf.size() && std::isxdigit(static_cast<unsigned char>(m_rtf[m_pos]))) {
            const char c = char(std::tolower(static_cast<unsigned char>(m_rtf[m_pos++])));
            value = value * 16 + (c <= '9' ? c - '0' : c - 'a' + 10);
            ++digits;
        }
        if (digits == 0 || SkipFallback())
            return;
        Byte(static_cast<unsigned char>(value));
    }

    void ReadControlWord()
    {
        std::string word;
        while (m_pos < m_rtf.size() && std::isalpha(static_cast<unsigned char>(m_rtf[m_pos])) && word.size() < 32)
            word += m_rtf[m_pos++];
        bool hasParameter = false;
        bool negative = false;
        long parameter = 0;
        if (m_pos < m_rtf.size() && m_rtf[m_pos] == '-') {
            negative = true;
            ++m_pos;
        }
        while (m_pos < m_rtf.size() && std::isdigit(static_cast<unsigned char>(m_rtf[m_pos]))) {
            // Stops growing at nine digits, at most 999999999, which fits a 32-bit long; further
            // digits are consumed but not counted.
            if (parameter < 100000000)
                parameter = parameter * 10 + (m_rtf[m_pos] - '0');
            hasParameter = true;
            ++m_pos;
        }
        if (negative)
            parameter = -parameter;
        // One space belongs to the control word as its end; a second one is text.
        if (m_pos < m_rtf.size() && m_rtf[m_pos] == ' ')
            ++m_pos;

        // Taken and cleared before the early returns, so the mark cannot reach a later word.
        const bool starred = m_starred;
        m_starred = false;
        // Nothing in a skipped group can end the skipping except its closing brace; nested groups
        // inherit it with the copied state.
        if (State().destination == Destination::Skip)
            return;
        if (SkipFallback())
            return;
        // The word may change the format, so text read so far is inserted in the old one first.
        Flush();
        // A missing parameter counts as 1, so \b switches bold on and \b0 off.
        ControlWord(word, hasParameter ? parameter : 1, hasParameter, starred);
    }

    // The order of the tests matters. Destination words come first, then words inside the font and
    // colour tables, so that \f in a font table names an entry and does not format text. The
    // starred test comes after the known destinations, which are handled with or without the mark.
    void ControlWord(const std::string& word, long parameter, bool hasParameter, bool starred)
    {
        GroupState& state = State();
        if (word == "fonttbl") {
            state.destination = Destination::FontTable;
        } else if (word == "colortbl") {
            state.destination = Destination::ColorTable;
            m_colorComponents = false;
        } else if (IsSkippedDestination(word)) {
            state.destination = Destination::Skip;
        } else if (state.destination == Destination::FontTable) {
            if (word == "f")
                state.font = int(parameter);
            else if (word == "fcharset")
                m_fontCharsets[state.font] = int(parameter);
        } else if (state.destination == Destination::ColorTable) {
            if (word == "red" || word == "green" || word == "blue") {
                const int value = int(std::clamp(parameter, 0L, 255L));
                const int shift = word == "red" ? 16 : word == "green" ? 8 : 0;
                // Replaces one channel and keeps the others: \red255\green128\blue0 builds
                // 0xFF8000.
                m_color = (m_color & ~(0xFFu << shift)) | (QRgb(value) << shift);
                m_colorComponents = true;
            }
        } else if (starred) {
            // An optional destination that this reader does not know.
            state.destination = Destination::Skip;
        } else if (word == "par" || word == "row") {
            Paragraph();
        } else if (word == "u") {
            // A signed or unsigned 16-bit code unit; anything else stands for no character.
            if (parameter >= -32768 && parameter <= 65535)
                Character(char16_t(parameter < 0 ? parameter + 65536 : parameter));
            // Set even when the number gave no character, since its fallback text is there all the
            // same.
            m_skipFallback = state.unicodeSkip;
        } else if (word == "uc") {
            // Limited to 0 to 16, so that a broken count cannot swallow a long stretch of text.
            state.unicodeSkip = int(std::clamp(parameter, 0L, 16L));
        } else if (word == "cf") {
            // Stored unchecked; Flush tests it against the colour table.
            state.color = int(parameter);
        } else if (word == "f") {
            state.font = int(parameter);
        } else if (word == "b") {
            state.bold = parameter != 0;
        } else if (word == "i") {
            state.italic = parameter != 0;
        } else if (word == "ul") {
            state.underline = parameter != 0;
        } else if (word == "ulnone") {
            state.underline = false;
        } else if (word == "plain") {
            // Resets the character style and colour but leaves the font, and with it the decoding
            // of bytes, as it was.
            state.bold = state.italic = state.underline = false;
            state.color = 0;
        } else if (word == "ansicpg" && hasParameter) {
            m_codePage = int(parameter);
        } else if (const char16_t symbol = SymbolOf(word)) {
            Character(symbol);
        }
    }

    // One fallback character after a \uN is dropped for each count of \ucN.
    bool SkipFallback()
    {
        if (m_skipFallback <= 0)
            return false;
        --m_skipFallback;
        return true;
    }

    void Byte(unsigned char byte)
    {
        GroupState& state = State();
        if (state.destination == Destination::ColorTable) {
            // A semicolon ends an entry, and one without components means the default colour. So
            // \colortbl ;\red255\green0\blue0; gives an empty entry 0 and red as \cf1.
            if (byte == ';') {
                m_colors.push_back(m_colorComponents ? std::optional<QRgb>(m_color) : std::nullopt);
                m_color = 0;
                m_colorComponents = false;
            }
            return;
        }
        // Font names and skipped content are dropped here.
        if (state.destination != Destination::Text)
            return;
        if (SkipFallback())
            return;
        if (byte < 0x20)
            return;  // control characters are not text in RTF
        // Kept undecoded, because this may be the first half of a double-byte character.
        m_bytes += char(byte);
    }

    void Character(char16_t unit)
    {
        if (State().destination != Destination::Text)
            return;
        // Bytes that came earlier must be decoded first, or this character would land before them.
        DecodeBytes();
        m_text += QChar(unit);
    }

    void Paragraph()
    {
        if (State().destination != Destination::Text)
            return;
        // Pending text belongs to the paragraph that ends here.
        Flush();
        m_cursor.insertBlock();
    }

    bool BytesAreCodePage932() const
    {
        const auto charset = m_fontCharsets.find(m_groups.back().font);
        // The current font's charset decides, unless it is unknown or 1; then \ansicpg does. With
        // any other charset the bytes are read as Latin-1.
        if (charset != m_fontCharsets.end() && charset->second != 1)
            return charset->second == SHIFTJIS_CHARSET;
        return m_codePage == CODE_PAGE_932;
    }

    void DecodeBytes()
    {
        if (m_bytes.empty())
            return;
        // Double-byte characters may come as two \'hh escapes: they are decoded together.
        m_text += BytesAreCodePage932() ? AfxToUnicode(CString(m_bytes))
                                        : QString::fromLatin1(m_bytes.data(), qsizetype(m_bytes.size()));
        m_bytes.clear();
    }

    void Flush()
    {
        DecodeBytes();
        if (m_text.isEmpty())
            return;
        const GroupState& state = State();
        // Built afresh from the group state, so nothing carries over from text inserted before.
        QTextCharFormat format;
        // An index of 0, one outside the table or an empty entry sets no foreground, so the text
        // keeps the default colour.
        if (state.color > 0 && size_t(state.color) < m_colors.size() && m_colors[size_t(state.color)])
            format.setForeground(QColor::fromRgb(*m_colors[size_t(state.color)]));
        if (state.bold)
            format.setFontWeight(QFont::Bold);
        if (state.italic)
            format.setFontItalic(true);
        if (state.underline)
            format.setFontUnderline(true);
        m_cursor.insertText(m_text, format);
        m_text.clear();
    }

    const std::string& m_rtf;
    size_t m_pos = 0;
    QTextCursor m_cursor;
    std::vector<GroupState> m_groups;
    // Indexed by the number in \cf; an empty entry stands for the default colour.
    std::vector<std::optional<QRgb>> m_colors;
    // Charset by font number, filled while the font table is read.
    std::map<int, int> m_fontCharsets;
    // The colour table entry being built; its alpha byte stays 0, which QColor::fromRgb ignores.
    QRgb m_color = 0;
    bool m_colorComponents = false;
    bool m_starred = false;
    int m_skipFallback = 0;
    // Applies until an \ansicpg with a number replaces it.
    int m_codePage = 1252;
    // Raw text bytes waiting to be decoded together.
    std::string m_bytes;
    // Decoded text waiting for Flush to insert it.
    QString m_text;
};

bool LooksLikeRtf(const std::string& text)
{
    const size_t start = text.find_first_not_of(" \t\r\n");
    // Leading white space is allowed. Empty or blank input is not RTF, and AfxReadRtf then takes
    // it as plain text.
    return start != std::string::npos && text.compare(start, 5, "{\\rtf") == 0;
}

}  // namespace

std::string AfxWriteRtf(const QTextDocument& document)
{
    std::vector<QRgb> colors;
    // Returns the colour's position counted from 1, adding it when new, because entry 0 of the
    // table is the empty default.
    auto colorIndex = [&colors](QRgb rgb) {
        for (size_t i = 0; i < colors.size(); ++i) {
            if (colors[i] == rgb)
                return int(i) + 1;
        }
        colors.push_back(rgb);
        return int(colors.size());
    };

    std::string body;
    int currentColor = 0;
    bool bold = false, italic = false, underline = false;
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
        // Written between blocks, not after each: three blocks give two \par, and the reader,
        // which starts with one block, ends with three again.
        if (block != document.begin())
            body += "\\par\r\n";
        for (auto fragment = block.begin(); !fragment.atEnd(); ++fragment) {
            const QTextFragment piece = fragment.fragment();
            const QTextCharFormat format = piece.charFormat();
            const std::optional<QRgb> color = ColorOf(format);
            const int index = color ? colorIndex(*color) : 0;
            // Colour and style are written only when they change, and the tracked values carry
            // over from one block to the next.
            if (index != currentColor) {
                body += "\\cf" + std::to_string(index) + " ";
                currentColor = index;
            }
            auto toggle = [&body](bool& current, bool wanted, const char* on, const char* off) {
                if (current != wanted)
                    body += wanted ? on : off;
                current = wanted;
            };
            toggle(bold, format.fontWeight() >= QFont::Bold, "\\b ", "\\b0 ");
            toggle(italic, format.fontItalic(), "\\i ", "\\i0 ");
            toggle(underline, format.fontUnderline(), "\\ul ", "\\ulnone ");
            AppendText(body, piece.text());
        }
    }

    std::string rtf = "{\\rtf1\\ansi\\ansicpg932\\deff0{\\fonttbl{\\f0\\fnil\\fcharset128 ";
    // The font name goes through AppendText, so non-ASCII names are escaped like any other text.
    AppendText(rtf, document.defaultFont().family());
    // The lone semicolon is the empty entry 0 that \cf0 refers to.
    rtf += ";}}\r\n{\\colortbl ;";
    for (QRgb rgb : colors)
        rtf += "\\red" + std::to_string(qRed(rgb)) + "\\green" + std::to_string(qGreen(rgb)) + "\\blue" +
               std::to_string(qBlue(rgb)) + ";";
    rtf += "}\r\n\\viewkind4\\uc1\\pard\\f0 ";
    rtf += body;
    rtf += "}\r\n";
    return rtf;
}

void AfxReadRtf(const std::string& rtf, QTextDocument& document)
{
    // Clears first, so loaded content replaces the old text in both branches below.
    document.clear();
    if (!LooksLikeRtf(rtf)) {
        QString text = AfxToUnicode(CString(rtf));
        // CR LF goes before lone CR, so that a pair makes one paragraph and not two.
        text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
        text.replace(QLatin1Char('\r'), QLatin1Char('\n'));
        QTextCursor(&document).insertText(text);
        return;
    }
    RtfReader(rtf, document).Read();
}
