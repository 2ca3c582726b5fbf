// The floor of the benchmark: a minimal forking server that answers each line at once with a
// reply of the same shape as chatd's delivery block, in one write.
#pragma once

#include <sys/types.h>

// Forks the server on a listening socket of 127.0.0.1:port; returns its process id.
pid_t start_echo_server(int listen_fd);
