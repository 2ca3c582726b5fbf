/*
 * Gathers received bytes in one buffer and yields no reply, so pendingBytes grows with what append
 * adds until clear empties it.
 */
#include "replyparser.h"

// Placeholder until the parser is written.

QString Reply::logLine() const
{
    return name + QStringLiteral(" : ") + text;
}

void ReplyParser::append(const QByteArray& piece)
{
    m_buffer += piece;
}

std::optional<Reply> ReplyParser::takeNext()
{
    return std::nullopt;
}

qsizetype ReplyParser::pendingBytes() const
{
    return m_buffer.size();
}

void ReplyParser::clear()
{
    m_buffer.clear();
}
