// The two newer commands against the real chatd: MEMB (who is logged in, in order of login, kept
// in the seat table) and HIST (the board's lines from before a login, once, never a line that
// also comes live); and a client of the four older commands, which sees exactly the bytes it saw
// before them.
#include <csignal>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <string>
#include <sys/syscall.h>
#include <unistd.h>
#include <vector>

#include "chatd_test_base.h"

namespace {

using Lines = std::vector<std::string>;

std::string member(const std::string &colour_code, const std::string &name)
{
    return colour_code + "\t" + name + "\r\n";
}

// Reads the reply to a HIST or MEMB, whose first line is the command's own line, and returns
// its lines between that line and END. What came before the reply goes to *before.
Lines read_reply(Client &client, const std::string &command_line, std::string *before = nullptr)
{
    std::string seen = client.read_until(command_line);
    if (before != nullptr)
        *before = seen.substr(0, seen.size() - command_line.size());
    Lines lines;
    for (std::string line; (line = client.read_until("\n")) != END_LINE;)
        lines.push_back(line);
    return lines;
}

Lines ask(Client &client, const std::string &command_line, std::string *before = nullptr)
{
    client.send(command_line);
    return read_reply(client, command_line, before);
}

Lines members_seen_by(Client &client)
{
    return ask(client, MEMBERS_LINE);
}

Lines history_of(Client &client, std::string *before = nullptr)
{
    return ask(client, HISTORY_LINE, before);
}

// A chat.dat whose board holds lines, oldest first, with the stamps 1, 2, 3 and on.
void write_board(const std::string &path, const Lines &lines)
{
    const std::size_t slot_size = BOARD_SIZE / BOARD_SLOTS;
    std::string file(BOARD_SIZE, '\0');
    for (std::size_t i = 0; i < lines.size(); ++i) {
        std::size_t slot = lines.size() - 1 - i;
        std::int32_t stamp = static_cast<std::int32_t>(i + 1);
        file.replace(slot * slot_size, sizeof stamp, reinterpret_cast<const char *>(&stamp),
                     sizeof stamp);
        file.replace(slot * slot_size + sizeof stamp, lines[i].size(), lines[i]);
    }
    std::ofstream(path, std::ios::binary) << file;
}

// Stops a process (SIGSTOP) for as long as it lives. A signal sent to it before it has stopped
// could still be handled first (signals are taken lowest number first): it waits until it has.
class Stopped {
public:
    explicit Stopped(pid_t pid) : pid_(pid)
    {
        kill(pid_, SIGSTOP);
        EXPECT_TRUE(wait_until([&] { return process_state(pid_) == 'T'; }, Milliseconds(3000)));
    }
    ~Stopped() { kill(pid_, SIGCONT); }
    Stopped(const Stopped &) = delete;
    Stopped &operator=(const Stopped &) = delete;

private:
    pid_t pid_;
};

// Seats are taken in the order of connecting; the roster keeps the order of login, also for one
// who logs in again on the same connection. The name is the one the server keeps: cut to 30
// bytes at a character boundary.
TEST_F(ChatdTest, TheRosterListsWhoIsLoggedInInOrderOfLogin)
{
    start();
    auto a = connect();
    auto b = connect();
    auto c = connect();
    auto never = connect();
    const std::string long_name = "あいうえおかきくけこさしすせそた";  // 32 bytes
    const std::string kept_name = "あいうえおかきくけこさしすせそ";    // 30 bytes
    c->login("000000255", "花子");
    a->login("255000000", long_name);
    b->login("000255000", "ソ能表");  // trail bytes 0x5C
    const Lines three = {member("000000255", "花子"), member("255000000", kept_name),
                         member("000255000", "ソ能表")};
    for (Client *asker : {a.get(), b.get(), c.get()})
        EXPECT_EQ(members_seen_by(*asker), three);

    a->send("LGOT\r\n");
    a->read_until(END_LINE);
    EXPECT_EQ(members_seen_by(*b), (Lines{three[0], three[2]}));
    a->login("128128128", "taro");
    EXPECT_EQ(members_seen_by(*c), (Lines{three[0], three[2], member("128128128", "taro")}));

    struct Case {
        const char *line;
        const char *reply;
    } logged_out[] = {
        {"MEMB\r\n", NOT_LOGGED_IN_REPLY},
        {"HIST\r\n", NOT_LOGGED_IN_REPLY},
        {"memb\r\n", BAD_COMMAND_REPLY},
        {"MEM\r\n", BAD_COMMAND_REPLY},
    };
    for (const Case &x : logged_out) {
        never->send(x.line);
        EXPECT_EQ(never->read_exactly(std::strlen(x.reply)), x.reply) << x.line;
    }
}

// Each way of leaving, with the listener stopped, so that it cannot reap the process and free its
// seat: the connection has taken itself off the roster before its notice. A killed process can
// do nothing: the listener's reaping takes it off.
TEST_F(ChatdTest, NobodyStaysOnTheRosterOnceGone)
{
    start(chatd_short_idle_program());
    auto observer = connect();
    observer->login("000000000", "observer");
    const std::string watching = member("000000000", "observer");
    enum class Way { LOG_OUT, CLOSE, TIME_OUT, KILLED };
    const struct Case {
        Way way;
        const char *name;
        const char *notice_format;
    } cases[] = {
        {Way::LOG_OUT, "logout", LOGOUT_NOTICE_FORMAT},
        {Way::CLOSE, "close", LOGOUT_NOTICE_FORMAT},
        {Way::TIME_OUT, "timeout", TIMEOUT_NOTICE_FORMAT},
        {Way::KILLED, "killed", nullptr},
    };
    for (const Case &c : cases) {
        auto user = connect();
        user->login("255000000", c.name);
        EXPECT_EQ(members_seen_by(*observer), (Lines{watching, member("255000000", c.name)}))
            << c.name;
        if (c.way == Way::KILLED) {
            kill(server->process_serving(user->fd()), SIGKILL);
            EXPECT_TRUE(wait_until([&] { return members_seen_by(*observer) == Lines{watching}; },
                                   Milliseconds(5000)))
                << "a ghost";
            continue;
        }
        Stopped listener(server->pid());
        if (c.way == Way::LOG_OUT)
            user->send("LGOT\r\n");
        else if (c.way == Way::CLOSE)
            user->close();
        std::string notice_seen = notice("255000000", c.name, c.notice_format);
        const Milliseconds deadline((SHORT_IDLE_SECONDS + 3) * 1000);
        EXPECT_TRUE(reload_until_seen(*observer, notice_seen, deadline)) << c.name;
        EXPECT_EQ(members_seen_by(*observer), Lines{watching}) << c.name;
    }
}

TEST_F(ChatdTest, TwentyUsersWithDoubleByteNamesAreListed)
{
    start();
    const char *names[] = {"花子", "太郎", "ｶﾀｶﾅ", "表示", "ソフト", "予定表", "能力", "十"};
    std::vector<std::unique_ptr<Client>> users;
    Lines expected;
    for (int i = 0; i < MAX_CONNECTIONS; ++i) {
        char colour_code[COLOUR_CODE_LENGTH + 1];
        std::snprintf(colour_code, sizeof colour_code, "%03d%03d%03d", i * 12, 255 - i * 12, i);
        std::string name = names[i % 8] + std::to_string(i);
        users.push_back(connect());
        users.back()->login(colour_code, name);
        expected.push_back(member(colour_code, name));
    }
    for (Client *asker : {users.front().get(), users.back().get()})
        EXPECT_EQ(members_seen_by(*asker), expected);
}

// A board that holds 0, 5 or 20 lines before the login: HIST gives them with the newcomer's own
// login notice (the newest, when its first delivery was made), as stored, oldest first, at most
// the 20 the board keeps; then never again. A line that came live before HIST is not in it.
TEST_F(ChatdTest, HistoryHoldsTheLinesFromBeforeTheLoginOnceOldestFirst)
{
    const struct Case {
        int on_board;
        bool live_line_first;
    } cases[] = {{0, false}, {5, true}, {20, false}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.on_board);
        server.reset();
        Lines history;
        for (int i = 1; i <= c.on_board; ++i)
            history.push_back(record("000128000", "先客", "行 " + std::to_string(i)));
        write_board(board_path(), history);
        start();

        auto newcomer = connect();
        EXPECT_EQ(newcomer->login("255000000", "花子"), block("")) << "no history unasked";
        history.push_back(notice("255000000", "花子", LOGIN_NOTICE_FORMAT));
        if (history.size() > static_cast<std::size_t>(BOARD_SLOTS))
            history.erase(history.begin());
        std::string live = record("255000000", "花子", "今");
        if (c.live_line_first) {
            newcomer->send("SEND 今\r\n");
            EXPECT_EQ(newcomer->read_until(END_LINE), block(live));
        }
        EXPECT_EQ(history_of(*newcomer), history);
        EXPECT_EQ(history_of(*newcomer), Lines{}) << "given twice";
        if (!c.live_line_first) {
            newcomer->send("SEND 今\r\n");
            EXPECT_EQ(newcomer->read_until(END_LINE), block(live));
        }
    }
}

