/*
 * Storage for the process-wide state, starting with no descriptor open, no signal seen and both
 * client limits off.
 */
#include "server_state.h"

ListenSocket listen_sockets[MAX_LISTEN_SOCKETS];
volatile sig_atomic_t client_socket = -1;
volatile sig_atomic_t client_stalled = 0;
volatile sig_atomic_t keep_running = 1;
volatile sig_atomic_t stop_signal = 0;
volatile sig_atomic_t reload_requested = 0;
volatile sig_atomic_t connection_count = 0;
volatile sig_atomic_t tick_due = 0;

int immediate_delivery = 0;
int login_time_seconds = 0;
int max_per_address = 0;

// Starts at -1 because 0 is a valid descriptor.
int board_fd = -1;
MessageBoard *board = nullptr;
int board_map_length = 0;
pid_t listener_pid = 0;
std::int32_t delivery_mark = 0;
char client_peer[ADDRESS_TEXT_SIZE] = "";
