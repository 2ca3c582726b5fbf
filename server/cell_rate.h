// A generic cell rate rule: events paced to one per interval on average, a burst of them at once.
// The flood limit paces a client's lines with it, the wake-ups their deliveries.
#pragma once

struct CellRate {
    // When the next event would be due if they came one per interval.
    long long schedule = 0;

    // When the next event is due: once the schedule is at most a burst of intervals ahead of the
    // clock.
    long long next_due(long long interval, int burst) const
    {
        return schedule - (burst - 1) * interval;
    }

    // An event at now counts against the rate.
    void book(long long now, long long interval)
    {
        schedule = (schedule > now ? schedule : now) + interval;
    }
};
