#include "cp932codec.h"

#include "iconvconverter.h"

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
        const qsizetype length =
            text.at(end).isHighSurrogate() && end + 1 < text.size() ? 2 : 1;
        bytes += byteLength(text.mid(end, length));
        if (bytes > maxBytes)
            break;
        end += length;
    }
    return text.left(end);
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
