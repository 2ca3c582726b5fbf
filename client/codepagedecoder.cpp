#include "codepagedecoder.h"

#include "cp932codec.h"

#include <algorithm>
#include <cerrno>

namespace {

constexpr int CodePage932 = 932;
constexpr int CodePage1252 = 1252;

// The code pages of Windows' character sets; a document that names another is read as 1252, so
// that a file naming thousands of code pages cannot make us look for thousands of converters.
bool isKnownCodePage(int codePage)
{
    static const int known[] = {874,  932,  936,  949,  950,  1250, 1251, 1252,
                                1253, 1254, 1255, 1256, 1257, 1258, 1361};
    return std::find(std::begin(known), std::end(known), codePage) != std::end(known);
}

const iconv_t NoConverter = reinterpret_cast<iconv_t>(-1);

constexpr char ReplacementUtf8[] = "\xEF\xBF\xBD";

}  // namespace

CodePageDecoder::~CodePageDecoder()
{
    for (const auto& entry : m_converters) {
        if (entry.second != NoConverter)
            iconv_close(entry.second);
    }
}

QString CodePageDecoder::decode(const QByteArray& bytes, int codePage)
{
    if (codePage == CodePage932)
        return Cp932::toUnicode(bytes);
    const iconv_t converter = converterFor(isKnownCodePage(codePage) ? codePage : CodePage1252);
    if (converter == NoConverter)
        return QString::fromLatin1(bytes);  // a system without the converter

    iconv(converter, nullptr, nullptr, nullptr, nullptr);
    QByteArray utf8;
    char* in = const_cast<char*>(bytes.constData());
    size_t inLeft = size_t(bytes.size());
    char buffer[1024];
    while (inLeft > 0) {
        char* out = buffer;
        size_t outLeft = sizeof buffer;
        const size_t result = iconv(converter, &in, &inLeft, &out, &outLeft);
        utf8.append(buffer, out - buffer);
        if (result != size_t(-1) || errno == E2BIG)
            continue;
        // An undefined byte, or a sequence cut short at the end: one byte is passed over, so
        // that the byte after it starts afresh.
        ++in;
        --inLeft;
        utf8 += ReplacementUtf8;
    }
    return QString::fromUtf8(utf8);
}

iconv_t CodePageDecoder::converterFor(int codePage)
{
    const auto found = m_converters.find(codePage);
    if (found != m_converters.end())
        return found->second;
    const QByteArray name = "CP" + QByteArray::number(codePage);
    const iconv_t converter = iconv_open("UTF-8", name.constData());
    m_converters.emplace(codePage, converter);
    return converter;
}
