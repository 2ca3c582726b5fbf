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
#include "server_state.h"
#include "signals.h"
#include "tls.h"
#include "transport.h"
#include "wake_ups.h"

namespace {

// After a failed accept() or fork(): long enough that a failure that persists cannot spin.
constexpr int FAILURE_PAUSE_SECONDS = 1;

// A TLS client is closed without the reply: it would take the plain text for a broken handshake,
// and the listener cannot wait for a handshake of its own.
void refuse_client(bool tls)
{
    if (!tls)
        write_to_client(MAX_CONNECTIONS_REPLY, MAX_CONNECTIONS_REPLY_LENGTH);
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
[[noreturn]] void run_connection_process(bool tls)
{
    close_listening_sockets();
    enter_connection_mask();
    delivery_mark = FRESH_DELIVERY_MARK;

    SSL *session = tls ? accept_tls_session(client_socket) : nullptr;
    if (!tls || session != nullptr) {
        use_tls_session(session);
        serve_connection();
    }

    close_transport();
    if (getppid() == listener_pid)
        kill(listener_pid, SIGUSR1);
    exit(0);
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

        if (connection_count >= MAX_CONNECTIONS) {
            refuse_client(tls);
            continue;
        }
        hold_back_reaping();
        pid_t pid = fork();
        if (pid == -1) {
            perror("fork");
            let_reaping_in();
            refuse_client(tls);
            pause_after_failure(&waiting_mask);
            continue;
        }
        if (pid == 0)
            run_connection_process(tls);
        connection_count += 1;
        list_connection(pid);
        let_reaping_in();
        close(client_socket);
        client_socket = -1;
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
