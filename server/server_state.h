// State of one chatd process. Every process has its own copy; a connection process starts with the
// listener's values as they were at the fork.
#pragma once

#include <csignal>
#include <cstdint>

#include "addresses.h"
#include <sys/socket.h>
#include <sys/types.h>

struct MessageBoard;

// The system's largest: a burst of clients connecting at once waits in the queue instead of
// retrying its handshake for seconds.
constexpr int LISTEN_BACKLOG = SOMAXCONN;

// The listening sockets: the plain port and the TLS port on each address listened on (--listen).
constexpr int MAX_LISTEN_ADDRESSES = 8;
constexpr int MAX_LISTEN_SOCKETS = 2 * MAX_LISTEN_ADDRESSES;

// Shared between the main flow and signal handlers, which change some of them (stop_handler,
// reap_handler, tick_handler, reload_handler): hence volatile sig_atomic_t.
struct ListenSocket {
    volatile sig_atomic_t fd = -1;  // -1 when there is none, or no more
    bool tls = false;
};
extern ListenSocket listen_sockets[MAX_LISTEN_SOCKETS];
extern volatile sig_atomic_t client_socket;      // -1 when there is no connection
extern volatile sig_atomic_t client_stalled;  // 1 once a write to the client ran past its bound
extern volatile sig_atomic_t keep_running;    // the accept loop runs while 1
extern volatile sig_atomic_t stop_signal;     // the signal that stopped it, or 0
extern volatile sig_atomic_t reload_requested;  // listener only: SIGHUP has come
extern volatile sig_atomic_t connection_count;  // listener only: connection processes not reaped
// Connection only: a tick has come, and the main flow has not yet delivered for it.
extern volatile sig_atomic_t tick_due;

// Options. The limits that may refuse or slow a client are 0 (off) unless given.
extern int immediate_delivery;  // 1 with -i: every post wakes every logged-in connection
extern int login_time_seconds;  // --login-time: a connection not logged in by then is closed
extern int max_per_address;     // --max-per-address: connections from one address at most

extern int board_fd;
extern MessageBoard *board;
extern int board_map_length;
extern pid_t listener_pid;
extern std::int32_t delivery_mark;  // connection only: stamp of the newest record sent
// The client's address and port as chatd's lines show them; written by the listener before the
// fork.
extern char client_peer[ADDRESS_TEXT_SIZE];
