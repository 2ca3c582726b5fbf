#include "wake_ups.h"

#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <initializer_list>
#include <new>
#include <sys/epoll.h>
#include <sys/eventfd.h>
#include <sys/mman.h>
#include <unistd.h>

#include "cell_rate.h"
#include "flood_limit.h"
#include "listener.h"
#include "monotonic_clock.h"

namespace {

static_assert(std::atomic<std::int32_t>::is_always_lock_free, "shared between processes");

// Made by the listener with -i; every connection process inherits both.
int wake_up_fd = -1;
std::atomic<std::int32_t> *newest_stamp = nullptr;

// Edge-triggered: the eventfd is never read, so that one write reaches every set that holds it.
constexpr std::uint32_t WAKE_UP_EVENTS = EPOLLIN | EPOLLET;

// A connection's epoll sets: its client's socket with the wake-ups, and (with --flood-limit) the
// wake-ups alone, for the flood limit's wait, which must not return for the client's next line.
// A wake-up taken in one of them is left in the other, where it costs one look at news_after.
int client_waits = -1;
int wake_up_waits = -1;
bool taken = false;

constexpr long long WAKE_UP_INTERVAL_MICROSECONDS = 20000;
constexpr int WAKE_UP_BURST = 10;
// The rate of the deliveries for wake-ups, and when the one held back is due.
CellRate delivery_rate;
long long held_back_until = NO_HELD_BACK_DELIVERY;

long long next_delivery_allowed()
{
    return delivery_rate.next_due(WAKE_UP_INTERVAL_MICROSECONDS, WAKE_UP_BURST);
}

void book_delivery(long long now)
{
    delivery_rate.book(now, WAKE_UP_INTERVAL_MICROSECONDS);
}

[[noreturn]] void refuse_immediate_delivery(const char *step)
{
    std::fprintf(stderr, "chatd: -i cannot be served: %s: %s\n", step, std::strerror(errno));
    exit_server(-1, nullptr);
}

bool change_watch(int set, int operation, int fd, std::uint32_t events)
{
    struct epoll_event event = {};
    event.events = events;
    event.data.fd = fd;
    return epoll_ctl(set, operation, fd, &event) == 0;
}

void close_connection_waits()
{
    for (int *set : {&client_waits, &wake_up_waits}) {
        if (*set != -1)
            close(*set);
        *set = -1;
    }
}

}  // namespace

// A kernel or a sandbox that does not allow what every connection will do is found here, at
// start, rather than in each connection.
void open_wake_ups()
{
    void *mapping = mmap(nullptr, sizeof *newest_stamp, PROT_READ | PROT_WRITE,
                         MAP_SHARED | MAP_ANONYMOUS, -1, 0);
    if (mapping == MAP_FAILED)
        refuse_immediate_delivery("mmap");
    newest_stamp = new (mapping) std::atomic<std::int32_t>(0);

    wake_up_fd = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (wake_up_fd == -1)
        refuse_immediate_delivery("eventfd");
    int probe = epoll_create1(EPOLL_CLOEXEC);
    if (probe == -1)
        refuse_immediate_delivery("epoll_create1");
    if (!change_watch(probe, EPOLL_CTL_ADD, wake_up_fd, WAKE_UP_EVENTS))
        refuse_immediate_delivery("epoll_ctl");
    close(probe);
}

void note_newest_stamp(std::int32_t stamp)
{
    if (newest_stamp != nullptr)
        newest_stamp->store(stamp, std::memory_order_release);
}

// Non-blocking: the count would have to reach 2^64 - 1 for the write to fail.
void announce_post()
{
    if (wake_up_fd == -1)
        return;
    std::uint64_t one = 1;
    if (write(wake_up_fd, &one, sizeof one) == -1)
        return;
}

bool news_after(std::int32_t mark)
{
    return newest_stamp == nullptr || newest_stamp->load(std::memory_order_acquire) != mark;
}

void open_connection_waits(int client_fd)
{
    const char *failed = nullptr;
    client_waits = epoll_create1(EPOLL_CLOEXEC);
    if (client_waits == -1)
        failed = "epoll_create1";
    else if (!change_watch(client_waits, EPOLL_CTL_ADD, client_fd, EPOLLIN))
        failed = "epoll_ctl";
    else if (flood_limit.burst > 0 && (wake_up_waits = epoll_create1(EPOLL_CLOEXEC)) == -1)
        failed = "epoll_create1";
    if (failed != nullptr) {
        perror(failed);
        close_connection_waits();
    }
}

// A set that cannot take the eventfd (out of memory, or of the user's epoll watches) leaves the
// connection to its tick, as when its sets could not be made.
void take_wake_ups(bool take)
{
    if (client_waits == -1 || take == taken)
        return;
    int operation = take ? EPOLL_CTL_ADD : EPOLL_CTL_DEL;
    for (int set : {client_waits, wake_up_waits}) {
        if (set != -1 && !change_watch(set, operation, wake_up_fd, WAKE_UP_EVENTS)) {
            perror("epoll_ctl");
            close_connection_waits();
            taken = false;
            return;
        }
    }
    taken = take;
}

bool wake_ups_taken()
{
    return taken && held_back_until == NO_HELD_BACK_DELIVERY;
}

// While one is held back, the waits leave the eventfd alone: further posts then wake nobody
// (edge-triggered, their edge waits in the set), and the delivery that is due carries them too.
bool hold_back_wake_up()
{
    long long now = monotonic_microseconds();
    long long allowed = next_delivery_allowed();
    if (now >= allowed) {
        book_delivery(now);
        return false;
    }
    held_back_until = allowed;
    return true;
}

bool held_back_delivery_due()
{
    if (held_back_until == NO_HELD_BACK_DELIVERY)
        return false;
    long long now = monotonic_microseconds();
    if (now < held_back_until)
        return false;
    held_back_until = NO_HELD_BACK_DELIVERY;
    book_delivery(now);
    return true;
}

long long until_held_back_delivery()
{
    if (held_back_until == NO_HELD_BACK_DELIVERY)
        return NO_HELD_BACK_DELIVERY;
    long long left = held_back_until - monotonic_microseconds();
    return left > 0 ? left : 0;
}

// Rounded up to whole milliseconds, so that a wait never ends before its time.
int wait_for_wake_up(int client_fd, long long microseconds, const sigset_t &waiting_mask)
{
    int set = client_fd >= 0 ? client_waits : wake_up_waits;
    long long milliseconds = microseconds < 0 ? -1 : (microseconds + 999) / 1000;
    struct epoll_event events[2];
    int ready = epoll_pwait(set, events, 2, milliseconds > INT_MAX ? INT_MAX : int(milliseconds),
                            &waiting_mask);
    if (ready == -1)
        return errno == EINTR ? WAIT_INTERRUPTED : WAIT_FAILED;
    for (int i = 0; i < ready; ++i)
        if (events[i].data.fd == wake_up_fd)
            return WAIT_WOKEN;
    return ready;
}
