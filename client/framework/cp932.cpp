#include "cp932.h"

#include <algorithm>
#include <cerrno>
#include <iconv.h>
#include <string>

namespace {

// One iconv conversion descriptor per direction, opened on first use and kept for the process.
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

    // Converts `input`; when a sequence cannot be converted, the character there (as long as
    // `skipLength` says) is passed over and `replacement` is written in its place.
    std::string Convert(const std::string& input, size_t (*skipLength)(unsigned char lead),
                        const char* replacement) const
    {
        std::string output;
        if (m_cd == reinterpret_cast<iconv_t>(-1))
            return output;
        iconv(m_cd, nullptr, nullptr, nullptr, nullptr);
        char* in = const_cast<char*>(input.data());
        size_t inLeft = input.size();
        char buffer[1024];
        while (inLeft > 0) {
            char* out = buffer;
            size_t outLeft = sizeof buffer;
            const size_t result = iconv(m_cd, &in, &inLeft, &out, &outLeft);
            output.append(buffer, size_t(out - buffer));
            if (result != size_t(-1))
                continue;
            if (errno == E2BIG)
                continue;
            // EILSEQ or EINVAL (a sequence cut short at the end): replace and go on.
            const size_t step = std::min(skipLength(static_cast<unsigned char>(*in)), inLeft);
            in += step;
            inLeft -= step;
            output += replacement;
        }
        char* out = buffer;
        size_t outLeft = sizeof buffer;
        iconv(m_cd, nullptr, nullptr, &out, &outLeft);
        output.append(buffer, size_t(out - buffer));
        return output;
    }

private:
    iconv_t m_cd;
};

const Converter& ToUtf8()
{
    static const Converter converter("UTF-8", "CP932");
    return converter;
}

const Converter& FromUtf8()
{
    static const Converter converter("CP932", "UTF-8");
    return converter;
}

size_t Utf8SequenceLength(unsigned char lead)
{
    if (lead < 0x80)
        return 1;
    if ((lead & 0xE0) == 0xC0)
        return 2;
    if ((lead & 0xF0) == 0xE0)
        return 3;
    if ((lead & 0xF8) == 0xF0)
        return 4;
    return 1;
}

size_t OneByte(unsigned char)
{
    return 1;
}

}  // namespace

QString AfxToUnicode(const CString& text)
{
    // An undefined byte is skipped alone, so the byte after it starts afresh.
    const std::string utf8 = ToUtf8().Convert(text.Bytes(), OneByte, "\xEF\xBF\xBD");
    return QString::fromUtf8(utf8.data(), qsizetype(utf8.size()));
}

CString AfxFromUnicode(const QString& text)
{
    const QByteArray utf8 = text.toUtf8();
    const std::string input(utf8.constData(), size_t(utf8.size()));
    return CString(FromUtf8().Convert(input, Utf8SequenceLength, "?"));
}
