#include "listener.h"

#include <arpa/inet.h>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/select.h>
#include <sys/socket.h>
#include <unistd.h>

#include "board.h"
#include "client_output.h"
#include "connection.h"
#include "monotonic_clock.h"
#include "protocol.h"
#include "seats.h"
#include "server_state.h"
#include "signals.h"
#include "tls.h"
#include "transport.h"
#include "wake_ups.h"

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

// Whether a new client from address may have a seat: one is free, the address holds fewer than
// max_per_address of them (when that is set), and a TLS client finds fewer than HANDSHAKE_SEATS
// handshakes in progress.
bool seat_for(const PeerAddress &address, bool tls)
{
    if (connection_count >= MAX_CONNECTIONS)
        return false;
    if (max_per_address > 0 && seats_held_by(address) >= max_per_address)
        return false;
    return !tls || seats_shaking_hands() < HANDSHAKE_SEATS;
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
void refuse_client(bool tls)
{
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
    hold_back_reaping();
    int seat = take_seat(address, tls ? SeatStage::SHAKING_HANDS : SeatStage::SERVING);
    pid_t pid = fork();
    if (pid == -1) {
        perror("fork");
        free_seat(seat);
        let_reaping_in();
        refuse_client(tls);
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
    const int sockets[] = {listen_socket, tls_listen_socket};
    for (int fd : sockets) {
        if (fd >= 0) {
            FD_SET(fd, readable);
            highest = fd > highest ? fd : highest;
        }
    }
    return highest;
}

// The listening socket that a client waits on, or -1.
int listening_socket_ready(const fd_set *readable)
{
    const int sockets[] = {listen_socket, tls_listen_socket};
    for (int fd : sockets)
        if (fd >= 0 && FD_ISSET(fd, readable))
            return fd;
    return -1;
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

int open_listening_socket(unsigned short port)
{
    struct sockaddr_in address = {};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_ANY);

    int fd = socket(AF_INET, SOCK_STREAM, 0);
    if (fd == -1)
        exit_server(-1, "socket");
    // A restart right after a stop must not wait for the connections that the stop closed
    // (TIME_WAIT); a port that another server listens on still fails to bind.
    int reuse = 1;
    if (setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &reuse, sizeof reuse) == -1)
        exit_server(-1, "setsockopt");
    if (bind(fd, reinterpret_cast<struct sockaddr *>(&address), sizeof address) == -1)
        exit_server(-1, "bind");
    if (listen(fd, LISTEN_BACKLOG) == -1)
        exit_server(-1, "listen");
    return fd;
}

void tls_refusal_ended()
{
    tls_refusals_running -= 1;
}

void close_listening_sockets()
{
    if (listen_socket >= 0) {
        close(listen_socket);
        listen_socket = -1;
    }
    if (tls_listen_socket >= 0) {
        close(tls_listen_socket);
        tls_listen_socket = -1;
    }
}

// The signals are held back as signals.h tells: stops and wake-up requests come in only inside
// the waits.
void run_accept_loop()
{
    sigset_t waiting_mask = hold_back_listener_signals();

    while (keep_running) {
        long long delay = wake_up_delay();
        if (delay == 0) {
            wake_connections();
            delay = NO_WAKE_UP;
        }
        struct timespec until_wake_up = interval_from_microseconds(delay);
        struct timespec *wait = delay == NO_WAKE_UP ? nullptr : &until_wake_up;
        fd_set readable;
        int highest = set_listening_sockets(&readable);
        int ready = pselect(highest + 1, &readable, nullptr, nullptr, wait, &waiting_mask);
        if (ready == -1) {
            if (errno == EINTR)
                continue;
            perror("select");
            close_listening_sockets();
            break;
        }
        int ready_socket = listening_socket_ready(&readable);
        if (ready_socket == -1)
            continue;
        bool tls = ready_socket == tls_listen_socket;

        struct sockaddr_in peer;
        socklen_t peer_length = sizeof peer;
        client_socket =
            accept(ready_socket, reinterpret_cast<struct sockaddr *>(&peer), &peer_length);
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
        limit_send_time(client_socket);

        PeerAddress address = peer_address(peer);
        if (seat_for(address, tls))
            start_connection_process(address, tls, &waiting_mask);
        else
            refuse_client(tls);
    }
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
