// Cuts RTF into its tokens: group braces, control words with their parameters, control symbols,
// text bytes (plain, \'hh or an escaped brace or backslash) and \binN data. Malformed input still
// gives tokens: nothing is read past the end, and numbers saturate instead of overflowing.
#pragma once

#include <QByteArray>
#include <QByteArrayView>

#include <optional>

struct RtfToken {
    enum Type { End, GroupStart, GroupEnd, ControlWord, ControlSymbol, Byte, Binary };

    Type type = End;
    QByteArrayView word;  // ControlWord: its letters (at most 32), a view into the input
    int parameter = 0;    // ControlWord: the number after it, when hasParameter
    bool hasParameter = false;
    char symbol = 0;          // ControlSymbol: the character after the backslash
    unsigned char byte = 0;   // Byte: one byte of text
    bool escaped = false;     // Byte: written as \'hh, \\, \{ or \}, not as itself
};

class RtfTokenizer {
public:
    // rtf must outlive the tokenizer and its tokens.
    explicit RtfTokenizer(const QByteArray& rtf);

    RtfToken next();

    // The byte that follows, taken as it is, when it can be the second byte of a double-byte
    // character (0x40 to 0xFE but 0x7F): a backslash or a brace there is no RTF. Nothing, and the
    // input stays where it is, otherwise.
    std::optional<unsigned char> nextTrailByte();

private:
    // Nothing for a backslash that stands for nothing (\' without digits, or at the end).
    std::optional<RtfToken> readControl();
    RtfToken readControlWord();
    std::optional<RtfToken> readHexByte();

    const QByteArray& m_rtf;
    qsizetype m_pos = 0;
};
