// The reading side of the chat protocol: the server's byte stream, arriving in pieces of any
// length, cut into lines and turned into what the user sees. Pure: no socket, no widget.
#pragma once

#include "textcolour.h"

#include <QByteArray>
#include <QString>

#include <deque>
#include <optional>

// One thing to show: a record line as a log line in its colour, or an error reply's message.
struct Reply {
    enum class Kind { Record, Error };

    Kind kind = Kind::Record;
    // Every control character of what the server sent but TAB is shown as a visible sign (a lone
    // CR as U+240D, ESC as U+241B, DEL as U+2421), so that nothing in it starts a line or acts.
    QString name;       // Record: the sender ("メッセージ" for a notice)
    QString text;       // Record: the whole text behind the second TAB, blanks kept, no line end
    TextColour colour;  // Record: each colour number reduced to its low 8 bits
    QString message;    // Error: the message line without its line end

    // "name : text", the line the log shows (without its line end).
    QString logLine() const;
};

class ReplyParser {
public:
    // A line that reaches this many bytes without an LF is no line of the protocol (record lines
    // are at most 255 bytes): its bytes are dropped up to and including the LF that ends it, and
    // the lines after it are read as usual.
    static constexpr qsizetype MAX_LINE_BYTES = 4096;

    // Adds a received piece; a NUL byte ends the piece's usable part.
    void append(const QByteArray& piece);

    // Takes the next reply off the front of what has arrived. Lines beginning with "OK" or "END"
    // and record lines that do not parse (an empty name or text) are passed over on the way. An
    // "ERR" line waits until its message line is complete. Nothing is held back once its line is
    // complete: call it until it gives nothing.
    std::optional<Reply> takeNext();

    // Bytes that arrived and are not yet part of a complete line (or of a complete error reply).
    qsizetype pendingBytes() const;

    // Forgets everything not yet taken: a new connection starts afresh.
    void clear();

private:
    // Adds bytes that hold no LF to the line being received.
    void addToLine(const QByteArray& bytes);
    // An LF has arrived: the line being received is complete.
    void endLine();
    QByteArray takeLine();

    QByteArray m_buffer;              // the line being received: the bytes since the last LF
    std::deque<QByteArray> m_lines;   // complete lines not yet taken, without their LF
    bool m_droppingLine = false;      // the line being received has reached MAX_LINE_BYTES
};
