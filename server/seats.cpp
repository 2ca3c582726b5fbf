#include "seats.h"

#include <atomic>
#include <csignal>
#include <cstring>
#include <new>
#include <sys/mman.h>

#include "listener.h"
#include "protocol.h"

namespace {

struct Seat {
    std::atomic<SeatStage> stage;
    pid_t pid;  // 0 from the taking of the seat until the fork has returned
    PeerAddress address;
    std::atomic<bool> logged_in;  // false when the seat is taken
};
static_assert(std::atomic<SeatStage>::is_always_lock_free,
              "the stage is shared between processes and written in a signal handler");
static_assert(std::atomic<bool>::is_always_lock_free, "the flag is shared between processes");

Seat *seats = nullptr;
int own_seat = -1;  // connection process only

bool same_address(const PeerAddress &a, const PeerAddress &b)
{
    return std::memcmp(&a.bytes, &b.bytes, sizeof a.bytes) == 0;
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
        new (&seats[i]) Seat{{SeatStage::FREE}, 0, {}, {false}};
}

int seats_held_by(const PeerAddress &address)
{
    int held = 0;
    for (int i = 0; i < MAX_CONNECTIONS; ++i)
        if (seats[i].stage != SeatStage::FREE && same_address(seats[i].address, address))
            ++held;
    return held;
}

int seats_shaking_hands()
{
    int shaking = 0;
    for (int i = 0; i < MAX_CONNECTIONS; ++i)
        if (seats[i].stage == SeatStage::SHAKING_HANDS)
            ++shaking;
    return shaking;
}

int seats_logged_in()
{
    int logged_in = 0;
    for (int i = 0; i < MAX_CONNECTIONS; ++i)
        if (seats[i].stage != SeatStage::FREE && seats[i].logged_in)
            ++logged_in;
    return logged_in;
}

int take_seat(const PeerAddress &address, SeatStage first_stage)
{
    for (int i = 0; i < MAX_CONNECTIONS; ++i) {
        if (seats[i].stage == SeatStage::FREE) {
            seats[i].pid = 0;
            seats[i].address = address;
            seats[i].logged_in = false;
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

void signal_seated_processes(int signal_number)
{
    for (int i = 0; i < MAX_CONNECTIONS; ++i)
        if (seats[i].pid != 0)
            kill(seats[i].pid, signal_number);
}

void sit_in(int seat)
{
    own_seat = seat;
}

void mark_served()
{
    seats[own_seat].stage = SeatStage::SERVING;
}

void mark_logged_in(bool logged_in)
{
    if (own_seat >= 0)
        seats[own_seat].logged_in = logged_in;
}
