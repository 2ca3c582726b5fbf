// chatd: the chat server. Listens on one TCP port and serves each client in a process of its own.
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <getopt.h>
#include <unistd.h>

#include "board.h"
#include "listener.h"
#include "protocol.h"
#include "server_state.h"
#include "signals.h"

namespace {

const char USAGE[] = "usage: chatd [-i] [port]\n";
const char HELP[] =
    "usage: chatd [-i] [port]\n"
    "\n"
    "Chat server: serves up to 20 clients on the TCP port (12345 when none is given) and keeps\n"
    "the last 20 lines in chat.dat in the working directory.\n"
    "\n"
    "  -i, --immediate  deliver every new line to every logged-in client at once, instead of\n"
    "                   at each client's next 5-second tick: lines arrive within milliseconds,\n"
    "                   at the cost of more work per line\n"
    "  -h, --help       print this help and exit\n"
    "  -V, --version    print the version and exit\n"
    "\n"
    "The port is decimal, hexadecimal after 0x or octal after 0, from 1 to 65535.\n"
    "SIGINT (Ctrl+C), SIGTERM or SIGQUIT stop the server; logged-in clients are told.\n"
    "Exit status: 0 after a stop signal (or a failure of the listening socket while serving),\n"
    "--help or --version; 255 on a bad command line or when the server cannot start (the\n"
    "reason on stderr).\n";

const struct option LONG_OPTIONS[] = {
    {"immediate", no_argument, nullptr, 'i'},
    {"help", no_argument, nullptr, 'h'},
    {"version", no_argument, nullptr, 'V'},
    {nullptr, 0, nullptr, 0},
};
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

// Options, then the optional port; arguments after the port are ignored. Ends the program after
// --help, --version or a command line that is wrong.
unsigned short read_command_line(int argc, char *argv[])
{
    int option;
    while ((option = getopt_long(argc, argv, "ihV", LONG_OPTIONS, nullptr)) != -1) {
        switch (option) {
        case 'i':
            immediate_delivery = 1;
            break;
        case 'h':
            std::fputs(HELP, stdout);
            std::exit(0);
        case 'V':
            std::printf("chatd %s\n", CHATD_VERSION);
            std::exit(0);
        default:  // getopt_long has said what is wrong
            std::fputs(USAGE, stderr);
            exit_server(-1, nullptr);
        }
    }
    if (optind == argc)
        return DEFAULT_PORT;
    unsigned short port = read_port(argv[optind]);
    if (port == 0) {
        std::fprintf(stderr, "chatd: not a port from 1 to 65535: %s\n%s", argv[optind], USAGE);
        exit_server(-1, nullptr);
    }
    return port;
}

}  // namespace

int main(int argc, char *argv[])
{
    listener_pid = getpid();
    tidy_inherited_descriptors();
    unsigned short port = read_command_line(argc, argv);

    install_signal_handlers();

    board_map_length = BOARD_SIZE;
    board = open_board(&board_fd, "chat.dat", &board_map_length);
    if (board == nullptr)
        exit_server(-1, nullptr);

    open_listen_socket(port);
    run_accept_loop();
}
