// The last records shown from a server, in the order of its board, so that the history a new login
// brings can be joined onto them. The server never gives a line both as history and live on one
// connection; but a connection made again (after a loss, or by the user) gets the board's last
// lines as its history, and those shown on the connection before must not come twice.
#pragma once

#include "replyparser.h"

#include <QList>

class SeenRecords {
public:
    // Forgets everything: records from another server.
    void clear();
    // A new connection: its live records come after its history, which is still to come.
    void startConnection();
    // A record delivered live on the current connection.
    void addLive(const Reply& record);
    // Of a history (the board's lines before the login, oldest first), the records that come after
    // the last one seen; all of it when none of it joins onto what was seen (a board begun afresh).
    // They count as seen from now on, before the live records of the current connection.
    QList<Reply> takeUnseen(const QList<Reply>& history);

private:
    void keepTheNewest();

    QList<Reply> m_records;     // oldest first, at most as many as the board holds
    qsizetype m_liveStart = 0;  // where the current connection's live records begin
};
