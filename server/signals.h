// The signals of chatd: their handlers, and which process holds which of them blocked.
//
// Every process starts from an empty mask, whatever its launcher left blocked: an inherited mask
// would silence the tick, the reaping and the stop signals. From there each process holds back
// (blocks) only what this table lists, and only through the functions it names:
//
// | Process    | Held back                 | When                                 | Why                                  |
// |------------|---------------------------|--------------------------------------|--------------------------------------|
// | listener   | SIGINT, SIGTERM, SIGQUIT, | always, except inside the accept     | a stop can neither fall between the  |
// |            | SIGUSR2                   | loop's waits, which let them in      | loop's test and its wait nor leave a |
// |            |                           | atomically (hold_back_listener_      | closed socket in the wait's set; a   |
// |            |                           | signals, listener_waiting_mask)      | wake-up request is passed on at the  |
// |            |                           |                                      | top of the loop                      |
// | listener   | SIGCHLD                   | from the fork until the new process  | a process reaped before it is listed |
// |            |                           | is listed; while the listed ones are | would stay listed, and its pid could |
// |            |                           | signalled (hold_back_reaping,        | be signalled after reuse             |
// |            |                           | let_reaping_in)                      |                                      |
// | connection | SIGUSR2                   | while its client is not logged in    | a connection that is not logged in   |
// |            |                           | (enter_connection_mask,              | is not woken                         |
// |            |                           | hold_wake_ups_back, let_wake_ups_in) |                                      |
// | connection | SIGALRM, SIGUSR2          | during a post and an error reply     | record locks belong to the process:  |
// |            | (the deliveries)          | (block_deliveries, restore_signal_   | a delivery inside a post would take  |
// |            |                           | mask); inside either delivery        | over its lock; a delivery block      |
// |            |                           | handler (their sa_mask)              | never splits other output, nor nests |
//
// SIGUSR1 and SIGPIPE are never held back: SIGUSR1 only interrupts the listener's wait, and
// SIGPIPE is ignored, so that a write to a broken connection fails instead of ending a process.
#pragma once

#include <csignal>

// In the listener at start, before any fork: sets the handlers (a failure ends the program), then
// an empty mask. Connection processes inherit both.
void install_signal_handlers();

// In a connection process right after the fork: its own wake-up handler (-i), and SIGUSR2 held
// back until its client logs in.
void enter_connection_mask();

void stop_handler(int signal_number);            // SIGINT, SIGTERM, SIGQUIT
void tick_handler(int signal_number);            // SIGALRM: deliver, then re-arm the tick
void reap_handler(int signal_number);            // SIGCHLD: reap ended connection processes
void interrupt_only_handler(int signal_number);  // SIGUSR1 from an ending connection process
void wake_request_handler(int signal_number);    // SIGUSR2 (-i) in the listener: a post was made
void wake_handler(int signal_number);            // SIGUSR2 (-i) in a connection: deliver now

// The listener's rows of the table. hold_back_listener_signals returns the mask its waits let
// everything in with.
sigset_t hold_back_listener_signals();
void hold_back_reaping();
void let_reaping_in();

// The connection's rows.
void let_wake_ups_in();
void hold_wake_ups_back();
void block_deliveries(sigset_t *saved_mask);
void restore_signal_mask(const sigset_t *saved_mask);
