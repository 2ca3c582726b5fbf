#include "connection.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <sys/select.h>
#include <unistd.h>

#include "board.h"
#include "client_output.h"
#include "lines.h"
#include "monotonic_clock.h"
#include "server_state.h"
#include "signals.h"
#include "wake_ups.h"

namespace {

// One read() may bring several lines and one line may need several reads: the buffer lives as
// long as the process.
char receive_buffer[RECEIVE_BUFFER_SIZE];
int unread_count = 0;
const char *read_position = receive_buffer;

// When the client's last byte arrived (the connection's start before the first): the idle
// time-out runs from here by the clock.
long long last_received = 0;

bool listener_alive()
{
    return getppid() == listener_pid;
}

void note_receipt()
{
    last_received = monotonic_microseconds();
}

long long idle_microseconds_left()
{
    long long idle = monotonic_microseconds() - last_received;
    return IDLE_TIMEOUT_SECONDS * MICROSECONDS_PER_SECOND - idle;
}

bool line_begins_with(const char *line, const char *command, std::size_t command_length)
{
    return std::strncmp(line, command, command_length) == 0;
}

// Deliveries are held back, so that no delivery block falls inside the reply.
void write_error_reply(const char *reply, std::size_t length)
{
    sigset_t saved_mask;
    block_deliveries(&saved_mask);
    write_to_client(reply, length);
    restore_signal_mask(&saved_mask);
}

// Nobody may post under the name the server's own notices carry.
bool is_notice_sender(const char *name)
{
    return std::strcmp(name, NOTICE_SENDER) == 0;
}

void post_notice(const LoginState &login, const char *notice_format)
{
    char record[BOARD_TEXT_SIZE];
    compose_notice(record, notice_format, login.red, login.green, login.blue, login.name);
    post_record(record);
}

void log_in(LoginState &login, const char *line)
{
    if (login.logged_in) {
        write_error_reply(ALREADY_LOGGED_IN_REPLY, ALREADY_LOGGED_IN_REPLY_LENGTH);
        return;
    }
    scan_login_tail(line + LOGIN_COMMAND_LENGTH, &login.red, &login.green, &login.blue,
                    login.name);
    if (login.name[0] == '\0' || is_notice_sender(login.name)) {
        write_error_reply(BAD_COMMAND_REPLY, BAD_COMMAND_REPLY_LENGTH);
        return;
    }
    post_notice(login, LOGIN_NOTICE_FORMAT);
    login.logged_in = 1;  // also when the notice met a busy board
    alarm(TICK_SECONDS);
    let_wake_ups_in();
}

void log_out(LoginState &login)
{
    if (!login.logged_in) {
        write_error_reply(NOT_LOGGED_IN_REPLY, NOT_LOGGED_IN_REPLY_LENGTH);
        return;
    }
    login.logged_in = 0;
    hold_wake_ups_back();
    post_notice(login, LOGOUT_NOTICE_FORMAT);
    alarm(0);
}

void reload(const LoginState &login)
{
    if (!login.logged_in) {
        write_error_reply(NOT_LOGGED_IN_REPLY, NOT_LOGGED_IN_REPLY_LENGTH);
        return;
    }
    raise(SIGALRM);
}

void send_text(const LoginState &login, const char *line)
{
    if (!login.logged_in) {
        write_error_reply(NOT_LOGGED_IN_REPLY, NOT_LOGGED_IN_REPLY_LENGTH);
        return;
    }
    char record[BOARD_TEXT_SIZE];
    compose_send_record(record, login.red, login.green, login.blue, login.name,
                        line + SEND_COMMAND_LENGTH);
    post_record(record);
}

}  // namespace

