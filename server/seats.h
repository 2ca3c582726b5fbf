// The seats: one per connection process, MAX_CONNECTIONS of them, in memory that the listener maps
// shared and anonymous before any fork, so that every connection process writes into the same
// table the listener reads.
//
// Who writes what, so that no two processes ever write one field:
// - the listener takes a seat before the fork (the peer's address, the stage the connection
//   starts in), writes the process id after it, and frees the seat when it reaps that process:
//   a process killed without a word leaves no seat taken;
// - the connection process writes only its own seat: its stage while it runs, and its roster
//   entry (its logged-in user's name and colour, and when it logged in) while the stage is not
//   LOGGED_IN.
// The stage is written by one process and read by another: an atomic, lock-free and so usable
// across processes and in signal handlers. The roster entry is read by other connection
// processes: it is written before the stage that announces it, and read after it (read_roster).
#pragma once

#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/types.h>

#include "protocol.h"

enum class SeatStage : int {
    FREE,
    SHAKING_HANDS,  // a TLS connection whose handshake has not finished
    SERVING,
    LOGGED_IN,      // served, and its user is on the roster
};

// A peer's address as the listener compares them, whole; IPv4 as IPv4-mapped IPv6, so that a
// client counts as the same whether it came over IPv4 or as a mapped address.
struct PeerAddress {
    struct in6_addr bytes;
};

PeerAddress peer_address(const struct sockaddr_storage &peer);

// In the listener at start, before any fork; a failure ends the program.
void open_seat_table();

// In the listener. Counts change only when the listener takes a seat or reaps its process; a
// seat freed by reaping during a count may still be counted.
int seats_held_by(const PeerAddress &address);
int seats_in(SeatStage stage);

// In the listener, with reaping held back, and only while a seat is free (connection_count below
// MAX_CONNECTIONS): takes one for a new connection from address and returns its number.
int take_seat(const PeerAddress &address, SeatStage first_stage);
void seat_process(int seat, pid_t pid);  // after the fork
void free_seat(int seat);                // when the fork failed

// In the listener's reap_handler: frees the seat of pid. Returns whether pid had one.
// Async-signal-safe.
bool free_seat_of(pid_t pid);

// In a connection process right after the fork: the seat it was given.
void sit_in(int seat);
// In a connection process: its handshake has finished, and it counts among those served.
void mark_served();

// The roster: who is logged in, as their connections enter and leave it. A seat that the listener
// frees takes its entry with it, so a process killed while logged in leaves no one behind.
struct RosterMember {
    int red;
    int green;
    int blue;
    char name[HANDLE_NAME_WIDTH + 1];
};

// In a connection process whose user has just logged in, before its login notice is posted (so
// that whoever reads the notice finds the user listed): lists it with its name and colour.
void enter_roster(const RosterMember &member);
// In a connection process whose user logs out, times out or leaves, before the notice is posted.
void leave_roster();

// In a connection process: the users logged in now, in order of login. Returns how many.
int read_roster(RosterMember members[MAX_CONNECTIONS]);
