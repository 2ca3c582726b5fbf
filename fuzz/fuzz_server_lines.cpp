// The server's handling of what a client sends, without sockets. The input is one connection's
// byte stream, cut into lines as the connection handler cuts it (at LF, at most 1022 bytes; a NUL
// ends a line's content). Each line goes through the protocol helpers, whose results must be
// record lines that the board can hold and the client can read back, and then through the
// connection handler itself, against a board in a temporary file, with the client's output going
// to /dev/null. The board must stay well formed, a SEND of a logged-in user must be its newest
// record, exactly as composed, and the roster (HIST and MEMB come too) must list the user exactly
// while it is logged in, with the name and colour it logged in with.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <unistd.h>

#include "board.h"
#include "connection.h"
#include "fuzz_check.h"
#include "lines.h"
#include "protocol.h"
#include "seats.h"
#include "server_state.h"
#include "text_checks.h"

namespace {

constexpr std::size_t LONGEST_LINE = RECEIVED_LINE_MAX;

struct User {
    int red = 0;
    int green = 0;
    int blue = 0;
    char name[HANDLE_NAME_FIELD_SIZE] = {};
};

bool begins_with(const char *line, const char *command, std::size_t length)
{
    return std::strncmp(line, command, length) == 0;
}

bool is_white_space(char c)
{
    return std::strchr(" \t\n\v\f\r", c) != nullptr;
}

// A composed record: fits its slot, ends its line, and reads back with the sender and colour it
// was made with and the text (or the start of it, when it had to be cut).
void check_record(const char *record, int length, const User &user, const char *sender,
                  const std::string &text)
{
    FUZZ_CHECK(length > 0 && length <= RECORD_LINE_MAX);
    FUZZ_CHECK(std::strlen(record) == static_cast<std::size_t>(length));
    FUZZ_CHECK(record[length - 1] == '\n');

    RecordFields fields;
    FUZZ_CHECK(parse_record_line(record, &fields) == 5);
    FUZZ_CHECK(fields.red == user.red && fields.green == user.green && fields.blue == user.blue);
    FUZZ_CHECK(std::strcmp(fields.name, sender) == 0);
    FUZZ_CHECK(text.compare(0, std::strlen(fields.text), fields.text) == 0);
    if (length < RECORD_LINE_MAX)
        FUZZ_CHECK(text == fields.text);
}

// LGIN: the name is 1 to HANDLE_NAME_WIDTH bytes without white space, or empty; the notices made
// with it are record lines.
void check_login(const char *line, User *user)
{
    User scanned = *user;
    scan_login_tail(line + LOGIN_COMMAND_LENGTH, &scanned.red, &scanned.green, &scanned.blue,
                    scanned.name);
    std::size_t name_length = strnlen(scanned.name, sizeof scanned.name);
    FUZZ_CHECK(name_length <= HANDLE_NAME_WIDTH);
    for (std::size_t i = 0; i < name_length; ++i)
        FUZZ_CHECK(!is_white_space(scanned.name[i]));
    if (name_length == 0)
        return;
    // Each component is at most three characters, so the colour code stays nine bytes.
    for (int component : {scanned.red, scanned.green, scanned.blue})
        FUZZ_CHECK(component >= -99 && component <= 999);
    *user = scanned;

    for (const char *format : {LOGIN_NOTICE_FORMAT, LOGOUT_NOTICE_FORMAT, TIMEOUT_NOTICE_FORMAT}) {
        char record[BOARD_TEXT_SIZE];
        int length = compose_notice(record, format, user->red, user->green, user->blue,
                                    user->name);
        FUZZ_CHECK(std::strstr(record, user->name) != nullptr);
        std::string text = record + COLOUR_CODE_LENGTH + 1 + NOTICE_SENDER_LENGTH + 1;
        text.resize(text.size() - 2);
        check_record(record, length, *user, NOTICE_SENDER, text);
    }
}

// SEND: the record carries the text behind "SEND " up to its first CR or LF, control characters
// replaced, cut to fit.
void check_send(const char *line, const User &user)
{
    if (user.name[0] == '\0')
        return;
    const char *text = line + SEND_COMMAND_LENGTH;
    char record[BOARD_TEXT_SIZE];
    int length = compose_send_record(record, user.red, user.green, user.blue, user.name, text);

    std::string body(text, std::strcspn(text, "\r\n"));
    for (char &c : body)
        if (is_control_character(c))
            c = CONTROL_CHARACTER_REPLACEMENT;
    check_record(record, length, user, user.name, body);
}

void check_line(const char *line, User *user)
{
    if (begins_with(line, LOGIN_COMMAND, LOGIN_COMMAND_LENGTH))
        check_login(line, user);
    else if (begins_with(line, SEND_COMMAND, SEND_COMMAND_LENGTH))
        check_send(line, *user);
}

// Every slot holds a record line and its zero; written slots are in the order of their posts.
void check_board()
{
    for (int slot = 0; slot < BOARD_SLOTS; ++slot) {
        const BoardRecord &record = board->slots[slot];
        FUZZ_CHECK(strnlen(record.text, BOARD_TEXT_SIZE) <= RECORD_LINE_MAX);
        if (slot + 1 < BOARD_SLOTS && board->slots[slot + 1].stamp != 0)
            FUZZ_CHECK(record.stamp > board->slots[slot + 1].stamp);
    }
}

void check_roster(const LoginState &login)
{
    RosterMember members[MAX_CONNECTIONS];
    int count = read_roster(members);
    FUZZ_CHECK(count == (login.logged_in ? 1 : 0));
    if (count == 1) {
        FUZZ_CHECK(std::strcmp(members[0].name, login.name) == 0);
        FUZZ_CHECK(members[0].red == login.red && members[0].green == login.green &&
                   members[0].blue == login.blue);
    }
}

// What the connection handler does with the line, and what the tick would do after it.
void carry_out_line(LoginState &login, const char *line)
{
    std::int32_t newest = board->slots[0].stamp;
    carry_out(login, line);
    check_board();
    check_roster(login);

    if (login.logged_in && begins_with(line, SEND_COMMAND, SEND_COMMAND_LENGTH)) {
        char record[BOARD_TEXT_SIZE];
        compose_send_record(record, login.red, login.green, login.blue, login.name,
                            line + SEND_COMMAND_LENGTH);
        FUZZ_CHECK(board->slots[0].stamp == newest + 1);
        FUZZ_CHECK(std::strcmp(board->slots[0].text, record) == 0);
    }

    deliver_new_records();
}

}  // namespace

