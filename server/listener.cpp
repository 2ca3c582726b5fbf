#include "listener.h"

#include <arpa/inet.h>
#include <algorithm>
#include <cerrno>
#include <cstdarg>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/select.h>
#include <sys/socket.h>
#include <unistd.h>

#include "addresses.h"
#include "board.h"
#include "client_output.h"
#include "connection.h"
#include "event_log.h"
#include "flood_limit.h"
#include "protocol.h"
#include "seats.h"
#include "server_state.h"
#include "service_notify.h"
#include "signals.h"
#include "tls.h"
#include "transport.h"

namespace {

// After a failed accept() or fork(): long enough that a failure that persists cannot spin.
constexpr int FAILURE_PAUSE_SECONDS = 1;

// Handshakes in progress hold at most this many seats, so that clients that stall in their
// handshake leave the others to those that have finished theirs.
constexpr int HANDSHAKE_SEATS = MAX_CONNECTIONS / 2;

// A TLS client that is refused is told inside TLS (it would take plain text for a broken
// handshake) by a process of its own, since the listener cannot wait for a handshake. At most
// this many at a time, each bounded as any handshake; a client refused while they are all busy
// is closed without the reply.
constexpr int TLS_REFUSALS_AT_ONCE = 2;
volatile sig_atomic_t tls_refusals_running = 0;  // changed with reaping held back, or by it

constexpr std::size_t REFUSAL_SIZE = 96;

// Whether a new client from address may have a seat: one is free, the address holds fewer than
// max_per_address of them (when that is set), and a TLS client finds fewer than HANDSHAKE_SEATS
// handshakes in progress. If not, says why in refusal.
bool may_be_seated(const PeerAddress &address, bool tls, char (&refusal)[REFUSAL_SIZE])
{
    if (connection_count >= MAX_CONNECTIONS)
        std::snprintf(refusal, sizeof refusal, "full, %d connections", MAX_CONNECTIONS);
    else if (max_per_address > 0 && seats_held_by(address) >= max_per_address)
        std::snprintf(refusal, sizeof refusal, "its address holds --max-per-address %d",
                      max_per_address);
    else if (tls && seats_in(SeatStage::SHAKING_HANDS) >= HANDSHAKE_SEATS)
        std::snprintf(refusal, sizeof refusal, "%d TLS handshakes in progress already",
                      HANDSHAKE_SEATS);
    else
        return true;
    return false;
}

// The refusal process holds no seat; it ends once the client has the reply, or has failed or
// run out of time in its handshake.
[[noreturn]] void run_tls_refusal()
{
    close_listening_sockets();
    enter_connection_mask();
    SSL *session = accept_tls_session(client_socket);
    if (session != nullptr) {
        use_tls_session(session);
        write_to_client(MAX_CONNECTIONS_REPLY, MAX_CONNECTIONS_REPLY_LENGTH);
    }
    close_transport();
    exit(0);
}

// Returns whether a refusal process has taken the client over.
bool hand_over_tls_refusal()
{
    if (tls_refusals_running >= TLS_REFUSALS_AT_ONCE)
        return false;
    hold_back_reaping();
    pid_t pid = fork();
    if (pid == 0)
        run_tls_refusal();
    if (pid != -1)
        tls_refusals_running += 1;
    let_reaping_in();
    return pid != -1;
}

// A refused client is told why: the full-server reply, in the clear or inside TLS.
void refuse_client(bool tls, const char *reason)
{
    log_event("%s: refused: %s", client_peer, reason);
    if (!tls)
        write_to_client(MAX_CONNECTIONS_REPLY, MAX_CONNECTIONS_REPLY_LENGTH);
    else
        hand_over_tls_refusal();
    close(client_socket);
    client_socket = -1;
    client_stalled = 0;  // of this connection only: a stall must not pass to the next one
}

// Failures of the listening socket itself; any other failure of accept() belongs to one client
// or to resources that come back (descriptors, memory, a network error passed on by the kernel).
bool listening_socket_failed(int error)
{
    return error == EBADF || error == EINVAL || error == ENOTSOCK || error == EFAULT;
}

// Waits with the stop signals let through, so that a stop ends the pause at once.
void pause_after_failure(const sigset_t *waiting_mask)
{
    struct timespec pause = {FAILURE_PAUSE_SECONDS, 0};
    pselect(0, nullptr, nullptr, nullptr, &pause, waiting_mask);
}

// The listening sockets are closed while the stop signals are still held back: a stop handled
// in between would close them a second time. A TLS client's handshake comes first; one that fails
// ends the connection (the process has told why on stderr).
[[noreturn]] void run_connection_process(bool tls, int seat)
{
    close_listening_sockets();
    enter_connection_mask();
    sit_in(seat);
    delivery_mark = FRESH_DELIVERY_MARK;

    SSL *session = tls ? accept_tls_session(client_socket) : nullptr;
    if (!tls || session != nullptr) {
        mark_served();
        use_tls_session(session);
        serve_connection();
    }

    close_transport();
    if (getppid() == listener_pid)
        kill(listener_pid, SIGUSR1);
    exit(0);
}

// A fork that fails costs that one client: it is refused, and the listener goes on after a pause.
void start_connection_process(const PeerAddress &address, bool tls,
                              const sigset_t *waiting_mask)
{
    log_event("%s: connected%s", client_peer, tls ? " over TLS" : "");
    hold_back_reaping();
    int seat = take_seat(address, tls ? SeatStage::SHAKING_HANDS : SeatStage::SERVING);
    pid_t pid = fork();
    if (pid == -1) {
        perror("fork");
        free_seat(seat);
        let_reaping_in();
        refuse_client(tls, "no process for it (fork)");
        pause_after_failure(waiting_mask);
        return;
    }
    if (pid == 0)
        run_connection_process(tls, seat);
    connection_count += 1;
    seat_process(seat, pid);
    let_reaping_in();
    close(client_socket);
    client_socket = -1;
}

// Puts the open listening sockets into the wait's set; returns the highest, or -1.
int set_listening_sockets(fd_set *readable)
{
    FD_ZERO(readable);
    int highest = -1;
    for (const ListenSocket &listening : listen_sockets) {
        int fd = listening.fd;
        if (fd >= 0) {
            FD_SET(fd, readable);
            highest = fd > highest ? fd : highest;
        }
    }
    return highest;
}

// The listening socket that a client waits on, or null.
const ListenSocket *listening_socket_ready(const fd_set *readable)
{
    for (const ListenSocket &listening : listen_sockets)
        if (listening.fd >= 0 && FD_ISSET(listening.fd, readable))
            return &listening;
    return nullptr;
}

// Adds the formatted text at text[*length], in size bytes in all; what does not fit is cut.
__attribute__((format(printf, 4, 5))) void append(char *text, std::size_t size,
                                                  std::size_t *length, const char *format, ...)
{
    va_list arguments;
    va_start(arguments, format);
    int added = std::vsnprintf(text + *length, size - *length, format, arguments);
    va_end(arguments);
    if (added > 0)
        *length = std::min(*length + static_cast<std::size_t>(added), size - 1);
}

// The addresses and ports of the listening sockets of one kind, "off" when there is none.
void describe_listening(bool tls, char *text, std::size_t size)
{
    std::size_t length = 0;
    for (const ListenSocket &listening : listen_sockets) {
        struct sockaddr_storage address = {};
        socklen_t address_length = sizeof address;
        if (listening.fd < 0 || listening.tls != tls ||
            getsockname(listening.fd, reinterpret_cast<struct sockaddr *>(&address),
                        &address_length) == -1)
            continue;
        char shown[ADDRESS_TEXT_SIZE];
        describe_address(address, shown);
        append(text, size, &length, "%s%s", length == 0 ? "on " : " ", shown);
    }
    if (length == 0)
        append(text, size, &length, "off");
}

// The limits that are on, or "none".
void describe_limits(char *text, std::size_t size)
{
    std::size_t length = 0;
    if (login_time_seconds > 0)
        append(text, size, &length, "login time %d s", login_time_seconds);
    if (max_per_address > 0)
        append(text, size, &length, "%s%d connections per address", length == 0 ? "" : ", ",
               max_per_address);
    if (flood_limit.burst > 0)
        append(text, size, &length, "%sflood limit %d/%d", length == 0 ? "" : ", ",
               flood_limit.burst, flood_limit.rate);
    if (length == 0)
        append(text, size, &length, "none");
}

// What systemd shows as the service's status (systemctl status), made afresh at the top of the
// accept loop and sent when it has changed.
bool last_reload_failed = false;

void report_service_status()
{
    if (!service_notify_on())
        return;
    static char reported[160];
    char status[160];
    std::snprintf(status, sizeof status, "STATUS=%d of %d connections, %d logged in%s",
                  static_cast<int>(connection_count), MAX_CONNECTIONS,
                  seats_in(SeatStage::LOGGED_IN),
                  last_reload_failed ? "; the last reload failed: still the TLS files read before"
                                     : "");
    if (std::strcmp(status, reported) != 0 && notify_service(status))
        std::snprintf(reported, sizeof reported, "%s", status);
}

// SIGHUP. Without TLS there is nothing to read again.
void reload()
{
    reload_requested = 0;
    if (tls_in_use())
        last_reload_failed = !reload_tls_context();
    else
        log_event("reload: no TLS files to read again");
}

// Closes every descriptor from first on: at once where the kernel has close_range(), else one by
// one up to the process's limit.
void close_descriptors_from(int first)
{
    if (close_range(first, ~0U, 0) == 0)
        return;
    long largest = sysconf(_SC_OPEN_MAX);
    for (long fd = first; fd < largest; ++fd)
        close(static_cast<int>(fd));
}

}  // namespace

