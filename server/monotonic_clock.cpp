/*
 * Turns the monotonic clock into a single microsecond count and splits such counts into seconds
 * and nanoseconds.
 */
#include "monotonic_clock.h"

long long monotonic_microseconds()
{
    struct timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    return now.tv_sec * MICROSECONDS_PER_SECOND + now.tv_nsec / 1000;
}

struct timespec interval_from_microseconds(long long microseconds)
{
    // For example, 1500000 gives 1 second and 500000000 nanoseconds.
    return {static_cast<time_t>(microseconds / MICROSECONDS_PER_SECOND),
            static_cast<long>(microseconds % MICROSECONDS_PER_SECOND * 1000)};
}
