#include "cp932codec.h"

#include "iconvconverter.h"

#include <QSet>

namespace {

// One descriptor per direction, opened on first use and kept for the process.
const IconvConverter& toUtf8()
{
    static const IconvConverter converter("UTF-8", "CP932");
    return converter;
}

const IconvConverter& fromUtf8()
{
    static const IconvConverter converter("CP932", "UTF-8");
    return converter;
}

qsizetype utf8SequenceLength(unsigned char lead)
{
    if ((lead & 0xE0) == 0xC0)
        return 2;
    if ((lead & 0xF0) == 0xE0)
        return 3;
    if ((lead & 0xF8) == 0xF0)
        return 4;
    return 1;
}

// How many UTF-16 units the character at text[at] takes: two for a whole surrogate pair.
qsizetype characterLength(const QString& text, qsizetype at)
{
    return text.at(at).isHighSurrogate() && at + 1 < text.size() && text.at(at + 1).isLowSurrogate() ? 2 : 1;
}

// The code page 932 bytes of one character; ASCII without a conversion, as most chat text is.
int characterBytes(QStringView character)
{
    if (character.size() == 1 && character.at(0).unicode() < 0x80)
        return 1;
    return int(fromUtf8().convert(character.toUtf8(), utf8SequenceLength, "?").size());
}

}  // namespace

namespace Cp932 {

QByteArray fromUnicode(const QString& text)
{
    return fromUtf8().convert(text.toUtf8(), utf8SequenceLength, "?");
}

QString toUnicode(const QByteArray& bytes)
{
    return toUtf8().toText(bytes);
}

int byteLength(const QString& text)
{
    return int(fromUnicode(text).size());
}

QString leftBytes(const QString& text, int maxBytes)
{
    int bytes = 0;
    qsizetype end = 0;
    while (end < text.size()) {
        const qsizetype length = characterLength(text, end);
        bytes += characterBytes(QStringView(text).mid(end, length));
        if (bytes > maxBytes)
            break;
        end += length;
    }
    return text.left(end);
}

QStringList splitBytes(const QString& text, int maxBytes)
{
    QStringList pieces;
    qsizetype start = 0;
    int bytes = 0;
    for (qsizetype at = 0; at < text.size();) {
        const qsizetype length = characterLength(text, at);
        const int size = characterBytes(QStringView(text).mid(at, length));
        if (at > start && bytes + size > maxBytes) {
            pieces.append(text.mid(start, at - start));
            start = at;
            bytes = 0;
        }
        bytes += size;
        at += length;
    }
    if (start < text.size())
        pieces.append(text.mid(start));
    return pieces;
}

QStringList unmappableCharacters(const QString& text)
{
    QStringList found;
    QSet<QString> checked;
    for (qsizetype at = 0; at < text.size();) {
        const qsizetype length = characterLength(text, at);
        const QString character = text.mid(at, length);
        at += length;
        if (character.at(0).unicode() < 0x80 || checked.contains(character))
            continue;
        checked.insert(character);
        // A lone half of a pair is not even a character; as UTF-8 it would pass for '?'.
        const bool loneHalf = character.size() == 1 && character.at(0).isSurrogate();
        if (loneHalf || fromUtf8().convert(character.toUtf8(), utf8SequenceLength, QByteArray()).isEmpty())
            found.append(character);
    }
    return found;
}

std::optional<QByteArray> exactBytes(char32_t character)
{
    const QString text = QString::fromUcs4(&character, 1);
    const QByteArray bytes = fromUtf8().convert(text.toUtf8(), utf8SequenceLength, QByteArray());
    if (bytes.isEmpty() || toUnicode(bytes) != text)
        return std::nullopt;
    return bytes;
}

}  // namespace Cp932
