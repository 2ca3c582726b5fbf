#include "flood_limit.h"

#include "cell_rate.h"
#include "monotonic_clock.h"

FloodLimit flood_limit = {0, 0};

namespace {

// A line is due as the rate lets it, a burst of them at once.
CellRate line_rate;

long long line_interval()
{
    return MICROSECONDS_PER_SECOND / flood_limit.rate;
}

}  // namespace

long long flood_delay()
{
    if (flood_limit.burst == 0)
        return 0;
    long long delay =
        line_rate.next_due(line_interval(), flood_limit.burst) - monotonic_microseconds();
    return delay > 0 ? delay : 0;
}

void count_line()
{
    if (flood_limit.burst == 0)
        return;
    line_rate.book(monotonic_microseconds(), line_interval());
}
