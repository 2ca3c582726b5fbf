/*
 * Splits a byte array of RTF into tokens, one for each call of next(), with m_pos as the only
 * state that moves. next() deals with braces, line breaks and plain bytes itself and hands what
 * follows a backslash to readControl(), which passes letters on to readControlWord() and an
 * apostrophe to readHexByte(). Each reader leaves m_pos just behind what it consumed, so tokens
 * come in the order of the input. nextTrailByte() shares that position: it has to be called before
 * next() takes the same byte as RTF.
 */
#include "rtftokenizer.h"

#include <algorithm>
#include <limits>
#include <optional>

namespace {

// RTF's own limit on the name of a control word; longer runs of letters are cut to it.
constexpr qsizetype MAX_WORD_LENGTH = 32;
// Held as long long so that one more digit fits before the clamp: 2147483647 * 10 + 9 overflows an
// int but not 64 bits.
constexpr long long MAX_PARAMETER = std::numeric_limits<int>::max();

bool isLetter(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

bool isDigit(char c)
{
    return c >= '0' && c <= '9';
}

int hexValue(char c)
{
    if (isDigit(c))
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

RtfToken tokenOf(RtfToken::Type type)
{
    RtfToken token;
    token.type = type;
    return token;
}

RtfToken byteToken(unsigned char byte, bool escaped)
{
    RtfToken token = tokenOf(RtfToken::Byte);
    token.byte = byte;
    token.escaped = escaped;
    return token;
}

}  // namespace

RtfTokenizer::RtfTokenizer(const QByteArray& rtf) : m_rtf(rtf) {}

RtfToken RtfTokenizer::next()
{
    while (m_pos < m_rtf.size()) {
        const char c = m_rtf[m_pos++];
        switch (c) {
        case '{':
            return tokenOf(RtfToken::GroupStart);
        case '}':
            return tokenOf(RtfToken::GroupEnd);
        case '\\':
            // An empty result means that the backslash was consumed and stands for nothing, so the
            // loop goes on to the next byte.
            if (const std::optional<RtfToken> token = readControl())
                return *token;
            continue;
        case '\r':
        case '\n':
            continue;  // line breaks in the file only wrap the RTF text
        default:
            return byteToken(static_cast<unsigned char>(c), false);
        }
    }
    return tokenOf(RtfToken::End);
}

std::optional<unsigned char> RtfTokenizer::nextTrailByte()
{
    if (m_pos >= m_rtf.size())
        return std::nullopt;
    const auto byte = static_cast<unsigned char>(m_rtf[m_pos]);
    if (byte < 0x40 || byte == 0x7F || byte == 0xFF)
        return std::nullopt;
    ++m_pos;
    return byte;
}

std::optional<RtfToken> RtfTokenizer::readControl()
{
    if (m_pos >= m_rtf.size())
        return std::nullopt;  // a backslash at the very end
    const char c = m_rtf[m_pos];
    // The letter is not consumed here: readControlWord() takes m_pos as the start of the name.
    if (isLetter(c))
        return readControlWord();
    ++m_pos;
    switch (c) {
    case '\'':
        return readHexByte();
    case '\\':
    case '{':
    case '}':
        return byteToken(static_cast<unsigned char>(c), true);
    case '\r':
        // A backslash before a line break stands for \par.
        if (m_pos < m_rtf.size() && m_rtf[m_pos] == '\n')
            ++m_pos;
        // CR LF, a lone CR and a lone LF thus all give one symbol '\n'.
        [[fallthrough]];
    case '\n': {
        RtfToken token = tokenOf(RtfToken::ControlSymbol);
        token.symbol = '\n';
        return token;
    }
    default: {
        RtfToken token = tokenOf(RtfToken::ControlSymbol);
        token.symbol = c;
        return token;
    }
    }
}

RtfToken RtfTokenizer::readControlWord()
{
    RtfToken token = tokenOf(RtfToken::ControlWord);
    const qsizetype start = m_pos;
    while (m_pos < m_rtf.size() && isLetter(m_rtf[m_pos]))
        ++m_pos;
    // m_pos is already past the whole run: of 40 letters the word keeps 32, and the other 8 do not
    // turn up as text.
    token.word = QByteArrayView(m_rtf.constData() + start, std::min(m_pos - start, MAX_WORD_LENGTH));

    bool negative = false;
    // A minus counts only with a digit behind it; in "\b-x" it stays in the input as text.
    if (m_pos + 1 < m_rtf.size() && m_rtf[m_pos] == '-' && isDigit(m_rtf[m_pos + 1])) {
        negative = true;
        ++m_pos;
    }
    long long value = 0;
    while (m_pos < m_rtf.size() && isDigit(m_rtf[m_pos])) {
        // Digits beyond the limit are still consumed, so that none of them is left over as text.
        value = std::min(value * 10 + (m_rtf[m_pos] - '0'), MAX_PARAMETER);
        token.hasParameter = true;
        ++m_pos;
    }
    token.parameter = int(negative ? -value : value);
    if (m_pos < m_rtf.size() && m_rtf[m_pos] == ' ')
        ++m_pos;  // the blank that ends a control word belongs to it

    // The blank after the number is already passed, so the data starts at m_pos. A \bin without a
    // positive number comes out as an ordinary control word.
    if (token.word == "bin" && token.parameter > 0) {
        // Binary data may hold braces and backslashes: it is passed over whole.
        m_pos += std::min(qsizetype(token.parameter), m_rtf.size() - m_pos);
        return tokenOf(RtfToken::Binary);
    }
    return token;
}

std::optional<RtfToken> RtfTokenizer::readHexByte()
{
    int value = 0;
    int digits = 0;
    while (digits < 2 && m_pos < m_rtf.size()) {
        const int digit = hexValue(m_rtf[m_pos]);
        if (digit < 0)
            break;
        // "8a" gives 8, then 8 * 16 + 10 = 138. In "4g" the value stays 4 and the g is left as
        // text.
        value = value * 16 + digit;
        ++digits;
        ++m_pos;
    }
    if (digits == 0)
        return std::nullopt;  // \' without a digit stands for nothing
    return byteToken(static_cast<unsigned char>(value), true);
}
