// Immediate delivery (-i): how a post reaches every connection process at once. The poster asks
// the listener, the only process that knows them all (SIGUSR2); the listener passes the wake-up
// on to each; a connection process whose client is logged in delivers what is new.
#pragma once

// In a poster, after the post: asks the listener to wake every connection process.
void announce_post();

// In the listener's wake_request_handler: notes the request. Async-signal-safe.
void request_wake_ups();

// Returned by wake_up_delay when no wake-up is requested.
constexpr long long NO_WAKE_UP = -1;

// In the accept loop: microseconds until a requested wake-up may be passed on, 0 when it may go
// now, or NO_WAKE_UP.
long long wake_up_delay();

// In the accept loop: passes the requested wake-up on to every connection process and books it
// against the rate.
void wake_connections();