// The newcomer's process is held while a line is posted, so that its delivery is due when HIST
// arrives: both are carried out, and the line comes once, live. (Mostly the delivery first: a
// process stopped in its wait takes the signal as it goes on. Held just outside it, it finds the
// line readable as it enters the wait, and the delivery comes at the next. With -i the wake-up
// waits in its epoll set alike.)
TEST_F(ChatdTest, HistoryAndALiveDeliveryDueAtTheSameMomentShareNoLine)
{
    for (bool immediate : {false, true}) {
        SCOPED_TRACE(immediate ? "-i" : "the tick");
        server.reset();
        std::string earlier = record("000128000", "先客", "前の行");
        write_board(board_path(), {earlier});
        start(chatd_fast_program(),
              immediate ? std::vector<std::string>{"-i"} : std::vector<std::string>{});
        auto poster = connect();
        poster->login("000000255", "taro");
        auto newcomer = connect();
        EXPECT_EQ(newcomer->login("255000000", "hanako"), block(""));

        // Held in its wait, where its tick has been armed (and with -i it takes wake-ups).
        pid_t process = server->process_serving(newcomer->fd());
        long waiting_call = immediate ? SYS_epoll_pwait : SYS_pselect6;
        ASSERT_TRUE(wait_until([&] { return system_call_sleeping_in(process) == waiting_call; },
                               Milliseconds(3000)));
        std::string live = record("000000255", "taro", "今の行");
        {
            Stopped held(process);
            long long announced = wake_ups_announced(process);
            poster->send("SEND 今の行\r\n");
            poster->read_until(live + END_LINE);
            EXPECT_TRUE(wait_until(
                [&] {
                    return immediate ? wake_ups_announced(process) > announced
                                     : signal_pending(process, SIGALRM);
                },
                FAST_TICK_DEADLINE))
                << "no delivery due";
            newcomer->send(HISTORY_LINE);
        }
        std::string before;
        EXPECT_EQ(read_reply(*newcomer, HISTORY_LINE, &before),
                  (Lines{earlier, notice("000000255", "taro", LOGIN_NOTICE_FORMAT),
                         notice("255000000", "hanako", LOGIN_NOTICE_FORMAT)}));
        std::string after = before.empty() ? newcomer->read_until(END_LINE) : "";
        EXPECT_EQ(before + after, block(live)) << "once, live";
        newcomer->send(RELOAD_LINE);
        newcomer->send("X\r\n");
        EXPECT_EQ(newcomer->read_exactly(BAD_COMMAND_REPLY_LENGTH), BAD_COMMAND_REPLY)
            << "nothing more";
    }
}

