// The signals of chatd and their handlers.
#pragma once

#include <csignal>

// Installs the handlers in the listener, before any fork; a failure ends the program.
// Also ignores SIGPIPE, so that a write to a broken connection fails instead of ending a process.
// With immediate delivery (-i) also SIGUSR2, the wake-up after a post.
void install_signal_handlers();

void stop_handler(int signal_number);        // SIGINT, SIGTERM, SIGQUIT
void tick_handler(int signal_number);        // SIGALRM: deliver, then re-arm the tick
void reap_handler(int signal_number);        // SIGCHLD: reap ended connection processes
void count_down_handler(int signal_number);  // SIGUSR1 from an ending connection process
void wake_handler(int signal_number);        // SIGUSR2 (-i): a post was made, deliver now

// SIGINT, SIGTERM and SIGQUIT: the signals that stop the listener.
sigset_t stop_signals();

// Holds deliveries back (the tick and the wake-up) while the caller writes to its client or
// posts, so that a delivery block never splits other output and a delivery never runs inside a
// post of the same process.
void block_deliveries(sigset_t *saved_mask);
void restore_signal_mask(const sigset_t *saved_mask);
