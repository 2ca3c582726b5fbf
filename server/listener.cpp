#include "listener.h"

#include <arpa/inet.h>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <netinet/in.h>
#include <sys/select.h>
#include <sys/socket.h>
#include <unistd.h>

#include "board.h"
#include "client_output.h"
#include "connection.h"
#include "protocol.h"
#include "server_state.h"
#include "signals.h"
#include "wake_ups.h"

namespace {

// After a failed accept() or fork(): long enough that a failure that persists cannot spin.
constexpr int FAILURE_PAUSE_SECONDS = 1;

void refuse_client()
{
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

// The listening socket is closed while the stop signals are still held back: a stop handled
// in between would close it a second time.
[[noreturn]] void run_connection_process(const sigset_t *waiting_mask)
{
    close(listen_socket);
    listen_socket = -1;
    sigset_t connection_mask = *waiting_mask;
    sigaddset(&connection_mask, SIGUSR2);  // no wake-up before the client has logged in
    sigprocmask(SIG_SETMASK, &connection_mask, nullptr);
    delivery_mark = FRESH_DELIVERY_MARK;

    serve_connection();

    if (client_socket >= 0) {
        close(client_socket);
        client_socket = -1;
    }
    if (getppid() == listener_pid)
        kill(listener_pid, SIGUSR1);
    exit(0);
}

}  // namespace

void open_listen_socket(unsigned short port)
{
    struct sockaddr_in address = {};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_ANY);

    listen_socket = socket(AF_INET, SOCK_STREAM, 0);
    if (listen_socket == -1)
        exit_server(-1, "socket");
    if (bind(listen_socket, reinterpret_cast<struct sockaddr *>(&address), sizeof address) == -1)
        exit_server(-1, "bind");
    if (listen(listen_socket, LISTEN_BACKLOG) == -1)
        exit_server(-1, "listen");
}

// Stop signals are held back everywhere but inside the waits, which let them through atomically:
// a stop can then neither fall between the test of keep_running and the wait, nor leave a closed
// descriptor in the wait's set. Wake-up requests too, so that a new connection process starts
// without them.
void run_accept_loop()
{
    sigset_t held_back = stop_signals();
    sigaddset(&held_back, SIGUSR2);
    sigset_t waiting_mask;
    sigprocmask(SIG_BLOCK, &held_back, &waiting_mask);
    sigset_t reaping;
    sigemptyset(&reaping);
    sigaddset(&reaping, SIGCHLD);

    while (keep_running) {
        struct timespec until_wake_up;
        struct timespec *wait = pass_on_wake_ups(&reaping, &until_wake_up);
        fd_set readable;
        FD_ZERO(&readable);
        FD_SET(listen_socket, &readable);
        int ready = pselect(listen_socket + 1, &readable, nullptr, nullptr, wait, &waiting_mask);
        if (ready == -1) {
            if (errno == EINTR)
                continue;
            perror("select");
            close(listen_socket);
            listen_socket = -1;
            break;
        }
        if (!FD_ISSET(listen_socket, &readable))
            continue;

        struct sockaddr_in peer;
        socklen_t peer_length = sizeof peer;
        client_socket =
            accept(listen_socket, reinterpret_cast<struct sockaddr *>(&peer), &peer_length);
        if (client_socket == -1) {
            int error = errno;
            if (error == EINTR)
                continue;
            perror("accept");
            if (listening_socket_failed(error)) {
                close(listen_socket);
                listen_socket = -1;
                break;
            }
            pause_after_failure(&waiting_mask);
            continue;
        }
        limit_send_time(client_socket);

        if (connection_count >= MAX_CONNECTIONS) {
            refuse_client();
            continue;
        }
        sigprocmask(SIG_BLOCK, &reaping, nullptr);
        pid_t pid = fork();
        if (pid == -1) {
            perror("fork");
            sigprocmask(SIG_UNBLOCK, &reaping, nullptr);
            refuse_client();
            pause_after_failure(&waiting_mask);
            continue;
        }
        if (pid == 0)
            run_connection_process(&waiting_mask);
        connection_count += 1;
        list_connection(pid);
        sigprocmask(SIG_UNBLOCK, &reaping, nullptr);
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
    if (listen_socket >= 0)
        close(listen_socket);
    if (board != nullptr)
        close_board(board_fd, board, board_map_length);
    exit(status);
}
