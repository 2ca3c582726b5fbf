// The reading side of the chat protocol: the server's byte stream, arriving in pieces of any
// length, cut into lines and turned into what the user sees. Pure: no socket, no widget.
#pragma once

#include "textcolour.h"

#include <QByteArray>
#include <QList>
#include <QString>

#include <deque>
#include <optional>

// A logged-in user as a roster reply names it.
struct Member {
    QString name;
    TextColour colour;

    bool operator==(const Member& other) const { return name == other.name && colour == other.colour; }
};

// One thing to show: a record line as a log line in its colour, the end of a history reply, a
// whole roster reply, or an error reply's message.
struct Reply {
    enum class Kind {
        Record,         // a record line of a delivery block (or of no reply at all)
        HistoryRecord,  // a record line of a history reply: said before this login
        HistoryEnd,     // the end of a history reply
        Roster,         // a roster reply, whole
        Error,
    };

    Kind kind = Kind::Record;
    // Every control character of what the server sent but TAB is shown as a visible sign (a lone
    // CR as U+240D, ESC as U+241B, DEL as U+2421), so that nothing in it starts a line or acts.
    QString name;       // Record, HistoryRecord: the sender ("メッセージ" for a notice)
    QString text;       // Record, HistoryRecord: the whole text behind the second TAB, blanks kept, no line end
    TextColour colour;  // Record, HistoryRecord: each colour number reduced to its low 8 bits
    QList<Member> members;    // Roster: in the server's order (of login)
    QString message;          // Error: the message line without its line end
    bool badCommand = false;  // Error: exactly the bad-command reply, byte for byte

    // "name : text", the line the log shows (without its line end).
    QString logLine() const;
};

class ReplyParser {
public:
    // A line that reaches this many bytes without an LF is no line of the protocol (record lines
    // are at most 255 bytes): its bytes are dropped up to and including the LF that ends it, and
    // the lines after it are read as usual.
    static constexpr qsizetype MAX_LINE_BYTES = 4096;

    // A roster reply's member lines beyond this many are dropped (chatd serves 20 users).
    static constexpr qsizetype MAX_MEMBERS = 1000;

    // Adds a received piece; a NUL byte ends the piece's usable part.
    void append(const QByteArray& piece);

    // Takes the next reply off the front of what has arrived. Lines beginning with "OK" or "END"
    // and record lines that do not parse (an empty name or text) are passed over on the way. An
    // "ERR" line waits until its message line is complete. A "HIST" line opens a history reply,
    // whose records come as HistoryRecord and whose "END" as HistoryEnd; a "MEMB" line opens a
    // roster reply, given whole at its "END". A history or roster reply that its server leaves
    // open ends where the next reply's first line comes. Nothing is held back once its line is
    // complete (but a roster, until its end): call it until it gives nothing.
    std::optional<Reply> takeNext();

    // Bytes that arrived and are not yet part of a complete line (or of a complete error reply).
    qsizetype pendingBytes() const;

    // Forgets everything not yet taken: a new connection starts afresh.
    void clear();

private:
    // The reply whose lines are being read.
    enum class Open { None, Delivery, History, Roster };

    // The end of the history or roster reply that is open.
    Reply closeReply();

    // Adds bytes that hold no LF to the line being received.
    void addToLine(const QByteArray& bytes);
    // An LF has arrived: the line being received is complete.
    void endLine();
    QByteArray takeLine();

    QByteArray m_buffer;              // the line being received: the bytes since the last LF
    std::deque<QByteArray> m_lines;   // complete lines not yet taken, without their LF
    bool m_droppingLine = false;      // the line being received has reached MAX_LINE_BYTES
    Open m_open = Open::None;
    QList<Member> m_members;          // of the roster reply that is open
};