// The shipped build (its tick comes long after the busy replies): the login notice meets a busy
// board, so no delivery has been made when HIST comes. A busy HIST may be asked again; the one
// that goes through is the first delivery: what is on the board then is history, and only what
// comes after it is delivered live.
TEST_F(ChatdTest, AHistoryBeforeTheFirstDeliveryIsThatDelivery)
{
    start(chatd_program());
    auto poster = connect();
    poster->login("000000255", "taro");
    std::string earlier = record("000000255", "taro", "前の行");
    poster->send("SEND 前の行\r\n");
    poster->read_until(earlier + END_LINE);

    auto newcomer = connect();
    int lock = hold_write_lock(board_path());
    ASSERT_NE(lock, -1);
    newcomer->send("LGIN 255000000 hanako\r\n");
    EXPECT_EQ(newcomer->read_exactly(BUSY_REPLY_LENGTH), BUSY_REPLY) << "the login notice";
    newcomer->send(HISTORY_LINE);
    EXPECT_EQ(newcomer->read_exactly(BUSY_REPLY_LENGTH), BUSY_REPLY) << "the first HIST";
    close(lock);
    EXPECT_EQ(history_of(*newcomer),
              (Lines{notice("000000255", "taro", LOGIN_NOTICE_FORMAT), earlier}));
    EXPECT_EQ(members_seen_by(*poster),
              (Lines{member("000000255", "taro"), member("255000000", "hanako")}))
        << "a login whose notice was lost is a login";

    std::string later = record("000000255", "taro", "後の行");
    poster->send("SEND 後の行\r\n");
    poster->read_until(later + END_LINE);
    newcomer->send(RELOAD_LINE);
    EXPECT_EQ(newcomer->read_until(END_LINE), block(later));
}

