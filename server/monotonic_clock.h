// The clock that the server's intervals are measured by: it never jumps when the date is set.
#pragma once

constexpr long long MICROSECONDS_PER_SECOND = 1000000;

#include <ctime>

// Microseconds since an arbitrary start. Async-signal-safe.
long long monotonic_microseconds();

// An interval in microseconds as the waits (pselect) take it.
struct timespec interval_from_microseconds(long long microseconds);
