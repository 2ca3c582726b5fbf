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
#include "transport.h"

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

// No delivery block can fall inside the reply: deliveries are made only in the wait.
void write_error_reply(const char *reply, std::size_t length)
{
    write_to_client(reply, length);
}

// What the tick does: deliver what is new, and start the next tick.
void run_tick()
{
    deliver_new_records();
    alarm(TICK_SECONDS);
}

// The tick and wake-up handlers only mark a delivery due; it is made here, in the main flow, so
// that no handler ever runs inside OpenSSL, a post or a reply. Marks left from before a logout
// deliver nothing.
void make_due_deliveries(bool logged_in)
{
    bool tick = tick_due;
    bool wake_up = wake_up_due;
    tick_due = 0;
    wake_up_due = 0;
    if (!logged_in)
        return;
    if (tick)
        run_tick();
    else if (wake_up)
        deliver_new_records();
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
}

void log_out(LoginState &login)
{
    if (!login.logged_in) {
        write_error_reply(NOT_LOGGED_IN_REPLY, NOT_LOGGED_IN_REPLY_LENGTH);
        return;
    }
    login.logged_in = 0;
    post_notice(login, LOGOUT_NOTICE_FORMAT);
    alarm(0);
}

void reload(const LoginState &login)
{
    if (!login.logged_in) {
        write_error_reply(NOT_LOGGED_IN_REPLY, NOT_LOGGED_IN_REPLY_LENGTH);
        return;
    }
    run_tick();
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

// A client given up as stalled is served no further, whatever it has sent. TLS may need more of
// the socket before it gives text, or have to send first (bounded as any write).
int read_byte(char *byte, bool logged_in)
{
    if (client_stalled)
        return -1;
    while (unread_count <= 0) {
        if (wait_readable(client_socket, logged_in) <= 0)
            return -1;
        int received;
        do
            received = transport_read(receive_buffer, RECEIVE_BUFFER_SIZE);
        while (received == -1 && errno == EINTR);
        if (received == TRANSPORT_WANTS_READ)
            continue;
        if (received == TRANSPORT_WANTS_WRITE) {
            if (wait_for_socket(received, WRITE_TIMEOUT_SECONDS * MICROSECONDS_PER_SECOND) == 0)
                client_stalled = 1;
            continue;
        }
        if (received == -1)
            return -1;
        if (received == 0)
            return 0;
        note_receipt();
        unread_count = received;
        read_position = receive_buffer;
    }
    *byte = *read_position++;
    --unread_count;
    return 1;
}

// The only place where a connection process lets its deliveries in (signals.h), and where it makes
// those that have fallen due. Text that TLS holds already is read without a wait.
// The idle time-out is measured by the clock, so that no signal interrupting the wait (a tick, a
// stop signal from the terminal, a wake-up) shortens a client's time. A logged-in client's time
// runs out at the first interruption after it, normally its tick, as when the ticks were counted;
// a client that is not logged in has no tick, and its time runs out at the wait's own limit.
int wait_readable(int fd, bool logged_in)
{
    sigset_t waiting_mask = connection_waiting_mask(logged_in);
    for (bool interrupted = false;;) {
        take_pending_deliveries(waiting_mask);
        make_due_deliveries(logged_in);
        if (client_stalled)
            return -1;
        if (interrupted && !listener_alive())
            return -1;
        if (interrupted && idle_microseconds_left() <= 0)
            return 0;
        if (transport_pending())
            return 1;
        long long left = idle_microseconds_left();
        if (left <= 0 && !logged_in)
            return 0;
        fd_set readable;
        FD_ZERO(&readable);
        FD_SET(fd, &readable);
        struct timespec timeout = interval_from_microseconds(left);
        int ready = pselect(fd + 1, &readable, nullptr, nullptr, left > 0 ? &timeout : nullptr,
                            &waiting_mask);
        interrupted = ready == -1 && errno == EINTR;
        if (ready == -1 && !interrupted) {
            perror("select");
            return -1;
        }
        if (ready > 0)
            return ready;
    }
}
