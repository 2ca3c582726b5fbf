#include "seats.h"

#include <atomic>
#include <cstring>
#include <new>
#include <sys/mman.h>

#include "listener.h"
#include "monotonic_clock.h"
#include "protocol.h"

namespace {

struct Seat {
    std::atomic<SeatStage> stage;
    pid_t pid;  // 0 from the taking of the seat until the fork has returned
    PeerAddress address;
    // The roster entry. login_time orders the roster, and tells a reader that the entry has been
    // made again while it read: each entry in a seat gets a later time than the one before.
    std::atomic<long long> login_time;
    RosterMember member;
};
static_assert(std::atomic<SeatStage>::is_always_lock_free,
              "the stage is shared between processes and written in a signal handler");
static_assert(std::atomic<long long>::is_always_lock_free, "shared between processes");

// A seat whose entry is made again and again while it is read is left out after these.
constexpr int ROSTER_READ_ATTEMPTS = 3;

Seat *seats = nullptr;
int own_seat = -1;  // connection process only

bool same_address(const PeerAddress &a, const PeerAddress &b)
{
    return std::memcmp(&a.bytes, &b.bytes, sizeof a.bytes) == 0;
}

struct Listed {
    long long login_time;
    int seat;
};

bool logged_in_earlier(const Listed &a, const Listed &b)
{
    return a.login_time < b.login_time || (a.login_time == b.login_time && a.seat < b.seat);
}

// A copy of seat's entry as it stood while the seat was LOGGED_IN throughout the copy (the way a
// sequence lock is read), or false when it is not logged in.
bool read_entry(const Seat &seat, RosterMember *member, long long *login_time)
{
    for (int attempt = 0; attempt < ROSTER_READ_ATTEMPTS; ++attempt) {
        if (seat.stage.load(std::memory_order_acquire) != SeatStage::LOGGED_IN)
            return false;
        long long before = seat.login_time.load(std::memory_order_acquire);
        std::memcpy(member, &seat.member, sizeof *member);
        std::atomic_thread_fence(std::memory_order_acquire);
        if (seat.stage.load(std::memory_order_relaxed) == SeatStage::LOGGED_IN &&
            seat.login_time.load(std::memory_order_relaxed) == before) {
            member->name[HANDLE_NAME_WIDTH] = '\0';
            *login_time = before;
            return true;
        }
    }
    return false;
}

}  // namespace

PeerAddress peer_address(const struct sockaddr_storage &peer)
{
    PeerAddress address = {};
    if (peer.ss_family == AF_INET6) {
        address.bytes = reinterpret_cast<const struct sockaddr_in6 &>(peer).sin6_addr;
        return address;
    }
    address.bytes.s6_addr[10] = 0xff;
    address.bytes.s6_addr[11] = 0xff;
    const auto &ipv4 = reinterpret_cast<const struct sockaddr_in &>(peer);
    std::memcpy(&address.bytes.s6_addr[12], &ipv4.sin_addr, sizeof ipv4.sin_addr);
    return address;
}

void open_seat_table()
{
    void *mapping = mmap(nullptr, MAX_CONNECTIONS * sizeof(Seat), PROT_READ | PROT_WRITE,
                         MAP_SHARED | MAP_ANONYMOUS, -1, 0);
    if (mapping == MAP_FAILED)
        exit_server(-1, "mmap");
    seats = static_cast<Seat *>(mapping);
    for (int i = 0; i < MAX_CONNECTIONS; ++i)
        new (&seats[i]) Seat{{SeatStage::FREE}, 0, {}, {0}, {}};
}

int seats_held_by(const PeerAddress &address)
{
    int held = 0;
    for (int i = 0; i < MAX_CONNECTIONS; ++i)
        if (seats[i].stage != SeatStage::FREE && same_address(seats[i].address, address))
            ++held;
    return held;
}

int seats_in(SeatStage stage)
{
    int found = 0;
    for (int i = 0; i < MAX_CONNECTIONS; ++i)
        if (seats[i].stage == stage)
            ++found;
    return found;
}

int take_seat(const PeerAddress &address, SeatStage first_stage)
{
    for (int i = 0; i < MAX_CONNECTIONS; ++i) {
        if (seats[i].stage == SeatStage::FREE) {
            seats[i].pid = 0;
            seats[i].address = address;
            seats[i].stage = first_stage;
            return i;
        }
    }
    return -1;  // not while connection_count is below MAX_CONNECTIONS
}

void seat_process(int seat, pid_t pid)
{
    seats[seat].pid = pid;
}

void free_seat(int seat)
{
    seats[seat].pid = 0;
    seats[seat].stage = SeatStage::FREE;
}

bool free_seat_of(pid_t pid)
{
    for (int i = 0; i < MAX_CONNECTIONS; ++i) {
        if (seats[i].pid == pid && seats[i].stage != SeatStage::FREE) {
            free_seat(i);
            return true;
        }
    }
    return false;
}

void sit_in(int seat)
{
    own_seat = seat;
}

void mark_served()
{
    seats[own_seat].stage = SeatStage::SERVING;
}

// The fence keeps the entry's writes behind the stage that took the seat off the roster (at the
// last leave_roster), for a reader that copies meanwhile.
void enter_roster(const RosterMember &member)
{
    Seat &seat = seats[own_seat];
    std::atomic_thread_fence(std::memory_order_release);
    std::memcpy(&seat.member, &member, sizeof member);
    long long now = monotonic_microseconds();
    long long previous = seat.login_time.load(std::memory_order_relaxed);
    seat.login_time.store(now > previous ? now : previous + 1, std::memory_order_release);
    seat.stage.store(SeatStage::LOGGED_IN, std::memory_order_release);
}

void leave_roster()
{
    Seat &seat = seats[own_seat];
    if (seat.stage.load(std::memory_order_relaxed) == SeatStage::LOGGED_IN)
        seat.stage.store(SeatStage::SERVING, std::memory_order_release);
}

int read_roster(RosterMember members[MAX_CONNECTIONS])
{
    Listed listed[MAX_CONNECTIONS];
    RosterMember found[MAX_CONNECTIONS];
    int count = 0;
    for (int i = 0; i < MAX_CONNECTIONS; ++i) {
        long long login_time;
        if (!read_entry(seats[i], &found[i], &login_time))
            continue;
        // Insertion in order of login: twenty at most.
        int place = count++;
        Listed entry = {login_time, i};
        while (place > 0 && logged_in_earlier(entry, listed[place - 1])) {
            listed[place] = listed[place - 1];
            --place;
        }
        listed[place] = entry;
    }
    for (int i = 0; i < count; ++i)
        members[i] = found[listed[i].seat];
    return count;
}
