#include "cp932codec.h"

#include <algorithm>
#include <cerrno>
#include <iconv.h>

namespace {

// One iconv descriptor per direction, opened on first use and kept for the process.
class Converter {
public:
    Converter(const char* to, const char* from) : m_cd(iconv_open(to, from)) {}
    ~Converter()
    {
        if (m_cd != reinterpret_cast<iconv_t>(-1))
            iconv_close(m_cd);
    }
    Converter(const Converter&) = delete;
    Converter& operator=(const Converter&) = delete;

    // Converts input; a sequence that cannot be converted (skipLength bytes from its lead byte)
    // is passed over and replacement is written in its place.
    QByteArray convert(const QByteArray& input, qsizetype (*skipLength)(unsigned char lead),
                       const QByteArray& replacement) const
    {
        QByteArray output;
        if (m_cd == reinterpret_cast<iconv_t>(-1))
            return output;
        iconv(m_cd, nullptr, nullptr, nullptr, nullptr);
        char* in = const_cast<char*>(input.constData());
        size_t inLeft = size_t(input.size());
        char buffer[1024];
        while (inLeft > 0) {
            char* out = buffer;
            size_t outLeft = sizeof buffer;
            const size_t result = iconv(m_cd, &in, &inLeft, &out, &outLeft);
            output.append(buffer, out - buffer);
            if (result != size_t(-1) || errno == E2BIG)
                continue;
            // EILSEQ, or EINVAL for a sequence cut short at the end: replace it and go on.
            const size_t step =
                std::min(size_t(skipLength(static_cast<unsigned char>(*in))), inLeft);
            in += step;
            inLeft -= step;
            output += replacement;
        }
        char* out = buffer;
        size_t outLeft = sizeof buffer;
        iconv(m_cd, nullptr, nullptr, &out, &outLeft);
        output.append(buffer, out - buffer);
        return output;
    }

private:
    iconv_t m_cd;
};

const Converter& toUtf8()
{
    static const Converter converter("UTF-8", "CP932");
    return converter;
}

const Converter& fromUtf8()
{
    static const Converter converter("CP932", "UTF-8");
    return converter;
}

// The top bits of the lead byte give the length, as 0xE3 gives 3; any other byte counts as a
// sequence of one.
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

// An undefined byte is skipped alone, so the byte after it starts afresh.
qsizetype oneByte(unsigned char)
{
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
    return QString::fromUtf8(toUtf8().convert(bytes, oneByte, "\xEF\xBF\xBD"));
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
        // A surrogate pair is measured whole. With maxBytes 4, "aあい" runs to 1, 3, then 5 bytes,
        // so the first two characters stay.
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
    // With an empty replacement, a character that cannot be converted leaves no bytes; a best-fit
    // one fails the comparison below.
    const QByteArray bytes = fromUtf8().convert(text.toUtf8(), utf8SequenceLength, QByteArray());
    if (bytes.isEmpty() || toUnicode(bytes) != text)
        return std::nullopt;
    return bytes;
}

}  // namespace Cp932
