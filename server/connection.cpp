#include "connection.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <sys/select.h>
#include <unistd.h>

#include "board.h"
#include "client_output.h"
#include "event_log.h"
#include "flood_limit.h"
#include "lines.h"
#include "monotonic_clock.h"
#include "seats.h"
#include "server_state.h"
#include "service_notify.h"
#include "signals.h"
#include "text_checks.h"
#include "transport.h"
#include "wake_ups.h"

namespace {

static_assert(RECEIVED_LINE_MAX < LINE_BUFFER_SIZE, "a received line and its zero");

// One read() may bring several lines and one line may need several reads: the buffer lives as
// long as the process.
char receive_buffer[RECEIVE_BUFFER_SIZE];
int unread_count = 0;
const char *read_position = receive_buffer;

// When the client's last byte arrived (the connection's start before the first): the idle
// time-out runs from here by the clock.
long long last_received = 0;

// With --login-time: when the connection is closed unless it has logged in by then.
constexpr long long NO_DEADLINE = -1;
long long login_deadline = NO_DEADLINE;

// A wait without a time limit. (What a wait can come to: wake_ups.h.)
constexpr long long NO_LIMIT = -1;

bool listener_alive()
{
    return getppid() == listener_pid;
}

void note_receipt()
{
    last_received = monotonic_microseconds();
}

// How long the connection may still wait for its client: what is left of its idle time, and
// before its first login of its login time.
long long time_left(bool logged_in)
{
    long long now = monotonic_microseconds();
    long long left = IDLE_TIMEOUT_SECONDS * MICROSECONDS_PER_SECOND - (now - last_received);
    if (!logged_in && login_deadline != NO_DEADLINE && login_deadline - now < left)
        left = login_deadline - now;
    return left;
}

// Over: its client given up as stalled, or the listener gone. The listener is looked for when a
// wait begins (a client that sends more often than the tick, which each of its deliveries
// restarts, may never see its wait interrupted) and after a signal has interrupted it, but not at
// each wake-up, which would put a system call on the delivery path.
bool connection_over(bool look_for_listener)
{
    return client_stalled || (look_for_listener && !listener_alive());
}

bool line_begins_with(const char *line, const char *command, std::size_t command_length)
{
    return std::strncmp(line, command, command_length) == 0;
}

// No delivery block can fall inside the reply: deliveries are made only in the waits.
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

// Makes the deliveries that are due: the tick's, and a wake-up's (woken) when this server's posts
// tell of something new, at once or when the rate lets it (wake_ups.h). At the top of a wait that
// comes from elsewhere (fresh), first lets in a tick held back since the last wait. The tick's
// handler only marks it due; it is delivered here, in the main flow, as a wake-up is, so that no
// handler ever runs inside OpenSSL, a post or a reply. A mark left from before a logout delivers
// nothing.
void make_due_deliveries(bool fresh, bool woken, bool logged_in)
{
    if (fresh)
        take_pending_tick(connection_waiting_mask());
    bool tick = tick_due;
    tick_due = 0;
    bool held_back_due = held_back_delivery_due();
    if (!logged_in)
        return;
    if (tick)
        run_tick();
    else if ((held_back_due || woken) && news_after(delivery_mark) &&
             (held_back_due || !hold_back_wake_up()))
        deliver_new_records();
}

// What a wait may take: the time left (left, or NO_LIMIT), but no longer than until a delivery
// held back for the rate is due.
long long wait_limit(long long left)
{
    long long held_back = until_held_back_delivery();
    if (held_back == NO_HELD_BACK_DELIVERY)
        return left;
    return left == NO_LIMIT || held_back < left ? held_back : left;
}

// The wait itself: until fd is readable (fd -1: no descriptor), a wake-up comes (while they are
// taken), microseconds have passed (or without a limit), or a signal that waiting_mask lets in
// comes. Returns the number of ready descriptors, 0 when the time ran out, or a WAIT_ value.
int wait_for(int fd, long long microseconds, const sigset_t &waiting_mask)
{
    if (wake_ups_taken())
        return wait_for_wake_up(fd, microseconds, waiting_mask);
    fd_set readable;
    FD_ZERO(&readable);
    if (fd >= 0)
        FD_SET(fd, &readable);
    struct timespec timeout = interval_from_microseconds(microseconds);
    int ready = pselect(fd + 1, fd >= 0 ? &readable : nullptr, nullptr, nullptr,
                        microseconds == NO_LIMIT ? nullptr : &timeout, &waiting_mask);
    if (ready == -1)
        return errno == EINTR ? WAIT_INTERRUPTED : WAIT_FAILED;
    return ready;
}

// The only places where a connection process makes its deliveries (signals.h) are its waits:
// this one for its client, and the flood limit's. Text that TLS holds already is read without a
// wait. The idle time-out is measured by the clock, so that nothing that ends the wait early (a
// tick, a stop signal from the terminal, a wake-up) shortens a client's time. A logged-in
// client's time runs out at the first interruption by a signal after it, normally its tick, as
// when the ticks were counted; a client that is not logged in has no tick, and its time runs out
// at the wait's own limit. A wake-up is no interruption. Returns more than 0 when fd is readable,
// 0 when the time is up, -1 when the wait failed or the connection is over.
int wait_readable(int fd, bool logged_in)
{
    sigset_t waiting_mask = connection_waiting_mask();
    for (bool fresh = true, interrupted = false, woken = false;; fresh = false) {
        make_due_deliveries(fresh, woken, logged_in);
        if (connection_over(fresh || interrupted))
            return -1;
        long long left = time_left(logged_in);
        if (left <= 0 && (interrupted || !logged_in))
            return 0;
        if (transport_pending())
            return 1;
        int ready = wait_for(fd, wait_limit(left > 0 ? left : NO_LIMIT), waiting_mask);
        if (ready == WAIT_FAILED) {
            perror("select");
            return -1;
        }
        if (ready > 0)
            return ready;
        interrupted = ready == WAIT_INTERRUPTED;
        woken = ready == WAIT_WOKEN;
    }
}

// With --flood-limit: waits until the client's next line is due, making deliveries meanwhile.
// The lines that the limit holds back are carried out only while their client is there: one that
// has gone (its output broken) would otherwise go on posting, on the roster and in its seat, for
// as long as what it left in the socket's buffers lasts, hours at the limit's pace. Returns 1 when
// the connection goes on, 0 when its client has gone (as at the end of its input), -1 when it is
// over. The log tells the first slowing only.
int wait_for_flood_limit(bool logged_in)
{
    static bool logged = false;
    sigset_t waiting_mask = connection_waiting_mask();
    bool fresh = true;
    bool interrupted = false;
    bool woken = false;
    for (long long delay = flood_delay(); delay > 0; delay = flood_delay(), fresh = false) {
        if (!logged)
            log_event("%s: flood limit: further lines are read at %d a second", client_peer,
                      flood_limit.rate);
        logged = true;
        make_due_deliveries(fresh, woken, logged_in);
        if (connection_over(fresh || interrupted))
            return -1;
        if (client_output_broken()) {
            log_event("%s: the client has gone: the lines that the flood limit held back are "
                      "not carried out", client_peer);
            return 0;
        }
        int outcome = wait_for(-1, wait_limit(delay), waiting_mask);
        interrupted = outcome == WAIT_INTERRUPTED;
        woken = outcome == WAIT_WOKEN;
    }
    return 1;
}

// A client given up as stalled is served no further, whatever it has sent. TLS may need more of
// the socket before it gives text, or have to send first (bounded as any write). Returns 1 when a
// byte was stored, 0 at end of input, -1 on a read error, the idle time-out, a stalled client or
// the listener's end.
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

// Reads up to and including an LF, at most longest bytes, and puts a zero behind them. Returns a
// positive count, 0 at end of input before the first byte, -1 as read_byte. logged_in decides
// when the idle time-out is noticed (see wait_readable).
int read_line(char *line, int longest, bool logged_in)
{
    int stored = 0;
    while (stored < longest) {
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

// Nobody may log in under a name that reads as the sender of the server's notices, nor with a
// control character in the name (a terminal client would run it), nor with a colour number that
// is no colour (it would show as white, or light grey, on the log's white page).
bool may_log_in(const LoginState &login)
{
    if (login.name[0] == '\0' || holds_control_character(login.name) ||
        reads_as_notice_sender(login.name))
        return false;
    const int components[] = {login.red, login.green, login.blue};
    for (int component : components)
        if (component < 0 || component > COLOUR_COMPONENT_MAX)
            return false;
    return true;
}

// The listener tells the service manager how many users are logged in: under one, it is told
// whenever the roster changes.
void tell_listener_of_roster()
{
    if (service_notify_on() && listener_alive())
        kill(listener_pid, SIGUSR1);
}

// On the roster before the login notice is posted, off it before the logout or time-out notice:
// a client that asks on seeing a notice finds the roster changed already.
void join_roster(const LoginState &login)
{
    RosterMember member = {login.red, login.green, login.blue, {}};
    std::memcpy(member.name, login.name, std::strlen(login.name) + 1);
    enter_roster(member);
    tell_listener_of_roster();
}

void quit_roster()
{
    leave_roster();
    tell_listener_of_roster();
}

// "<peer>: <event> <name>" in the log.
void log_user_event(const char *event, const char *name)
{
    if (!event_log)
        return;
    char shown[LOGGED_NAME_SIZE];
    name_for_log(name, shown);
    log_event("%s: %s %s", client_peer, event, shown);
}

void post_notice(const LoginState &login, const char *notice_format)
{
    char record[BOARD_TEXT_SIZE];
    compose_notice(record, notice_format, login.red, login.green, login.blue, login.name);
    post_record(record);
}

// The name's 30 bytes may end inside a double-byte character: its lead byte alone would join
// the first byte of the notice's text into another character.
void log_in(LoginState &login, const char *line)
{
    if (login.logged_in) {
        write_error_reply(ALREADY_LOGGED_IN_REPLY, ALREADY_LOGGED_IN_REPLY_LENGTH);
        return;
    }
    scan_login_tail(line + LOGIN_COMMAND_LENGTH, &login.red, &login.green, &login.blue,
                    login.name);
    login.name[whole_characters_length(login.name, std::strlen(login.name))] = '\0';
    if (!may_log_in(login)) {
        if (login.name[0] == '\0')
            log_event("%s: login refused: no name", client_peer);
        else
            log_user_event("login refused:", login.name);
        write_error_reply(BAD_COMMAND_REPLY, BAD_COMMAND_REPLY_LENGTH);
        return;
    }
    join_roster(login);
    post_notice(login, LOGIN_NOTICE_FORMAT);
    login.logged_in = 1;  // also when the notice met a busy board
    login_deadline = NO_DEADLINE;
    alarm(TICK_SECONDS);
    take_wake_ups(true);
    log_user_event("login", login.name);
}

// For LGOT, and for a client that has gone while logged in.
void end_login(LoginState &login)
{
    login.logged_in = 0;
    login.history_spent = 1;  // a later login on this connection has seen everything since
    quit_roster();
    post_notice(login, LOGOUT_NOTICE_FORMAT);
    alarm(0);
    take_wake_ups(false);
    log_user_event("logout", login.name);
}

void log_out(LoginState &login)
{
    if (!login.logged_in) {
        write_error_reply(NOT_LOGGED_IN_REPLY, NOT_LOGGED_IN_REPLY_LENGTH);
        return;
    }
    end_login(login);
}

void reload(const LoginState &login)
{
    if (!login.logged_in) {
        write_error_reply(NOT_LOGGED_IN_REPLY, NOT_LOGGED_IN_REPLY_LENGTH);
        return;
    }
    run_tick();
}

// Once per connection: the board's lines from before its login. A busy board leaves it to be
// asked again.
void give_history(LoginState &login)
{
    if (!login.logged_in) {
        write_error_reply(NOT_LOGGED_IN_REPLY, NOT_LOGGED_IN_REPLY_LENGTH);
        return;
    }
    if (login.history_spent) {
        char empty[HISTORY_LINE_LENGTH + END_LINE_LENGTH];
        std::memcpy(empty, HISTORY_LINE, HISTORY_LINE_LENGTH);
        std::memcpy(empty + HISTORY_LINE_LENGTH, END_LINE, END_LINE_LENGTH);
        write_to_client(empty, sizeof empty);
        return;
    }
    login.history_spent = deliver_history();
}

void list_members(const LoginState &login)
{
    if (!login.logged_in) {
        write_error_reply(NOT_LOGGED_IN_REPLY, NOT_LOGGED_IN_REPLY_LENGTH);
        return;
    }
    RosterMember members[MAX_CONNECTIONS];
    int count = read_roster(members);
    char reply[MEMBERS_REPLY_MAX + 1];
    std::memcpy(reply, MEMBERS_LINE, MEMBERS_LINE_LENGTH);
    std::size_t length = MEMBERS_LINE_LENGTH;
    for (int i = 0; i < count; ++i)
        length += compose_member_line(reply + length, members[i].red, members[i].green,
                                      members[i].blue, members[i].name);
    std::memcpy(reply + length, END_LINE, END_LINE_LENGTH);
    write_to_client(reply, length + END_LINE_LENGTH);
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
    else if (line_begins_with(line, HISTORY_COMMAND, HISTORY_COMMAND_LENGTH))
        give_history(login);
    else if (line_begins_with(line, MEMBERS_COMMAND, MEMBERS_COMMAND_LENGTH))
        list_members(login);
    else
        write_error_reply(BAD_COMMAND_REPLY, BAD_COMMAND_REPLY_LENGTH);
}

// Why the connection is over when reading it has failed: what the wait gave up on, or the read
// itself (read_error: its errno).
void log_end(int read_error)
{
    long long now = monotonic_microseconds();
    if (client_stalled)
        log_event("%s: closed: the client took no output for %d s", client_peer,
                  WRITE_TIMEOUT_SECONDS);
    else if (!listener_alive())
        log_event("%s: closed: the server has stopped", client_peer);
    else if (now - last_received >= IDLE_TIMEOUT_SECONDS * MICROSECONDS_PER_SECOND)
        log_event("%s: closed: nothing received for %d s", client_peer, IDLE_TIMEOUT_SECONDS);
    else if (login_deadline != NO_DEADLINE && now >= login_deadline)
        log_event("%s: closed: not logged in within %d s", client_peer, login_time_seconds);
    else
        log_event("%s: closed: reading failed: %s", client_peer,
                  read_error != 0 ? std::strerror(read_error) : "TLS failure");
}

void serve_connection()
{
    char line[LINE_BUFFER_SIZE];
    LoginState login = {};
    note_receipt();
    if (immediate_delivery)
        open_connection_waits(client_socket);
    if (login_time_seconds > 0)
        login_deadline = last_received + login_time_seconds * MICROSECONDS_PER_SECOND;

    for (;;) {
        errno = 0;
        int result = wait_for_flood_limit(login.logged_in);
        if (result > 0)
            result = read_line(line, RECEIVED_LINE_MAX, login.logged_in);
        if (result == 0) {
            // The client has gone: the delivery that the notice makes must write nothing.
            client_socket = -1;
            if (login.logged_in)
                end_login(login);
            log_event("%s: closed by the client", client_peer);
            return;
        }
        if (result < 0) {
            int read_error = errno;
            if (login.logged_in) {
                login.logged_in = 0;
                quit_roster();
                if (listener_alive()) {
                    post_notice(login, TIMEOUT_NOTICE_FORMAT);
                    log_user_event("time-out", login.name);
                } else {
                    write_error_reply(SERVER_STOPPED_REPLY, SERVER_STOPPED_REPLY_LENGTH);
                }
                alarm(0);
            }
            log_end(read_error);
            return;
        }
        carry_out(login, line);
        count_line();
    }
}
