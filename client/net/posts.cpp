/*
 * Turns typed text into posts by splitting it into lines and cutting each to the bytes left beside
 * the handle name. The name is measured in code page 932 bytes, as the server scans it, not in
 * QString characters.
 */
#include "posts.h"

#include "cp932codec.h"
#include "protocol.h"
#include "text_checks.h"

#include <QRegularExpression>

namespace {

bool isWhiteSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

}  // namespace

QByteArray scannedHandleName(const QString& handle)
{
    const QByteArray bytes = Cp932::fromUnicode(handle);
    qsizetype start = 0;
    while (start < bytes.size() && isWhiteSpace(bytes.at(start)))
        ++start;
    // For "  Bob Lee", start is 2 and end stops at 5, giving "Bob".
    qsizetype end = start;
    while (end < bytes.size() && end - start < HANDLE_NAME_WIDTH && !isWhiteSpace(bytes.at(end)))
        ++end;
    return bytes.mid(start, end - start);
}

QString keptHandleName(const QString& handle)
{
    const QByteArray name = scannedHandleName(handle);
    // The width limit counts bytes and may halve a two-byte character; decoding that half would
    // show U+FFFD.
    const std::size_t whole = whole_characters_length(name.constData(), std::size_t(name.size()));
    return Cp932::toUnicode(name.left(qsizetype(whole)));
}

int postTextRoom(const QString& handle)
{
    constexpr int TABS = 2;
    return RECORD_LINE_MAX - COLOUR_CODE_LENGTH - TABS - int(scannedHandleName(handle).size()) - LINE_END_LENGTH;
}

QStringList linesOf(const QString& text)
{
    static const QRegularExpression lineBreak(QStringLiteral("\r\n|\n|\r"));
    return text.split(lineBreak, Qt::SkipEmptyParts);
}

QStringList postsOf(const QString& text, const QString& handle)
{
    const int room = postTextRoom(handle);
    QStringList posts;
    for (const QString& line : linesOf(text))
        posts += Cp932::splitBytes(line, room);
    return posts;
}
