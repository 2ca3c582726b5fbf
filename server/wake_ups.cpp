#include "wake_ups.h"

#include <csignal>
#include <unistd.h>

#include "monotonic_clock.h"
#include "seats.h"
#include "server_state.h"
#include "signals.h"

namespace {

// Wake-ups are passed on at once while they come no faster than one per interval on average,
// with bursts of up to WAKE_UP_BURST: every line of a conversation is pushed at once. Posts at
// full speed share one wake-up per interval, so that they do not each cost twenty deliveries.
constexpr long long WAKE_UP_INTERVAL_MICROSECONDS = 20000;
constexpr int WAKE_UP_BURST = 10;

volatile sig_atomic_t wake_up_requested = 0;  // set inside the accept loop's waits only
// When the next wake-up would be due if they came one per interval (a generic cell rate rule).
long long wake_up_schedule = 0;

}  // namespace

// Not when the listener has gone: its process id may belong to another process by now.
void announce_post()
{
    if (immediate_delivery && listener_pid > 0 && getppid() == listener_pid)
        kill(listener_pid, SIGUSR2);
}

void request_wake_ups()
{
    wake_up_requested = 1;
}

long long wake_up_delay()
{
    if (!wake_up_requested)
        return NO_WAKE_UP;
    long long allowed_from = wake_up_schedule - (WAKE_UP_BURST - 1) * WAKE_UP_INTERVAL_MICROSECONDS;
    long long delay = allowed_from - monotonic_microseconds();
    return delay > 0 ? delay : 0;
}

// Reaping is held back while the seats are read: the pid of a freed seat may belong to another
// process by now.
void wake_connections()
{
    long long now = monotonic_microseconds();
    wake_up_requested = 0;
    hold_back_reaping();
    signal_seated_processes(SIGUSR2);
    let_reaping_in();
    wake_up_schedule = (wake_up_schedule > now ? wake_up_schedule : now) +
                       WAKE_UP_INTERVAL_MICROSECONDS;
}
