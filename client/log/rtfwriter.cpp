#include "rtfwriter.h"

#include "cp932codec.h"

#include <QHash>
#include <QTextBlock>
#include <QTextCharFormat>
#include <QTextDocument>

#include <optional>
#include <vector>

namespace {

// The templates' Japanese font; a word processor without it takes another font of charset 128.
const char16_t FONT_NAME[] = u"ＭＳ Ｐゴシック";

void appendHexByte(QByteArray& out, unsigned char byte)
{
    static const char digits[] = "0123456789abcdef";
    out += "\\'";
    out += digits[byte >> 4];
    out += digits[byte & 0xF];
}

// \uN takes a signed 16-bit number; '?' is what readers without Unicode show instead (\uc1).
void appendUnicodeEscape(QByteArray& out, char16_t unit)
{
    out += "\\u" + QByteArray::number(int(qint16(unit))) + '?';
}

// Text as RTF: ASCII as itself, code page 932 characters as \'hh, and \uN for every character that
// code page 932 would not give back exactly (its best-fit mappings: ¥ to '\', ‾ to '~', ...).
class TextEncoder {
public:
    void append(QByteArray& out, QStringView text)
    {
        for (qsizetype i = 0; i < text.size(); ++i) {
            const char16_t unit = text[i].unicode();
            if (unit == '\\' || unit == '{' || unit == '}') {
                out += '\\';
                out += char(unit);
            } else if (unit == '\t') {
                out += "\\tab ";
            } else if (unit == QChar::LineSeparator) {
                out += "\\line ";
            } else if (unit < 0x20) {
                appendUnicodeEscape(out, unit);  // not text in RTF, but kept all the same
            } else if (unit < 0x80) {
                out += char(unit);
            } else if (QChar::isHighSurrogate(unit) && i + 1 < text.size() &&
                       text[i + 1].isLowSurrogate()) {
                appendCharacter(out, QChar::surrogateToUcs4(unit, text[i + 1].unicode()));
                ++i;
            } else if (QChar::isSurrogate(unit)) {
                appendUnicodeEscape(out, unit);  // a lone half of a pair, written alone
            } else {
                appendCharacter(out, unit);
            }
        }
    }

private:
    void appendCharacter(QByteArray& out, char32_t character)
    {
        if (const std::optional<QByteArray> bytes = exactBytes(character)) {
            for (char byte : *bytes)
                appendHexByte(out, static_cast<unsigned char>(byte));
            return;
        }
        for (char16_t unit : QChar::fromUcs4(character))
            appendUnicodeEscape(out, unit);
    }

    // A log holds few distinct characters: each is looked up in code page 932 once.
    std::optional<QByteArray> exactBytes(char32_t character)
    {
        const auto found = m_exactBytes.constFind(character);
        if (found != m_exactBytes.constEnd())
            return *found;
        return *m_exactBytes.insert(character, Cp932::exactBytes(character));
    }

    QHash<char32_t, std::optional<QByteArray>> m_exactBytes;
};

// The colour table: entry 0 is the automatic colour, the others in order of first use.
class ColourTable {
public:
    // The text colour's entry, or the ground's; 0 where the format has none.
    int indexOf(const QTextCharFormat& format) { return indexOf(format, QTextFormat::ForegroundBrush); }
    int backgroundIndexOf(const QTextCharFormat& format) { return indexOf(format, QTextFormat::BackgroundBrush); }

    QByteArray toRtf() const
    {
        QByteArray rtf = "{\\colortbl ;";
        for (QRgb rgb : m_colours) {
            rtf += "\\red" + QByteArray::number(qRed(rgb)) + "\\green" +
                   QByteArray::number(qGreen(rgb)) + "\\blue" + QByteArray::number(qBlue(rgb)) +
                   ';';
        }
        rtf += '}';
        return rtf;
    }

private:
    int indexOf(const QTextCharFormat& format, QTextFormat::Property brush)
    {
        if (!format.hasProperty(brush) || format.brushProperty(brush).style() == Qt::NoBrush)
            return 0;
        const QRgb rgb = format.brushProperty(brush).color().rgb();
        const auto found = m_indexes.constFind(rgb);
        if (found != m_indexes.constEnd())
            return *found;
        m_colours.push_back(rgb);
        return *m_indexes.insert(rgb, int(m_colours.size()));
    }

    std::vector<QRgb> m_colours;
    QHash<QRgb, int> m_indexes;
};

// A control word with its number, written where the run's value differs from the last one's.
void appendChange(QByteArray& body, const char* word, int value, int& current)
{
    if (value == current)
        return;
    body += word + QByteArray::number(value) + ' ';
    current = value;
}

// Each block a paragraph, each run after its \cfN, and the program's own lines (italic on a
// ground, see LogDocument) after \i1 and \highlightN, so that they keep their look.
QByteArray bodyOf(const QTextDocument& document, ColourTable& colours, TextEncoder& encoder)
{
    QByteArray body;
    int currentColour = 0;
    int currentItalic = 0;
    int currentGround = 0;
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
        if (block != document.begin())
            body += "\\par\r\n";
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextFragment fragment = it.fragment();
            const QTextCharFormat format = fragment.charFormat();
            appendChange(body, "\\cf", colours.indexOf(format), currentColour);
            appendChange(body, "\\i", format.fontItalic() ? 1 : 0, currentItalic);
            appendChange(body, "\\highlight", colours.backgroundIndexOf(format), currentGround);
            encoder.append(body, fragment.text());
        }
    }
    return body;
}

}  // namespace

QByteArray writeRtf(const QTextDocument& document)
{
    ColourTable colours;
    TextEncoder encoder;
    const QByteArray body = bodyOf(document, colours, encoder);

    QByteArray rtf = "{\\rtf1\\ansi\\ansicpg932\\deff0{\\fonttbl{\\f0\\fnil\\fcharset128 ";
    encoder.append(rtf, QStringView(FONT_NAME));
    rtf += ";}}\r\n";
    rtf += colours.toRtf() + "\r\n";
    rtf += "\\viewkind4\\uc1\\pard\\f0 ";
    rtf += body;
    rtf += "}\r\n";
    return rtf;
}
