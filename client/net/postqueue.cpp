/*
 * Paces posts with a sliding window of send times: once it is full, a single-shot timer waits
 * until the oldest send leaves it, then sending resumes.
 */
#include "postqueue.h"

PostQueue::PostQueue(QObject* parent) : QObject(parent)
{
    m_clock.start();
    m_turnTimer.setSingleShot(true);
    connect(&m_turnTimer, &QTimer::timeout, this, &PostQueue::sendWhatIsDue);
}

void PostQueue::append(const QStringList& posts)
{
    m_posts += posts;
    sendWhatIsDue();
}

void PostQueue::setRunning(bool running)
{
    m_running = running;
    if (running)
        sendWhatIsDue();
    else
        m_turnTimer.stop();
}

void PostQueue::clear()
{
    // m_sentAt stays, so posts appended later still count those already sent.
    m_posts.clear();
    m_turnTimer.stop();
}

void PostQueue::sendWhatIsDue()
{
    while (m_running && !m_posts.isEmpty()) {
        const qint64 now = m_clock.elapsed();
        // With a window of 1000 ms filled at 0, a post at 300 waits 700.
        if (m_sentAt.size() == POSTS_PER_WINDOW) {
            const qint64 turn = m_sentAt.front() + WINDOW_MILLISECONDS;
            if (turn > now) {
                m_turnTimer.start(int(turn - now));
                return;
            }
            m_sentAt.pop_front();
        }
        m_sentAt.push_back(now);
        // A receiver may stop or clear the queue (its connection ends while it sends).
        emit due(m_posts.takeFirst());
    }
}
