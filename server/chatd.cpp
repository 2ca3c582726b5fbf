// chatd: the chat server. Listens on one TCP port and serves each client in a process of its own.
#include <cstdlib>
#include <unistd.h>

#include "board.h"
#include "listener.h"
#include "protocol.h"
#include "server_state.h"
#include "signals.h"

int main(int argc, char *argv[])
{
    listener_pid = getpid();

    unsigned short port = DEFAULT_PORT;
    if (argc > 1)
        port = static_cast<unsigned short>(std::strtoul(argv[1], nullptr, 0) & 0xFFFF);

    install_signal_handlers();

    board_map_length = BOARD_SIZE;
    board = open_board(&board_fd, "chat.dat", &board_map_length);
    if (board == nullptr)
        exit_server(-1, nullptr);

    open_listen_socket(port);
    run_accept_loop();
}