// A client that knows only LGIN, SEND, RELD and LGOT, beside one that asks HIST and MEMB all the
// while: its whole transcript, with the tick and with -i, is the one the protocol has always
// given.
TEST_F(ChatdTest, AClientOfTheFourOlderCommandsSeesExactlyTodaysBytes)
{
    for (bool immediate : {false, true}) {
        SCOPED_TRACE(immediate ? "-i" : "the tick");
        start(chatd_fast_program(),
              immediate ? std::vector<std::string>{"-i"} : std::vector<std::string>{});
        auto old_client = connect();
        auto newer = connect();
        std::string expected;
        std::string received;
        // The old client sends line (if any) and reads the bytes it expects, exactly.
        auto step = [&](const std::string &line, const std::string &reply) {
            if (!line.empty())
                old_client->send(line);
            expected += reply;
            received += old_client->read_exactly(reply.size(), FAST_TICK_DEADLINE);
        };
        auto newer_asks = [&] {
            ask(*newer, HISTORY_LINE);
            ask(*newer, MEMBERS_LINE);
        };

        step("LGIN 255000000 old\r\n", block(""));
        newer->login("000000255", "newer");
        newer_asks();
        step("", block(notice("000000255", "newer", LOGIN_NOTICE_FORMAT)));
        step("SEND こんにちは\r\n", block(record("255000000", "old", "こんにちは")));
        newer_asks();
        newer->send("SEND どうも\r\n");
        step("", block(record("000000255", "newer", "どうも")));
        step("RELD\r\nX\r\n", BAD_COMMAND_REPLY);  // nothing new: RELD writes nothing
        step("LGOT\r\n", block(notice("255000000", "old", LOGOUT_NOTICE_FORMAT)));
        newer_asks();
        step("LGIN 000255000 old\r\n", block(notice("000255000", "old", LOGIN_NOTICE_FORMAT)));
        newer_asks();
        step("X\r\n", BAD_COMMAND_REPLY);
        EXPECT_EQ(received, expected);
        EXPECT_EQ(old_client->read_if_comes(END_LINE, Milliseconds(FAST_TICK_SECONDS * 1500)), "");
    }
}

}  // namespace
