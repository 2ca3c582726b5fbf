// The posts of a connection that wait for their turn, sent in order and at a pace that no reader
// outruns: a client on the server's 5-second tick is given the newest 20 records at each tick,
// so a longer burst from one sender would pass some of them by. At most POSTS_PER_WINDOW posts
// go in any WINDOW_MILLISECONDS; a text of a few lines goes at once.
#pragma once

#include "protocol.h"

#include <QElapsedTimer>
#include <QObject>
#include <QStringList>
#include <QTimer>

#include <deque>

class PostQueue : public QObject {
    Q_OBJECT

public:
    // Well under the 20 records of a delivery, so that others' posts in the same tick fit too.
    static constexpr int POSTS_PER_WINDOW = 8;
    // The tests that must see a post wait for its turn use the library built with
    // BRISKO_TEST_TIMING (brisko_net_test_timing).
#ifdef BRISKO_TEST_TIMING
    static constexpr int WINDOW_MILLISECONDS = 1000;
#else
    static constexpr int WINDOW_MILLISECONDS = TICK_SECONDS * 1000;
#endif

    explicit PostQueue(QObject* parent = nullptr);

    // Puts posts behind those that wait; while running, those whose turn has come go at once.
    void append(const QStringList& posts);
    // Stopped, nothing goes; the posts wait until it runs again.
    void setRunning(bool running);
    // Drops every post that waits.
    void clear();

signals:
    // The post's turn has come: send it now.
    void due(const QString& post);

private:
    void sendWhatIsDue();

    QStringList m_posts;
    std::deque<qint64> m_sentAt;  // when the latest posts went, by m_clock; POSTS_PER_WINDOW at most
    QElapsedTimer m_clock;
    QTimer m_turnTimer;
    bool m_running = false;
};
