/*
 * Feeds a byte string through iconv in 1024-byte rounds and collects the output. A sequence that
 * fails is stepped over, the replacement is written, and the loop resumes behind it. Calls share
 * one descriptor and its state, so two must not run at once on the same object.
 */
#include "iconvconverter.h"

#include <algorithm>
#include <cerrno>

namespace {

const iconv_t NO_CONVERSION = reinterpret_cast<iconv_t>(-1);

const QByteArray UTF8_REPLACEMENT_CHARACTER = "\xEF\xBF\xBD";  // U+FFFD

qsizetype oneByte(unsigned char)
{
    return 1;
}

}  // namespace

IconvConverter::IconvConverter(const char* to, const char* from) : m_cd(iconv_open(to, from)) {}

IconvConverter::~IconvConverter()
{
    if (m_cd != NO_CONVERSION)
        iconv_close(m_cd);
}

bool IconvConverter::isValid() const
{
    return m_cd != NO_CONVERSION;
}

QByteArray IconvConverter::convert(const QByteArray& input, SkipLength skipLength,
                                   const QByteArray& replacement) const
{
    QByteArray output;
    if (!isValid())
        return output;
    // Null arguments put the descriptor back in its initial state, so an earlier text cannot
    // affect this one.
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
        const size_t step = std::min(size_t(skipLength(static_cast<unsigned char>(*in))), inLeft);
        in += step;
        // step is capped at inLeft: a lead byte announcing 3 bytes with 2 left brings this to 0
        // instead of wrapping round.
        inLeft -= step;
        output += replacement;
    }
    char* out = buffer;
    size_t outLeft = sizeof buffer;
    iconv(m_cd, nullptr, nullptr, &out, &outLeft);
    output.append(buffer, out - buffer);
    return output;
}

QString IconvConverter::toText(const QByteArray& input) const
{
    return QString::fromUtf8(convert(input, oneByte, UTF8_REPLACEMENT_CHARACTER));
}
