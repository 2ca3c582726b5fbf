// Code page 932 (Shift-JIS, as Windows writes it) at the edges of the program: the wire and RTF.
// Inside the client text is QString; glibc iconv's CP932 does the conversion.
#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <optional>

namespace Cp932 {

// Characters that code page 932 cannot hold become '?'.
QByteArray fromUnicode(const QString& text);

// Bytes that code page 932 does not define become U+FFFD.
QString toUnicode(const QByteArray& bytes);

// The number of code page 932 bytes of text.
int byteLength(const QString& text);

// The longest start of text that takes at most maxBytes bytes; a character that does not fit
// whole is left out, never split.
QString leftBytes(const QString& text, int maxBytes);

// Text in pieces of at most maxBytes bytes each, in order, each as long as it can be without
// splitting a character; joined, they give text again. A character longer than maxBytes makes a
// piece of its own. Nothing for an empty text.
QStringList splitBytes(const QString& text, int maxBytes);

// The characters of text that code page 932 cannot hold at all (they would go out as '?'), each
// once, in the order they first appear. A surrogate pair is one character, a lone half is one too.
QStringList unmappableCharacters(const QString& text);

// The bytes of one character (a surrogate pair counts as one), only when converting them back
// gives the same character again. Code page 932's best-fit mappings (U+00A5 to 0x5C, U+2016 to
// U+2225's bytes, ...) give nothing.
std::optional<QByteArray> exactBytes(char32_t character);

}  // namespace Cp932