// open() takes the lowest free descriptor: with those above 2 closed and the ones below open,
// /dev/null lands on the closed one itself.
void tidy_inherited_descriptors()
{
    close_descriptors_from(STDERR_FILENO + 1);
    for (int fd = STDIN_FILENO; fd <= STDERR_FILENO; ++fd) {
        if (fcntl(fd, F_GETFD) != -1)
            continue;
        if (open("/dev/null", O_RDWR) == -1)
            exit_server(-1, "open");
    }
}

// An IPv6 socket takes IPv6 alone, so that "::" and "0.0.0.0" can be listened on side by side and
// each address given is exactly what is listened on.
bool open_listening_socket(const struct sockaddr_storage &address, bool tls, bool may_be_missing)
{
    char shown[ADDRESS_TEXT_SIZE];
    describe_address(address, shown);
    char step[ADDRESS_TEXT_SIZE + 16];
    auto fail = [&](const char *what) {
        std::snprintf(step, sizeof step, "%s %s", what, shown);
        exit_server(-1, step);
    };
    ListenSocket *free_place = listen_sockets;  // the command line allows no more than there are
    while (free_place->fd >= 0)
        ++free_place;

    int fd = socket(address.ss_family, SOCK_STREAM, 0);
    if (fd == -1 && may_be_missing && errno == EAFNOSUPPORT)
        return false;
    if (fd == -1)
        fail("socket");
    // A restart right after a stop must not wait for the connections that the stop closed
    // (TIME_WAIT); a port that another server listens on still fails to bind.
    int on = 1;
    if (setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on) == -1 ||
        (address.ss_family == AF_INET6 &&
         setsockopt(fd, IPPROTO_IPV6, IPV6_V6ONLY, &on, sizeof on) == -1))
        fail("setsockopt");
    socklen_t length = address.ss_family == AF_INET6 ? sizeof(struct sockaddr_in6)
                                                     : sizeof(struct sockaddr_in);
    if (bind(fd, reinterpret_cast<const struct sockaddr *>(&address), length) == -1) {
        if (may_be_missing && errno == EADDRNOTAVAIL) {
            close(fd);
            return false;
        }
        fail("bind");
    }
    if (listen(fd, LISTEN_BACKLOG) == -1)
        fail("listen");
    free_place->tls = tls;
    free_place->fd = fd;
    return true;
}

