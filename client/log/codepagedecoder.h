// Text in a Windows code page, as RTF's \'hh bytes give it: 932 through the program's code page
// 932 codec, the others through glibc iconv ("CP1252", "CP1251", ...). Bytes that the code page
// does not define become U+FFFD; a code page that is not one of Windows' character sets is read
// as 1252, RTF's own default.
#pragma once

#include "iconvconverter.h"

#include <QByteArray>
#include <QString>

#include <map>
#include <memory>
#include <optional>

class CodePageDecoder {
public:
    QString decode(const QByteArray& bytes, int codePage);

    // Whether byte begins a double-byte character in the code page (932, 936, 949, 950, 1361); its
    // next byte is then part of the same character, whatever that byte is on its own.
    static bool isLeadByte(int codePage, unsigned char byte);

    // The Windows code page of a font's character set (RTF's \fcharsetN); nothing for the default,
    // symbol and OEM sets, whose text follows the document's code page.
    static std::optional<int> codePageOfCharset(int charset);

private:
    // The conversion to UTF-8, opened on first use; invalid when the system has no such code page.
    const IconvConverter& converterFor(int codePage);

    std::map<int, std::unique_ptr<IconvConverter>> m_converters;
};
