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
// |            | SIGUSR1, SIGUSR2,| let them in atomically     | nor leave a closed socket in    |
// |            | SIGCHLD          | (hold_back_listener_       | the wait's set; a reload or a   |
// |            |                  | signals: their mask)       | wake-up request is carried out  |
// |            |                  |                            | at the top of the loop, where   |
// |            |                  |                            | the service status is also made |
// |            |                  |                            | afresh: no login, logout or end |
// |            |                  |                            | of a connection can come        |
// |            |                  |                            | between that and the wait       |
// | listener   | SIGCHLD          | also from taking a seat or | a process reaped before it is   |
// |            |                  | forking a TLS refusal      | seated would keep its seat, and |
// |            |                  | until the new process is   | its pid could be signalled      |
// |            |                  | seated or counted; while   | after reuse; the handler counts |
// |            |                  | the seated ones are        | the refusals down, which the    |
// |            |                  | signalled (hold_back_      | main flow counts up             |
// |            |                  | reaping, let_reaping_in)   |                                 |
// | connection | SIGALRM, SIGUSR2 | always, except inside its  | the handlers only mark a        |
// |            | (the deliveries) | waits (for the client, and | delivery due, and the main flow |
// |            |                  | for the flood limit),      | makes it at the top of its      |
// |            |                  | which let SIGALRM in, and  | wait: so no handler ever runs   |
// |            |                  | SIGUSR2 while the client   | while the main flow is inside   |
// |            |                  | is logged in: at their top | OpenSSL (not async-signal-      |
// |            |                  | (those that came since)    | safe), a post (record locks     |
// |            |                  | and while they sleep       | belong to the process) or a     |
// |            |                  | (enter_connection_mask,    | reply (a block never splits     |
// |            |                  | connection_waiting_mask,   | other output); a connection not |
// |            |                  | take_pending_deliveries)   | logged in is not woken          |
//
// Never held back: SIGPIPE (ignored, so that a write to a broken connection fails instead of
// ending a process), and in a connection process the stop signals, SIGHUP and SIGUSR1 (there they
// only interrupt a wait: their handlers touch nothing that a connection uses).
#pragma once

#include <csignal>

// In the listener at start, before any fork: sets the handlers (a failure ends the program), then
// an empty mask. Connection processes inherit both.
void install_signal_handlers();

// In a connection process right after the fork (and in a process that tells a refused TLS client
// why): its own wake-up handler (-i), and the deliveries held back.
void enter_connection_mask();

void stop_handler(int signal_number);            // SIGINT, SIGTERM, SIGQUIT
void reload_handler(int signal_number);          // SIGHUP: read the TLS files again
void tick_handler(int signal_number);            // SIGALRM: a tick is due
void reap_handler(int signal_number);            // SIGCHLD: reap ended connection processes
void interrupt_only_handler(int signal_number);  // SIGUSR1 from a connection process: it ends,
                                                 // or its client logged in or out
void wake_request_handler(int signal_number);    // SIGUSR2 (-i) in the listener: a post was made
void wake_handler(int signal_number);            // SIGUSR2 (-i) in a connection: deliver now

// The listener's rows of the table. hold_back_listener_signals returns the mask its waits let
// everything in with. let_reaping_in lets SIGCHLD in only if hold_back_reaping found it let in.
sigset_t hold_back_listener_signals();
void hold_back_reaping();
void let_reaping_in();

// The connection's row: the mask of its wait for the client, and the deliveries that came while
// they were held back let in at the wait's top. (A wait that finds the client's bytes at once
// lets no signal in: without this, a client that keeps sending would starve its deliveries.)
sigset_t connection_waiting_mask(bool logged_in);
void take_pending_deliveries(const sigset_t &waiting_mask);
