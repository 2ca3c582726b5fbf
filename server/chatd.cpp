// chatd: the chat server. Listens on one TCP port (on IPv4 and IPv6) and serves each client in a
// process of its own.
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <getopt.h>
#include <string>
#include <unistd.h>

#include "addresses.h"
#include "board.h"
#include "event_log.h"
#include "flood_limit.h"
#include "listener.h"
#include "protocol.h"
#include "seats.h"
#include "server_state.h"
#include "service_notify.h"
#include "signals.h"
#include "tls.h"
#include "wake_ups.h"

namespace {

// Goes to stdout for --help and to stderr behind a refusal, so it must read well in both places.
const char USAGE[] =
    "usage: chatd [-i] [--log] [--listen ADDRESS]... [--login-time SECONDS]\n"
    "             [--max-per-address N] [--flood-limit BURST/RATE]\n"
    "             [--tls-cert FILE --tls-key FILE [--tls-port PORT] [--tls-only]\n"
    "             [--tls-client-ca FILE]] [port]\n";
// The limits in this text are typed in, not taken from the constants: 20 clients and lines, port
// 12345 and the 5-second tick have to be changed here together with MAX_CONNECTIONS, BOARD_SLOTS,
// DEFAULT_PORT and TICK_SECONDS.
const char HELP_TEXT[] =
    "\n"
    "Chat server: serves up to 20 clients on the TCP port (12345 when none is given), over IPv4\n"
    "and IPv6, and keeps the last 20 lines in chat.dat in the working directory.\n"
    "\n"
    "  -i, --immediate       deliver every new line to every logged-in client at once, instead\n"
    "                        of at each client's next 5-second tick: lines arrive within\n"
    "                        milliseconds, at the cost of more work per line\n"
    "  --log                 write a line on stderr for each event: the start, each connection\n"
    "                        with its address, login, logout, time-out, refusal, the end of a\n"
    "                        connection, a reload and the stop\n"
    "  --listen ADDRESS      listen on this IPv4 or IPv6 address alone (give it again for more,\n"
    "                        up to 8); without it, on every address, IPv4 (0.0.0.0) and IPv6 (::)\n"
    "  --login-time SECONDS  close a connection that has not logged in within SECONDS\n"
    "  --max-per-address N   serve at most N connections from one address at a time; the next\n"
    "                        gets the full-server reply\n"
    "  --flood-limit BURST/RATE\n"
    "                        read a client that sends more than BURST lines at once more\n"
    "                        slowly, RATE lines a second; nothing it sends is lost\n"
    "  --tls-cert FILE       also serve the same chat over TLS, with this PEM certificate (and\n"
    "                        its chain); plain and TLS clients chat together\n"
    "  --tls-key FILE        the certificate's PEM private key, not encrypted\n"
    "  --tls-port PORT       the TLS port (12346 when none is given)\n"
    "  --tls-only            serve TLS alone, on no plain port\n"
    "  --tls-client-ca FILE  serve only TLS clients that present a certificate of this PEM CA\n"
    "  -h, --help            print this help and exit\n"
    "  -V, --version         print the version and exit\n"
    "\n"
    "The service (systemd) starts chatd with --log --login-time 30 --max-per-address 5\n"
    "--flood-limit 10/2; by hand, none of them is on.\n"
    "A port is decimal, hexadecimal after 0x or octal after 0, from 1 to 65535; one at most.\n"
    "SIGINT (Ctrl+C), SIGTERM or SIGQUIT stop the server; logged-in clients are told.\n"
    "SIGHUP reads the TLS files again: connections from then on use them, and nobody is\n"
    "disconnected; a file that cannot be used leaves the ones in use (the reason on stderr).\n"
    "Exit status: 0 after a stop signal (or a failure of the listening socket while serving),\n"
    "--help or --version; 255 on a bad command line or when the server cannot start (the\n"
    "reason on stderr).\n";

// Options without a short form.
enum LongOnlyOption {
    // 256 is above every character value, so none of these can be mistaken for 'i', 'h', 'V' or
    // the '?' that getopt_long returns for an error.
    LOG = 256,
    LISTEN,
    LOGIN_TIME,
    MAX_PER_ADDRESS,
    FLOOD_LIMIT,
    TLS_CERT,
    TLS_KEY,
    TLS_PORT,
    TLS_ONLY,
    TLS_CLIENT_CA,
};

// With a null third field getopt_long returns the fourth one, so a long option with a letter there
// runs the same case as its short form. The row of zeros ends the table.
const struct option LONG_OPTIONS[] = {
    {"immediate", no_argument, nullptr, 'i'},
    {"log", no_argument, nullptr, LOG},
    {"listen", required_argument, nullptr, LISTEN},
    {"login-time", required_argument, nullptr, LOGIN_TIME},
    {"max-per-address", required_argument, nullptr, MAX_PER_ADDRESS},
    {"flood-limit", required_argument, nullptr, FLOOD_LIMIT},
    {"tls-cert", required_argument, nullptr, TLS_CERT},
    {"tls-key", required_argument, nullptr, TLS_KEY},
    {"tls-port", required_argument, nullptr, TLS_PORT},
    {"tls-only", no_argument, nullptr, TLS_ONLY},
    {"tls-client-ca", required_argument, nullptr, TLS_CLIENT_CA},
    {"help", no_argument, nullptr, 'h'},
    {"version", no_argument, nullptr, 'V'},
    {nullptr, 0, nullptr, 0},
};
constexpr unsigned long LARGEST_PORT = 65535;
// One day, 86400 seconds; the refusal text for --login-time repeats the number.
constexpr long LONGEST_LOGIN_TIME = 24 * 60 * 60;

// What main needs to open its sockets and TLS. The other settings go straight into globals while
// the options are read. The strings are pointers into argv, not copies.
struct ServerOptions {
    unsigned short port = DEFAULT_PORT;
    bool plain = true;  // false with --tls-only
    bool tls = false;   // with --tls-cert and --tls-key
    unsigned short tls_port = DEFAULT_TLS_PORT;
    TlsFiles tls_files = {nullptr, nullptr, nullptr};
    const char *listen_addresses[MAX_LISTEN_ADDRESSES] = {};  // every address when none
    int listen_address_count = 0;
};

// Does not return, so callers go on after it as if the argument were good. The -1 is the status
// 255 of the help text.
[[noreturn]] void refuse_command_line(const char *what, const char *argument)
{
    std::fprintf(stderr, "chatd: %s%s\n%s", what, argument, USAGE);
    exit_server(-1, nullptr);
}

// The whole argument as one number: decimal, hexadecimal after 0x, octal after a leading 0.
// Refuses the command line when it is no port.
unsigned short read_port(const char *argument)
{
    const char *refusal = "not a port from 1 to 65535: ";
    if (!std::isdigit(static_cast<unsigned char>(argument[0])))
        refuse_command_line(refusal, argument);  // strtoul would skip blanks and take a sign
    char *end = nullptr;
    // strtoul sets errno on overflow but never clears it, so an old error would otherwise refuse a
    // good port.
    errno = 0;
    // Base 0 picks the notation from the prefix: 12345, 0x3039 and 030071 are all the same port.
    unsigned long value = std::strtoul(argument, &end, 0);
    // Anything left behind the number refuses it: "80a" stops at the a, and "08" is octal, so it
    // stops at the 8.
    if (errno != 0 || *end != '\0' || value == 0 || value > LARGEST_PORT)
        refuse_command_line(refusal, argument);
    return static_cast<unsigned short>(value);
}

// A whole decimal number from 1 to largest at text into *value, *end put behind it. Returns
// whether there is one.
bool read_number(const char *text, long largest, const char **end, int *value)
{
    // On failure neither *end nor *value is written. What follows the number is the caller's to
    // judge, since "10/2" is good for one caller and wrong for another.
    if (!std::isdigit(static_cast<unsigned char>(text[0])))
        return false;  // strtol would skip blanks and take a sign
    char *behind = nullptr;
    errno = 0;
    // Always base 10, unlike a port: "010" is ten here, but eight in read_port.
    long read = std::strtol(text, &behind, 10);
    // The bound must itself fit an int, because the value is narrowed to one right after this
    // test.
    if (errno != 0 || read < 1 || read > largest)
        return false;
    *value = static_cast<int>(read);
    *end = behind;
    return true;
}

// The whole argument as such a number; refuses the command line when it is none.
int read_count(const char *argument, long largest, const char *refusal)
{
    const char *end = nullptr;
    int value = 0;
    // The order matters: end is still null when read_number fails, and the || keeps it from being
    // read then.
    if (!read_number(argument, largest, &end, &value) || *end != '\0')
        refuse_command_line(refusal, argument);
    return value;
}

// "BURST/RATE", two such numbers up to FLOOD_LIMIT_LARGEST.
FloodLimit read_flood_limit(const char *argument)
{
    const char *end = nullptr;
    FloodLimit limit = {0, 0};
    // For "10/2" the first call stores 10 and leaves end at the slash; the second starts one byte
    // later, stores 2 and leaves end at the closing zero. "10/" fails in the second call, which
    // finds no digit.
    if (!read_number(argument, FLOOD_LIMIT_LARGEST, &end, &limit.burst) || *end != '/' ||
        !read_number(end + 1, FLOOD_LIMIT_LARGEST, &end, &limit.rate) || *end != '\0')
        refuse_command_line("--flood-limit takes BURST/RATE, two whole numbers from 1: ",
                            argument);
    return limit;
}

// The TLS options make sense only together, and only with a certificate and its key.
void check_tls_options(const ServerOptions &options, bool tls_option_given, bool port_given)
{
    const TlsFiles &files = options.tls_files;
    // True when exactly one of the two is given. Past this test, a missing certificate also means
    // a missing key.
    if ((files.certificate == nullptr) != (files.key == nullptr))
        refuse_command_line("--tls-cert and --tls-key go together", "");
    if (tls_option_given && files.certificate == nullptr)
        refuse_command_line("--tls-port, --tls-only and --tls-client-ca need --tls-cert and "
                            "--tls-key", "");
    if (!options.plain && port_given)
        refuse_command_line("--tls-only serves no plain port: give the TLS port with --tls-port",
                            "");
    // Both ports are opened on the same addresses, so they have to differ. The defaults count too:
    // a plain port of 12346 with no --tls-port is refused. The temporary string lives until the
    // call ends, which is long enough as the call does not return.
    if (options.tls && options.plain && options.port == options.tls_port)
        refuse_command_line("the TLS port is the plain port: ",
                            std::to_string(options.port).c_str());
}

void add_listen_address(ServerOptions &options, const char *address)
{
    // Read with port 0 just to refuse a bad address while the command line is at hand. The text is
    // what is kept, because the same address may be opened on both the plain and the TLS port.
    struct sockaddr_storage read = {};
    if (!read_address(address, 0, &read))
        refuse_command_line("--listen takes an IPv4 or IPv6 address in digits: ", address);
    // Tested before the store, so the ninth address is refused and the array is never overrun.
    if (options.listen_address_count == MAX_LISTEN_ADDRESSES)
        refuse_command_line("--listen is given more than 8 times: ", address);
    options.listen_addresses[options.listen_address_count++] = address;
}

// Options, then the optional port. Ends the program after --help, --version or a command line
// that is wrong (a second port among them).
ServerOptions read_command_line(int argc, char *argv[])
{
    ServerOptions options;
    // The defaults cannot show whether an option was given: --tls-port 12346 leaves the same value
    // as no option at all, yet it needs a certificate.
    bool tls_option_given = false;
    int option;
    // Options take effect in the order given. A repeated one overrides the earlier value, except
    // --listen, which adds an address, and a wrong one before --help is refused before the help is
    // reached.
    while ((option = getopt_long(argc, argv, "ihV", LONG_OPTIONS, nullptr)) != -1) {
        switch (option) {
        case 'i':
            immediate_delivery = 1;
            break;
        case LOG:
            event_log = 1;
            break;
        case LISTEN:
            add_listen_address(options, optarg);
            break;
        case LOGIN_TIME:
            login_time_seconds = read_count(
                optarg, LONGEST_LOGIN_TIME, "--login-time takes seconds from 1 to 86400: ");
            break;
        case MAX_PER_ADDRESS:
            max_per_address = read_count(optarg, MAX_CONNECTIONS,
                                         "--max-per-address takes a number from 1 to 20: ");
            break;
        case FLOOD_LIMIT:
            flood_limit = read_flood_limit(optarg);
            break;
        case TLS_CERT:
            options.tls_files.certificate = optarg;
            break;
        case TLS_KEY:
            options.tls_files.key = optarg;
            break;
        case TLS_PORT:
            options.tls_port = read_port(optarg);
            tls_option_given = true;
            break;
        case TLS_ONLY:
            options.plain = false;
            tls_option_given = true;
            break;
        case TLS_CLIENT_CA:
            options.tls_files.client_ca = optarg;
            tls_option_given = true;
            break;
        case 'h':
            std::fputs(USAGE, stdout);
            std::fputs(HELP_TEXT, stdout);
            std::exit(0);
        case 'V':
            std::printf("chatd %s\n", CHATD_VERSION);
            std::exit(0);
        default:  // getopt_long has said what is wrong
            std::fputs(USAGE, stderr);
            exit_server(-1, nullptr);
        }
    }
    // The certificate alone switches TLS on here; check_tls_options below refuses it if the key is
    // missing.
    options.tls = options.tls_files.certificate != nullptr;
    // getopt_long leaves optind at the first argument that is no option.
    bool port_given = optind < argc;
    if (port_given)
        options.port = read_port(argv[optind]);
    if (optind + 1 < argc)
        refuse_command_line("more than one port: ", argv[optind + 1]);
    // Runs last because options may come in any order: --tls-only may stand before the --tls-cert
    // it depends on.
    check_tls_options(options, tls_option_given, port_given);
    return options;
}

// Each address given, or every address: IPv4, and IPv6 where the system has it.
void open_listening_sockets(const ServerOptions &options, unsigned short port, bool tls)
{
    struct sockaddr_storage address = {};
    if (options.listen_address_count == 0) {
        // read_address clears the storage each time it succeeds, so one variable serves both
        // families in turn.
        read_address("0.0.0.0", port, &address);
        open_listening_socket(address, tls, false);
        read_address("::", port, &address);
        // Only this call passes true: IPv6 is the default that a system may lack, whereas an
        // address asked for with --listen is passed with false.
        open_listening_socket(address, tls, true);
        return;
    }
    for (int i = 0; i < options.listen_address_count; ++i) {
        // The same text was accepted with port 0 while the options were read; this time it gets
        // the real port.
        read_address(options.listen_addresses[i], port, &address);
        open_listening_socket(address, tls, false);
    }
}

}  // namespace

