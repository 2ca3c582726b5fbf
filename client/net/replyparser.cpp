#include "replyparser.h"

#include "cp932codec.h"
#include "lines.h"
#include "protocol.h"
#include "wireline.h"

#include <QByteArrayView>

#include <utility>

namespace {

// Whether line begins with the word of a reply line ("OK", "END", "ERR"). A line that goes on with
// other bytes counts too, as the server's own command words do.
bool beginsWithReplyWord(const QByteArray& line, const char* replyLine, std::size_t replyLineLength)
{
    return line.startsWith(QByteArrayView(replyLine, qsizetype(replyLineLength - LINE_END_LENGTH)));
}

// The server's lines end in CR LF; the CR is framing, not text. A view: every line is looked at
// so, and most are no more than looked at.
QByteArrayView withoutCarriageReturn(QByteArrayView line)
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

// A field of a record or roster line as the user sees it.
QString shownField(const char* field)
{
    return visibleText(Cp932::toUnicode(QByteArray(field)));
}

// Each colour number reduced to its low 8 bits.
TextColour colourOf(const RecordFields& fields)
{
    return TextColour{fields.red & 0xFF, fields.green & 0xFF, fields.blue & 0xFF};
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
    record.name = shownField(fields.name);
    record.text = shownField(fields.text);
    record.colour = colourOf(fields);
    return record;
}

// The first line of a history or roster reply is that line alone (a record line begins with nine
// digits, so it never reads as one).
bool isLine(const QByteArray& line, const char* wanted, std::size_t wantedLength)
{
    return withoutCarriageReturn(line) == QByteArrayView(wanted, qsizetype(wantedLength - LINE_END_LENGTH));
}

// A roster reply's line, "RRRGGGBBB\tname": read as a record line that stops after its name.
std::optional<Member> parseMember(const QByteArray& line)
{
    RecordFields fields;
    if (parse_record_line(line.constData(), &fields) != 4 || fields.name[0] == '\0')
        return std::nullopt;
    return Member{shownField(fields.name), colourOf(fields)};
}

Reply errorReply(const QByteArray& errLine, const QByteArray& messageLine)
{
    Reply error;
    error.kind = Reply::Kind::Error;
    error.message = visibleText(Cp932::toUnicode(withoutCarriageReturn(messageLine).toByteArray()));
    error.badCommand = errLine + '\n' + messageLine + '\n' == QByteArrayView(BAD_COMMAND_REPLY, BAD_COMMAND_REPLY_LENGTH);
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
        const bool ok = beginsWithReplyWord(line, OK_LINE, OK_LINE_LENGTH);
        const bool end = !ok && beginsWithReplyWord(line, END_LINE, END_LINE_LENGTH);
        const bool err = !ok && !end && beginsWithReplyWord(line, ERR_LINE, ERR_LINE_LENGTH);
        const bool history = isLine(line, HISTORY_LINE, HISTORY_LINE_LENGTH);
        const bool roster = isLine(line, MEMBERS_LINE, MEMBERS_LINE_LENGTH);
        if ((m_open == Open::History || m_open == Open::Roster) && (ok || end || err || history || roster)) {
            if (end)
                m_lines.pop_front();
            return closeReply();
        }
        if (ok || end) {
            m_open = ok ? Open::Delivery : Open::None;
            m_lines.pop_front();
        } else if (err) {
            if (m_lines.size() < 2)
                return std::nullopt;  // the message line is still on its way
            const QByteArray errLine = takeLine();
            const QByteArray message = takeLine();
            m_open = Open::None;
            if (!withoutCarriageReturn(message).isEmpty())
                return errorReply(errLine, message);
        } else if (history || roster) {
            m_open = history ? Open::History : Open::Roster;
            m_members.clear();
            m_lines.pop_front();
        } else if (m_open == Open::Roster) {
            const std::optional<Member> member = parseMember(takeLine());
            if (member && m_members.size() < MAX_MEMBERS)
                m_members.append(*member);
        } else if (std::optional<Reply> record = parseRecord(takeLine())) {
            if (m_open == Open::History)
                record->kind = Reply::Kind::HistoryRecord;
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
    m_open = Open::None;
    m_members.clear();
}

Reply ReplyParser::closeReply()
{
    Reply end;
    if (m_open == Open::Roster) {
        end.kind = Reply::Kind::Roster;
        end.members = std::exchange(m_members, {});
    } else {
        end.kind = Reply::Kind::HistoryEnd;
    }
    m_open = Open::None;
    return end;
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