// The connection handler arms the tick with alarm() (at a login, after a post, on RELD). The
// process's one real-time timer is libFuzzer's, which catches inputs that hang; the tick's work is
// done after each line instead.
extern "C" unsigned int alarm(unsigned int)
{
    return 0;
}

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    char folder[] = "/tmp/fuzz_server_lines.XXXXXX";
    if (mkdtemp(folder) == nullptr) {
        std::perror("mkdtemp");
        std::exit(1);
    }
    std::string path = std::string(folder) + "/chat.dat";
    board_map_length = BOARD_SIZE;
    board = open_board(&board_fd, path.c_str(), &board_map_length);
    if (board == nullptr)
        std::exit(1);
    // The mapping and the descriptor stay; nothing is left on disk.
    unlink(path.c_str());
    rmdir(folder);

    // The one connection sits in the first seat.
    open_seat_table();
    sit_in(0);
    mark_served();

    client_socket = open("/dev/null", O_WRONLY);
    if (client_socket == -1) {
        std::perror("/dev/null");
        std::exit(1);
    }
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    delivery_mark = FRESH_DELIVERY_MARK;  // a new connection
    leave_roster();
    LoginState login = {};
    User user;
    char line[LINE_BUFFER_SIZE];
    std::size_t position = 0;
    while (position < size) {
        std::size_t length = 0;
        while (position < size && length < LONGEST_LINE) {
            char byte = static_cast<char>(data[position++]);
            line[length++] = byte;
            if (byte == '\n')
                break;
        }
        line[length] = '\0';
        check_line(line, &user);
        carry_out_line(login, line);
    }
    return 0;
}
