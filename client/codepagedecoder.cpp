#include "codepagedecoder.h"

#include "cp932codec.h"

#include <algorithm>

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

}  // namespace

QString CodePageDecoder::decode(const QByteArray& bytes, int codePage)
{
    if (codePage == CodePage932)
        return Cp932::toUnicode(bytes);
    const IconvConverter& converter = converterFor(isKnownCodePage(codePage) ? codePage : CodePage1252);
    if (!converter.isValid())
        return QString::fromLatin1(bytes);  // a system without the converter
    return QString::fromUtf8(converter.convert(bytes, IconvConverter::oneByte, "\xEF\xBF\xBD"));
}

const IconvConverter& CodePageDecoder::converterFor(int codePage)
{
    std::unique_ptr<IconvConverter>& converter = m_converters[codePage];
    if (!converter)
        converter = std::make_unique<IconvConverter>("UTF-8", ("CP" + QByteArray::number(codePage)).constData());
    return *converter;
}