// The start runs in a fixed order: the options come first because they set the globals tested
// below, then what the connections share, then the sockets, and the accept loop at the end.
int main(int argc, char *argv[])
{
    // A forked process inherits this value but has a pid of its own, so comparing the two tells
    // the listener from its children.
    listener_pid = getpid();
    tidy_inherited_descriptors();
    ServerOptions options = read_command_line(argc, argv);
    open_service_notify();
    if (event_log)
        open_event_log();

    install_signal_handlers();
    open_seat_table();
    if (immediate_delivery)
        open_wake_ups();
    if (options.tls)
        open_tls_context(options.tls_files);

    // Goes in as the bytes needed and comes back as the length mapped: with 4096-byte pages, 5200
    // becomes 8192. close_board needs the second value.
    board_map_length = BOARD_SIZE;
    // The path is relative, so the working directory at the start decides which board is used. An
    // existing file keeps its records over a restart.
    board = open_board(&board_fd, "chat.dat", &board_map_length);
    // open_board has already printed the reason on stderr.
    if (board == nullptr)
        exit_server(-1, nullptr);

    // At least one of these two branches runs: check_tls_options lets --tls-only through only with
    // a certificate, and that turns TLS on.
    if (options.plain)
        open_listening_sockets(options, options.port, false);
    if (options.tls)
        open_listening_sockets(options, options.tls_port, true);
    log_start();
    // systemd's readiness message. Sent after the sockets have been opened, so that whatever waits
    // for the service does not try to connect too early.
    notify_service("READY=1");
    run_accept_loop();
}
