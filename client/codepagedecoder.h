// Text in a Windows code page, as RTF's \'hh bytes give it: 932 through the program's code page
// 932 codec, the others through glibc iconv ("CP1252", "CP1251", ...). Bytes that the code page
// does not define become U+FFFD; a code page that is not one of Windows' character sets is read
// as 1252, RTF's own default.
#pragma once

#include <QByteArray>
#include <QString>

#include <iconv.h>
#include <map>

class CodePageDecoder {
public:
    CodePageDecoder() = default;
    ~CodePageDecoder();
    CodePageDecoder(const CodePageDecoder&) = delete;
    CodePageDecoder& operator=(const CodePageDecoder&) = delete;

    QString decode(const QByteArray& bytes, int codePage);

private:
    // An open descriptor to UTF-8, or (iconv_t)-1 when the system has no such code page.
    iconv_t converterFor(int codePage);

    std::map<int, iconv_t> m_converters;
};
