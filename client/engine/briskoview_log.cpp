// CBriskoView, the reading half: the server's output is cut into lines, reply lines are
// recognised, error replies are shown in a box and record lines go to the log in their colours.
#include "briskoview.h"

#include "lines.h"
#include "protocol.h"

#include <string>

namespace {

constexpr std::size_t LINE_END_LENGTH = 2;  // CR LF

// Whether `text` begins with the word of a reply line ("OK", "END", "ERR"); like the server's
// own words, a line that goes on with other bytes counts.
bool BeginsWithReply(const CString& text, const char* replyLine, std::size_t replyLineLength)
{
    const std::size_t wordLength = replyLineLength - LINE_END_LENGTH;
    return text.Bytes().compare(0, wordLength, replyLine, wordLength) == 0;
}

// Position of the first LF at or after `start`, or -1. Every LF byte ends a line, also one behind
// a stray lead byte of a double-byte character: the server splits its lines the same way.
int FindLineEnd(const CString& buffer, int start = 0)
{
    const std::size_t found = buffer.Bytes().find('\n', std::size_t(start));
    return found == std::string::npos ? -1 : int(found);
}

bool HasCompleteLine(const CString& buffer)
{
    return FindLineEnd(buffer) >= 0;
}

// An ERR line at the front of the buffer together with the message line after it.
bool HasWholeErrorReply(const CString& buffer)
{
    const int firstLineEnd = FindLineEnd(buffer);
    return firstLineEnd >= 0 && FindLineEnd(buffer, firstLineEnd + 1) >= 0;
}

// The server's lines end in CR LF; the CR is framing, not text.
CString WithoutCarriageReturn(const CString& line)
{
    const int length = line.GetLength();
    return length > 0 && line.GetAt(length - 1) == '\r' ? line.Left(length - 1) : line;
}

}  // namespace

void CBriskoView::OnSocketReceive(int /*nErrorCode*/, LPCTSTR text)
{
    CompleteLogin();
    m_strRecvBuf += text;
    HandleCompleteLines();
}

CString CBriskoView::GetLine(CString& buffer)
{
    const int lineEnd = FindLineEnd(buffer);
    if (lineEnd < 0)
        return CString();
    const CString line = buffer.Left(lineEnd);
    buffer = buffer.Mid(lineEnd + 1);
    return line;
}

void CBriskoView::HandleCompleteLines()
{
    // Every line that is complete is handled: a block's END, an empty line or a second block do
    // not hold back the lines after them. The loop keeps nothing across the error box, so a call
    // nested in the box's loop may take further lines, and this one goes on with whatever is left.
    while (HasCompleteLine(m_strRecvBuf)) {
        const bool errorReply = BeginsWithReply(m_strRecvBuf, ERR_LINE, ERR_LINE_LENGTH);
        if (errorReply && !HasWholeErrorReply(m_strRecvBuf))
            return;  // the message line is still on its way
        const CString line = GetLine(m_strRecvBuf);
        if (errorReply) {
            // Taken off the buffer before the box, so that no nested call shows it again.
            const CString message = WithoutCarriageReturn(GetLine(m_strRecvBuf));
            if (!message.IsEmpty())
                MessageBox(message, ERROR_CAPTION, MB_ICONERROR);
        } else if (!BeginsWithReply(line, OK_LINE, OK_LINE_LENGTH) &&
                   !BeginsWithReply(line, END_LINE, END_LINE_LENGTH)) {
            ShowRecordLine(line);
        }
    }
}

void CBriskoView::ShowRecordLine(const CString& line)
{
    // Name and text are bounded fields; the text keeps its blanks and loses the line's CR.
    RecordFields record;
    parse_record_line(line, &record);
    if (record.name[0] == '\0' || record.text[0] == '\0')
        return;
    CString logLine;
    logLine.Format("%s : %s\r\n", record.name, record.text);
    AppendLog(logLine, RGB(record.red, record.green, record.blue));
}

void CBriskoView::AppendLog(CString text, COLORREF color)
{
    CRichEditCtrl& log = GetRichEditCtrl();
    log.SetSel(-1, -1);
    CHARFORMAT format{};
    format.cbSize = sizeof format;
    format.dwMask = CFM_COLOR;
    format.dwEffects = 0;
    format.crTextColor = color;
    log.SetSelectionCharFormat(format);
    log.ReplaceSel(text, FALSE);
    log.SetModify(FALSE);
}