void carry_out(LoginState &login, const char *line)
{
    if (line_begins_with(line, LOGIN_COMMAND, LOGIN_COMMAND_LENGTH))
        log_in(login, line);
    else if (line_begins_with(line, LOGOUT_COMMAND, LOGOUT_COMMAND_LENGTH))
        log_out(login);
    else if (line_begins_with(line, RELOAD_COMMAND, RELOAD_COMMAND_LENGTH))
        reload(login);
    else if (line_begins_with(line, SEND_COMMAND, SEND_COMMAND_LENGTH))
        send_text(login, line);
    else
        write_error_reply(BAD_COMMAND_REPLY, BAD_COMMAND_REPLY_LENGTH);
}

void serve_connection()
{
    char line[LINE_BUFFER_SIZE];
    LoginState login = {};
    note_receipt();

    for (;;) {
        int result = read_line(line, LINE_BUFFER_SIZE - 1, login.logged_in);
        if (result <= 0)
            hold_wake_ups_back();  // the connection ends: no more deliveries from wake-ups
        if (result == 0) {
            // The client has gone: the delivery that the notice makes must write nothing.
            client_socket = -1;
            if (login.logged_in) {
                login.logged_in = 0;
                post_notice(login, LOGOUT_NOTICE_FORMAT);
                alarm(0);
            }
            return;
        }
        if (result < 0) {
            if (!login.logged_in)
                return;
            login.logged_in = 0;
            if (listener_alive())
                post_notice(login, TIMEOUT_NOTICE_FORMAT);
            else
                write_error_reply(SERVER_STOPPED_REPLY, SERVER_STOPPED_REPLY_LENGTH);
            alarm(0);
            return;
        }
        carry_out(login, line);
    }
}

int read_line(char *line, int size, bool logged_in)
{
    int stored = 0;
    while (stored < size - 1) {
        char byte;
        int result = read_byte(&byte, logged_in);
        if (result < 0)
            return -1;
        if (result == 0) {
            if (stored == 0)
                return 0;
            break;
        }
        line[stored++] = byte;
        if (byte == '\n')
            break;
    }
    line[stored] = '\0';
    return stored;
}

// A client given up as stalled is served no further, whatever it has sent.
int read_byte(char *byte, bool logged_in)
{
    if (client_stalled)
        return -1;
    if (unread_count <= 0) {
        if (wait_readable(client_socket, logged_in) <= 0)
            return -1;
        ssize_t received;
        do
            received = read(client_socket, receive_buffer, RECEIVE_BUFFER_SIZE);
        while (received == -1 && errno == EINTR);
        if (received == -1)
            return -1;
        if (received == 0)
            return 0;
        note_receipt();
        unread_count = static_cast<int>(received);
        read_position = receive_buffer;
    }
    *byte = *read_position++;
    --unread_count;
    return 1;
}

// The idle time-out is measured by the clock, so that no signal interrupting the wait (a tick, a
// stop signal from the terminal, a delivery) shortens a client's time. A logged-in client's time
// runs out at the first interruption after it, normally its tick, as when the ticks were counted;
// a client that is not logged in has no tick, and its time runs out at the wait's own limit.
int wait_readable(int fd, bool logged_in)
{
    for (;;) {
        long long left = idle_microseconds_left();
        if (left <= 0 && !logged_in)
            return 0;
        fd_set readable;
        FD_ZERO(&readable);
        FD_SET(fd, &readable);
        struct timeval timeout = {static_cast<time_t>(left / MICROSECONDS_PER_SECOND),
                                  static_cast<suseconds_t>(left % MICROSECONDS_PER_SECOND)};
        int ready = select(fd + 1, &readable, nullptr, nullptr, left > 0 ? &timeout : nullptr);
        if (ready == -1) {
            if (errno != EINTR) {
                perror("select");
                return -1;
            }
            if (!listener_alive() || client_stalled)
                return -1;
            if (idle_microseconds_left() <= 0)
                return 0;
            continue;
        }
        if (ready == 0)
            continue;  // the time is up; a logged-in client's tick ends it
        if (FD_ISSET(fd, &readable))
            return ready;
    }
}
