// Immediate delivery (-i): how a post reaches every connection process at once. The poster asks
// the listener, the only process that knows them all (SIGUSR2); the listener passes the wake-up
// on to each; a connection process whose client is logged in delivers what is new.
#pragma once

#include <csignal>
#include <ctime>
#include <sys/types.h>

// The listener's list of its connection processes: added after the fork with reaping held back,
// taken off by reap_handler.
void list_connection(pid_t pid);
void unlist_connection(pid_t pid);

// In a poster, after the post: asks the listener to wake every connection process.
void announce_post();

// In the listener's wake_handler: notes the request. Async-signal-safe.
void request_wake_ups();

// In the accept loop, with reaping as the set that holds SIGCHLD: passes a requested wake-up on,
// now or as soon as the rate allows. Returns how long the loop may wait (filled into *wait), or
// null for no limit.
struct timespec *pass_on_wake_ups(const sigset_t *reaping, struct timespec *wait);

// A connection process lets wake-ups in while its client is logged in and holds them back
// otherwise: a connection that is not logged in is not woken.
void let_wake_ups_in();
void hold_wake_ups_back();
