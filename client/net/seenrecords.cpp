#include "seenrecords.h"

#include "protocol.h"

#include <algorithm>

namespace {

bool sameRecord(const Reply& one, const Reply& other)
{
    return one.name == other.name && one.text == other.text && one.colour == other.colour;
}

}  // namespace

void SeenRecords::clear()
{
    m_records.clear();
    m_liveStart = 0;
}

void SeenRecords::startConnection()
{
    m_liveStart = m_records.size();
}

void SeenRecords::addLive(const Reply& record)
{
    m_records.append(record);
    keepTheNewest();
}

// Both are runs of the board that end where each was taken: the seen records at the last one
// shown, the history at the new login. The history's first p records end with the last one seen
// when the min(p, seen) records before that end are the same in both. The join that matches the
// most records is taken, so that a line said twice in a row is not taken for the last one seen;
// among equals (all that was seen matches in more than one place), the one with the fewest lines
// before what was seen: a first connection's history was all the board held, so the board has
// nothing older than it, and the user's own notices, the same bytes at every login, come again.
QList<Reply> SeenRecords::takeUnseen(const QList<Reply>& history)
{
    const QList<Reply> before = m_records.mid(0, m_liveStart);
    qsizetype joined = 0;
    qsizetype longestMatch = 0;
    for (qsizetype p = 1; p <= history.size(); ++p) {
        const qsizetype overlap = std::min(p, before.size());
        bool same = overlap > longestMatch;
        for (qsizetype i = 1; same && i <= overlap; ++i)
            same = sameRecord(history.at(p - i), before.at(before.size() - i));
        if (same) {
            joined = p;
            longestMatch = overlap;
        }
    }
    const QList<Reply> unseen = history.mid(joined);
    for (qsizetype i = 0; i < unseen.size(); ++i)
        m_records.insert(m_liveStart + i, unseen.at(i));
    m_liveStart += unseen.size();
    keepTheNewest();
    return unseen;
}

void SeenRecords::keepTheNewest()
{
    const qsizetype surplus = m_records.size() - BOARD_SLOTS;
    if (surplus <= 0)
        return;
    m_records.remove(0, surplus);
    m_liveStart = std::max<qsizetype>(0, m_liveStart - surplus);
}