void log_start()
{
    char plain[MAX_LISTEN_SOCKETS * ADDRESS_TEXT_SIZE];
    char tls[MAX_LISTEN_SOCKETS * ADDRESS_TEXT_SIZE];
    char limits[128];
    describe_listening(false, plain, sizeof plain);
    describe_listening(true, tls, sizeof tls);
    describe_limits(limits, sizeof limits);
    char delivery[32];
    if (immediate_delivery)
        std::snprintf(delivery, sizeof delivery, "immediate");
    else
        std::snprintf(delivery, sizeof delivery, "on the %d-second tick", TICK_SECONDS);
    log_event("started: plain %s, TLS %s, delivery %s, limits: %s", plain, tls, delivery, limits);
}

void tls_refusal_ended()
{
    tls_refusals_running -= 1;
}

void close_listening_sockets()
{
    for (ListenSocket &listening : listen_sockets) {
        if (listening.fd >= 0) {
            close(listening.fd);
            listening.fd = -1;
        }
    }
}

// The signals are held back as signals.h tells: stops, reloads and the ends of connections come
// in only inside the waits.
void run_accept_loop()
{
    sigset_t waiting_mask = hold_back_listener_signals();

    while (keep_running) {
        if (reload_requested)
            reload();
        report_service_status();
        fd_set readable;
        int highest = set_listening_sockets(&readable);
        int ready = pselect(highest + 1, &readable, nullptr, nullptr, nullptr, &waiting_mask);
        if (ready == -1) {
            if (errno == EINTR)
                continue;
            perror("select");
            close_listening_sockets();
            break;
        }
        const ListenSocket *ready_socket = listening_socket_ready(&readable);
        if (ready_socket == nullptr)
            continue;
        bool tls = ready_socket->tls;

        struct sockaddr_storage peer = {};
        socklen_t peer_length = sizeof peer;
        client_socket =
            accept(ready_socket->fd, reinterpret_cast<struct sockaddr *>(&peer), &peer_length);
        if (client_socket == -1) {
            int error = errno;
            if (error == EINTR)
                continue;
            perror("accept");
            if (listening_socket_failed(error)) {
                close_listening_sockets();
                break;
            }
            pause_after_failure(&waiting_mask);
            continue;
        }
        set_up_client_socket(client_socket);
        describe_address(peer, client_peer);

        PeerAddress address = peer_address(peer);
        char refusal[REFUSAL_SIZE];
        if (may_be_seated(address, tls, refusal))
            start_connection_process(address, tls, &waiting_mask);
        else
            refuse_client(tls, refusal);
    }
    notify_service("STOPPING=1");
    if (stop_signal != 0)
        log_event("stopped by SIG%s", sigabbrev_np(stop_signal));
    else
        log_event("stopped: the listening socket failed");
    exit_server(0, nullptr);
}

void exit_server(int status, const char *step)
{
    if (step != nullptr)
        perror(step);
    if (client_socket >= 0)
        close(client_socket);
    close_listening_sockets();
    if (board != nullptr)
        close_board(board_fd, board, board_map_length);
    exit(status);
}
