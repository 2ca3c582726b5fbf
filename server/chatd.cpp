// chatd: the chat server. Listens on one TCP port and serves each client in a process of its own.
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <unistd.h>

#include "board.h"
#include "listener.h"
#include "protocol.h"
#include "server_state.h"
#include "signals.h"

namespace {

const char USAGE[] = "usage: chatd [port]\n";
constexpr unsigned long LARGEST_PORT = 65535;

// The whole argument as one number: decimal, hexadecimal after 0x, octal after a leading 0.
// Returns the port, or 0 when the argument is no port.
unsigned short read_port(const char *argument)
{
    if (!std::isdigit(static_cast<unsigned char>(argument[0])))
        return 0;  // strtoul would skip blanks and take a sign
    char *end = nullptr;
    errno = 0;
    unsigned long value = std::strtoul(argument, &end, 0);
    if (errno != 0 || *end != '\0' || value > LARGEST_PORT)
        return 0;
    return static_cast<unsigned short>(value);
}

}  // namespace

int main(int argc, char *argv[])
{
    listener_pid = getpid();

    unsigned short port = DEFAULT_PORT;
    if (argc > 1) {
        port = read_port(argv[1]);
        if (port == 0) {
            std::fprintf(stderr, "chatd: not a port from 1 to 65535: %s\n%s", argv[1], USAGE);
            exit_server(-1, nullptr);
        }
    }

    install_signal_handlers();

    board_map_length = BOARD_SIZE;
    board = open_board(&board_fd, "chat.dat", &board_map_length);
    if (board == nullptr)
        exit_server(-1, nullptr);

    open_listen_socket(port);
    run_accept_loop();
}
