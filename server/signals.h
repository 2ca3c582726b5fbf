// The signals of chatd: their handlers, and which process holds which of them blocked.
//
// Every process starts from an empty mask, whatever its launcher left blocked: an inherited mask
// would silence the tick, the reaping and the stop signals. From there each process holds back
// (blocks) only what this table lists, and only through the functions it names:
//
// | Process    | Held back        | When                       | Why                             |
// |------------|------------------|----------------------------|---------------------------------|
// | listener   | SIGINT, SIGTERM, | always, except inside the  | a stop can neither fall between |
// |            | SIGQUIT, SIGHUP, | accept loop's waits, which | the loop's test and its wait,   |
// |            | SIGUSR1, SIGCHLD | let them in atomically     | nor leave a closed socket in    |
// |            |                  | (hold_back_listener_       | the wait's set; a reload is     |
// |            |                  | signals: their mask)       | carried out at the top of the   |
// |            |                  |                            | loop, where the service status  |
// |            |                  |                            | is also made afresh: no login,  |
// |            |                  |                            | logout or end of a connection   |
// |            |                  |                            | can come between that and the   |
// |            |                  |                            | wait                            |
// | listener   | SIGCHLD          | also from taking a seat or | a process reaped before it is   |
// |            |                  | forking a TLS refusal      | seated would keep its seat; the |
// |            |                  | until the new process is   | handler counts the refusals     |
// |            |                  | seated or counted (hold_   | down, which the main flow       |
// |            |                  | back_reaping, let_reaping_ | counts up                       |
// |            |                  | in)                        |                                 |
// | connection | SIGALRM (the     | always, except inside its  | the handler only marks the tick |
// |            | tick)            | waits (for the client, and | due, and the main flow delivers |
// |            |                  | for the flood limit): at   | at the top of its wait: so no   |
// |            |                  | their top (one that came   | handler ever runs while the     |
// |            |                  | since) and while they      | main flow is inside OpenSSL     |
// |            |                  | sleep (enter_connection_   | (not async-signal-safe), a post |
// |            |                  | mask, connection_waiting_  | (record locks belong to the     |
// |            |                  | mask, take_pending_tick)   | process) or a reply (a block    |
// |            |                  |                            | never splits other output)      |
//
// Wake-ups (-i, wake_ups.h) are no signal. A poster writes one eventfd once, after its own block;
// a connection whose client is logged in holds it in its epoll set and sees it only inside the
// same waits, so a wake-up, like the tick, is delivered by the main flow at the top of a wait,
// never inside OpenSSL, a post or a reply. A wake-up interrupts nothing: the idle time runs by
// the clock, and the listener's end is looked for after a signal (the tick, at the latest). A
// connection not logged in does not hold the eventfd in its set and is not woken. Nothing is sent
// to a connection process by its id, so no process id of a seat is used after its process ended.
//
// Never held back: SIGPIPE (ignored, so that a write to a broken connection fails instead of
// ending a process), and in a connection process the stop signals, SIGHUP and SIGUSR1 (there they
// only interrupt a wait: their handlers touch nothing that a connection uses). SIGUSR2 is not
// used.
//
// Every process stays in the launcher's process group: a stop typed at a terminal (Ctrl+C) reaches
// each of them; the listener stops, and each connection tells its logged-in client at its next
// tick.
#pragma once

#include <csignal>

// In the listener at start, before any fork: sets the handlers (a failure ends the program), then
// an empty mask. Connection processes inherit both.
void install_signal_handlers();

// In a connection process right after the fork (and in a process that tells a refused TLS client
// why): the tick held back.
void enter_connection_mask();

void stop_handler(int signal_number);            // SIGINT, SIGTERM, SIGQUIT
void reload_handler(int signal_number);          // SIGHUP: read the TLS files again
void tick_handler(int signal_number);            // SIGALRM: a tick is due
void reap_handler(int signal_number);            // SIGCHLD: reap ended connection processes
void interrupt_only_handler(int signal_number);  // SIGUSR1 from a connection process: it ends,
                                                 // or its client logged in or out

// The listener's rows of the table. hold_back_listener_signals returns the mask its waits let
// everything in with. let_reaping_in lets SIGCHLD in only if hold_back_reaping found it let in.
sigset_t hold_back_listener_signals();
void hold_back_reaping();
void let_reaping_in();

// The connection's row: the mask of its waits, and the tick that came while it was held back let
// in at a wait's top. (A wait that finds the client's bytes at once lets no signal in: without
// this, a client that keeps sending would starve its ticks.)
sigset_t connection_waiting_mask();
void take_pending_tick(const sigset_t &waiting_mask);
