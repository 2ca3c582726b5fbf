#include "wake_ups.h"

#include <csignal>
#include <unistd.h>

#include "monotonic_clock.h"
#include "protocol.h"
#include "server_state.h"
#include "signals.h"

namespace {

// Wake-ups are passed on at once while they come no faster than one per interval on average,
// with bursts of up to WAKE_UP_BURST: every line of a conversation is pushed at once. Posts at
// full speed share one wake-up per interval, so that they do not each cost twenty deliveries.
constexpr long long WAKE_UP_INTERVAL_MICROSECONDS = 20000;
constexpr int WAKE_UP_BURST = 10;

// Listener only. A pid taken off the list has been reaped and may belong to another process by
// now: the main flow reads the list with reaping held back.
pid_t connection_pids[MAX_CONNECTIONS];
volatile sig_atomic_t wake_up_requested = 0;  // set inside the accept loop's waits only
// When the next wake-up would be due if they came one per interval (a generic cell rate rule).
long long wake_up_schedule = 0;

}  // namespace

void list_connection(pid_t pid)
{
    for (pid_t &slot : connection_pids) {
        if (slot == 0) {
            slot = pid;
            return;
        }
    }
}

void unlist_connection(pid_t pid)
{
    for (pid_t &slot : connection_pids) {
        if (slot == pid) {
            slot = 0;
            return;
        }
    }
}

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

// Reaping is held back while the list is read: a pid taken off it may belong to another process.
void wake_connections()
{
    long long now = monotonic_microseconds();
    wake_up_requested = 0;
    hold_back_reaping();
    for (pid_t pid : connection_pids)
        if (pid != 0)
            kill(pid, SIGUSR2);
    let_reaping_in();
    wake_up_schedule = (wake_up_schedule > now ? wake_up_schedule : now) +
                       WAKE_UP_INTERVAL_MICROSECONDS;
}
