#include "codepagedecoder.h"

#include "cp932codec.h"

#include <algorithm>
#include <iterator>

namespace {

constexpr int CODE_PAGE_932 = 932;
constexpr int CODE_PAGE_1252 = 1252;

// Windows' character sets and their code pages.
struct Charset {
    int charset;
    int codePage;
};
constexpr Charset CHARSETS[] = {
    {0, 1252},   {128, 932},  {129, 949},  {130, 1361}, {134, 936},
    {136, 950},  {161, 1253}, {162, 1254}, {163, 1258}, {177, 1255},
    {178, 1256}, {186, 1257}, {204, 1251}, {222, 874},  {238, 1250}};

// A document that names a code page of none of the character sets is read as 1252, so that a file
// naming thousands of code pages cannot make us look for thousands of converters.
bool isKnownCodePage(int codePage)
{
    return std::any_of(std::begin(CHARSETS), std::end(CHARSETS),
                       [codePage](const Charset& set) { return set.codePage == codePage; });
}

}  // namespace

bool CodePageDecoder::isLeadByte(int codePage, unsigned char byte)
{
    switch (codePage) {
    case CODE_PAGE_932:
        return (byte >= 0x81 && byte <= 0x9F) || (byte >= 0xE0 && byte <= 0xFC);
    case 936:
    case 949:
    case 950:
        return byte >= 0x81 && byte <= 0xFE;
    case 1361:
        return (byte >= 0x84 && byte <= 0xD3) || (byte >= 0xD8 && byte <= 0xDE) || (byte >= 0xE0 && byte <= 0xF9);
    default:
        return false;
    }
}

std::optional<int> CodePageDecoder::codePageOfCharset(int charset)
{
    const auto found = std::find_if(std::begin(CHARSETS), std::end(CHARSETS),
                                    [charset](const Charset& set) { return set.charset == charset; });
    if (found == std::end(CHARSETS))
        return std::nullopt;
    return found->codePage;
}

QString CodePageDecoder::decode(const QByteArray& bytes, int codePage)
{
    if (codePage == CODE_PAGE_932)
        return Cp932::toUnicode(bytes);
    const IconvConverter& converter = converterFor(isKnownCodePage(codePage) ? codePage : CODE_PAGE_1252);
    if (!converter.isValid())
        return QString::fromLatin1(bytes);  // a system without the converter
    return converter.toText(bytes);
}

const IconvConverter& CodePageDecoder::converterFor(int codePage)
{
    std::unique_ptr<IconvConverter>& converter = m_converters[codePage];
    if (!converter)
        converter = std::make_unique<IconvConverter>("UTF-8", ("CP" + QByteArray::number(codePage)).constData());
    return *converter;
}
