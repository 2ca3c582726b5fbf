#include "flood_limit.h"

#include <cctype>
#include <cerrno>
#include <cstdlib>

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

// A whole number from 1 to FLOOD_LIMIT_LARGEST, in decimal, at text; *end is put behind it.
bool read_count(const char *text, const char **end, int *count)
{
    if (!std::isdigit(static_cast<unsigned char>(*text)))
        return false;  // strtol would skip blanks and take a sign
    char *behind = nullptr;
    errno = 0;
    long value = std::strtol(text, &behind, 10);
    if (errno != 0 || value < 1 || value > FLOOD_LIMIT_LARGEST)
        return false;
    *count = static_cast<int>(value);
    *end = behind;
    return true;
}

}  // namespace

bool read_flood_limit(const char *text, FloodLimit *limit)
{
    const char *end = nullptr;
    FloodLimit read = {0, 0};
    if (!read_count(text, &end, &read.burst) || *end != '/')
        return false;
    if (!read_count(end + 1, &end, &read.rate) || *end != '\0')
        return false;
    *limit = read;
    return true;
}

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
