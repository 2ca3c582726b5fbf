// Immediate delivery (-i): how a post reaches every logged-in connection at once. One eventfd,
// made by the listener before any fork, is written once by the poster after each post; every
// connection process whose client is logged in waits on it, edge-triggered, in an epoll set of its
// own beside its client's socket, so that each write wakes each of them once (wake-ups that come
// while it is busy make one). The eventfd is never read: it is only an edge. No signal is sent and
// no process relays: the listener takes no part. The newest stamp, kept in memory that every
// process shares, tells a woken connection whether anything is new for it before it takes the
// board's lock.
#pragma once

#include <csignal>
#include <cstdint>

// In the listener at start, before any fork, with -i. A failure of the kernel's interfaces ends
// the program with a line on stderr: -i cannot be served.
void open_wake_ups();

// In a poster, under the board's write lock, so that the stamps noted only ever rise: the stamp
// of the record just stored.
void note_newest_stamp(std::int32_t stamp);

// In a poster, once its own block is written: wakes every connection that takes wake-ups.
void announce_post();

// Whether the board may hold a record newer than mark, as far as this server's posts tell. Only
// for a wake-up: something else may have written chat.dat.
bool news_after(std::int32_t mark);

// In a connection process right after the fork, with -i: its waits, on the client's socket
// (client_fd) and on the wake-ups. A failure (out of descriptors or memory) is told on stderr and
// leaves the connection to its tick: its client gets every line all the same, within a tick.
void open_connection_waits(int client_fd);

// In a connection process at login (true) and logout (false): whether its waits take wake-ups.
// While a delivery is held back for the rate (below), they do not.
void take_wake_ups(bool taken);
bool wake_ups_taken();

// A connection delivers at once for a wake-up while they come no faster than one per 20 ms on
// average, in bursts of up to 10 (cell_rate.h): every line of a conversation is pushed at once.
// Posts at full speed are delivered once per interval, the wake-ups between held back: a process
// woken for each would take the processors from the posters. Returns whether a wake-up that found
// news is held back (false: deliver now, booked against the rate).
bool hold_back_wake_up();
// Whether the delivery held back is due now; it is then booked and no longer held.
bool held_back_delivery_due();
// Microseconds until the delivery held back is due (0: now), or NO_HELD_BACK_DELIVERY: the
// longest that a wait may take.
constexpr long long NO_HELD_BACK_DELIVERY = -1;
long long until_held_back_delivery();

// What a connection's wait comes to besides a readable client (more than 0) and the end of its
// time (0).
constexpr int WAIT_INTERRUPTED = -1;  // a signal came
constexpr int WAIT_FAILED = -2;
constexpr int WAIT_WOKEN = -3;  // a post was announced

// A connection's wait while it takes wake-ups: until client_fd is readable (-1: the wake-ups
// alone), a wake-up comes, microseconds have passed (negative: no limit), or a signal that
// waiting_mask lets in comes.
int wait_for_wake_up(int client_fd, long long microseconds, const sigset_t &waiting_mask);
