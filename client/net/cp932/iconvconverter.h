// One glibc iconv conversion, opened once and used for many texts. Sequences that the source
// character set does not define are replaced rather than ending the conversion.
#pragma once

#include <QByteArray>
#include <QString>

#include <iconv.h>

class IconvConverter {
public:
    // How many bytes, from a lead byte, make the sequence to pass over when it cannot be converted.
    using SkipLength = qsizetype (*)(unsigned char lead);

    IconvConverter(const char* to, const char* from);
    ~IconvConverter();
    IconvConverter(const IconvConverter&) = delete;
    IconvConverter& operator=(const IconvConverter&) = delete;

    // Whether this system knows both character sets.
    bool isValid() const;

    // Converts input. A sequence that cannot be converted, or that is cut short at the end, is
    // passed over (skipLength bytes) and replacement is written in its place. Empty when invalid.
    QByteArray convert(const QByteArray& input, SkipLength skipLength, const QByteArray& replacement) const;

    // For a conversion to UTF-8: the text of input, with U+FFFD, the replacement character, for
    // each byte that does not begin a defined sequence; the byte after it starts afresh.
    QString toText(const QByteArray& input) const;

private:
    iconv_t m_cd;
};
