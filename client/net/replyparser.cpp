#include "replyparser.h"

#include "cp932codec.h"
#include "lines.h"
#include "protocol.h"
#include "wireline.h"

#include <QByteArrayView>

namespace {

// Whether line begins with the word of a reply line ("OK", "END", "ERR"). A line that goes on with
// other bytes counts too, as the server's own command words do.
bool beginsWithReplyWord(const QByteArray& line, const char* replyLine, std::size_t replyLineLength)
{
    return line.startsWith(QByteArrayView(replyLine, qsizetype(replyLineLength - LINE_END_LENGTH)));
}

// The server's lines end in CR LF; the CR is framing, not text.
QByteArray withoutCarriageReturn(QByteArray line)
{
    if (line.endsWith('\r'))
        line.chop(1);
    return line;
}

// Text from the server as the user sees it. A control character would act instead of showing: a
// lone CR would start a second line in the log that reads as the server's (a forged notice), ESC
// and BEL would drive a terminal. Each shows as its picture (U+2400 to U+241F, U+2421 for DEL), one
// of the C1 range as U+FFFD; TAB stays, as a posted text may hold it.
QString visibleText(QString text)
{
    constexpr char16_t CONTROL_PICTURES = 0x2400;
    constexpr char16_t DELETE_PICTURE = 0x2421;
    for (QChar& c : text) {
        if (c.category() != QChar::Other_Control || c == u'\t')
            continue;
        if (c.unicode() < 0x20)
            c = QChar(char16_t(CONTROL_PICTURES + c.unicode()));
        else if (c.unicode() == 0x7F)
            c = QChar(DELETE_PICTURE);
        else
            c = QChar::ReplacementCharacter;
    }
    return text;
}

// A record line as the log shows it; nothing when its name or its text is empty.
std::optional<Reply> parseRecord(const QByteArray& line)
{
    RecordFields fields;
    parse_record_line(line.constData(), &fields);
    if (fields.name[0] == '\0' || fields.text[0] == '\0')
        return std::nullopt;
    Reply record;
    record.kind = Reply::Kind::Record;
    record.name = visibleText(Cp932::toUnicode(QByteArray(fields.name)));
    record.text = visibleText(Cp932::toUnicode(QByteArray(fields.text)));
    record.colour = TextColour{fields.red & 0xFF, fields.green & 0xFF, fields.blue & 0xFF};
    return record;
}

Reply errorReply(const QByteArray& messageLine)
{
    Reply error;
    error.kind = Reply::Kind::Error;
    error.message = visibleText(Cp932::toUnicode(withoutCarriageReturn(messageLine)));
    return error;
}

}  // namespace

QString Reply::logLine() const
{
    return name + QStringLiteral(" : ") + text;
}

void ReplyParser::append(const QByteArray& piece)
{
    const qsizetype nul = piece.indexOf('\0');
    const QByteArray usable = nul < 0 ? piece : piece.left(nul);
    // Only the new bytes are searched for LF; what came before holds none.
    qsizetype start = 0;
    while (start < usable.size()) {
        const qsizetype lineFeed = usable.indexOf('\n', start);
        if (lineFeed < 0) {
            addToLine(usable.mid(start));
            return;
        }
        addToLine(usable.mid(start, lineFeed - start));
        endLine();
        start = lineFeed + 1;
    }
}

std::optional<Reply> ReplyParser::takeNext()
{
    while (!m_lines.empty()) {
        const QByteArray& line = m_lines.front();
        if (beginsWithReplyWord(line, OK_LINE, OK_LINE_LENGTH) ||
            beginsWithReplyWord(line, END_LINE, END_LINE_LENGTH)) {
            m_lines.pop_front();
        } else if (beginsWithReplyWord(line, ERR_LINE, ERR_LINE_LENGTH)) {
            if (m_lines.size() < 2)
                return std::nullopt;  // the message line is still on its way
            m_lines.pop_front();
            const QByteArray message = takeLine();
            if (!withoutCarriageReturn(message).isEmpty())
                return errorReply(message);
        } else if (std::optional<Reply> record = parseRecord(takeLine())) {
            return record;
        }
    }
    return std::nullopt;
}

qsizetype ReplyParser::pendingBytes() const
{
    qsizetype bytes = m_buffer.size();
    for (const QByteArray& line : m_lines)
        bytes += line.size() + 1;  // its LF
    return bytes;
}

void ReplyParser::clear()
{
    m_buffer.clear();
    m_lines.clear();
    m_droppingLine = false;
}

void ReplyParser::addToLine(const QByteArray& bytes)
{
    if (m_droppingLine)
        return;
    m_buffer += bytes;
    if (m_buffer.size() >= MAX_LINE_BYTES) {
        m_buffer.clear();
        m_droppingLine = true;
    }
}

void ReplyParser::endLine()
{
    // A dropped line still counts as a line, an empty one: an ERR before it then shows no box
    // instead of taking the line after it as its message.
    m_lines.push_back(m_droppingLine ? QByteArray() : m_buffer);
    m_buffer.clear();
    m_droppingLine = false;
}

QByteArray ReplyParser::takeLine()
{
    QByteArray line = std::move(m_lines.front());
    m_lines.pop_front();
    return line;
}
