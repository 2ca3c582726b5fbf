// The real chatd on a free loopback port in a temporary directory, driven by TCP clients: the
// protocol as specified. One test watches the shipped build's five-second tick.
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <sys/socket.h>
#include <unistd.h>
#include <vector>

#include "chatd_test_base.h"

namespace {

TEST_F(ChatdTest, TheSampleExchange)
{
    start();
    auto b = connect();
    EXPECT_EQ(b->login("000000255", "guest2"), block(""));

    auto a = connect();
    EXPECT_EQ(a->login("255000000", "guest1"), block(""));  // not its own login notice
    std::string login_notice = notice("255000000", "guest1", LOGIN_NOTICE_FORMAT);
    EXPECT_EQ(b->read_until(END_LINE, FAST_TICK_DEADLINE), block(login_notice));

    std::string greeting = record("255000000", "guest1", "こんにちは 皆さん");
    a->send("SEND こんにちは 皆さん\r\n");
    EXPECT_EQ(a->read_until(END_LINE), block(greeting));
    EXPECT_EQ(b->read_until(END_LINE, FAST_TICK_DEADLINE), block(greeting));

    // Nothing new: RELD writes nothing, so the next bytes are the reply to the next line.
    a->send("RELD\r\nX\r\n");
    EXPECT_EQ(a->read_exactly(BAD_COMMAND_REPLY_LENGTH), BAD_COMMAND_REPLY);

    a->send("LGIN 000255000 guest1\r\n");
    EXPECT_EQ(a->read_exactly(ALREADY_LOGGED_IN_REPLY_LENGTH), ALREADY_LOGGED_IN_REPLY);

    a->close();
    EXPECT_EQ(b->read_until(END_LINE, FAST_TICK_DEADLINE),
              block(notice("255000000", "guest1", LOGOUT_NOTICE_FORMAT)));
}

TEST_F(ChatdTest, FaultyLinesDrawErrorRepliesAndTheConnectionStays)
{
    start();
    struct Case {
        const char *line;
        const char *reply;
    };
    const Case logged_out[] = {
        {"SEND hello\r\n", NOT_LOGGED_IN_REPLY}, {"RELD\r\n", NOT_LOGGED_IN_REPLY},
        {"LGOT\r\n", NOT_LOGGED_IN_REPLY},       {"SEND\r\n", BAD_COMMAND_REPLY},
        {"LGIN\r\n", BAD_COMMAND_REPLY},         {"send hello\r\n", BAD_COMMAND_REPLY},
        {"\r\n", BAD_COMMAND_REPLY},             {"LGIN 255000000\r\n", BAD_COMMAND_REPLY},
        {"LGIN 255000000 \r\n", BAD_COMMAND_REPLY},
    };
    const Case logged_in[] = {
        {"LGIN 000255000 other\r\n", ALREADY_LOGGED_IN_REPLY},
        {"lgot\r\n", BAD_COMMAND_REPLY},
        {"RELDX\r\n", ""},  // RELD with more on the line; nothing new, so no output
        {"SEND\r\n", BAD_COMMAND_REPLY},
    };

    auto client = connect();
    for (const Case &c : logged_out) {
        client->send(c.line);
        EXPECT_EQ(client->read_exactly(std::strlen(c.reply)), c.reply) << c.line;
    }
    EXPECT_EQ(client->login("001002003", "guest"), block(""));
    for (const Case &c : logged_in) {
        client->send(c.line);
        if (*c.reply != '\0') {
            EXPECT_EQ(client->read_exactly(std::strlen(c.reply)), c.reply) << c.line;
        }
    }
    client->send("SEND still here\r\n");
    EXPECT_EQ(client->read_until(END_LINE), block(record("001002003", "guest", "still here")));
}

TEST_F(ChatdTest, LoginScansNamesAndColoursAsTheProtocolSays)
{
    start();
    const std::string name_30(30, 'n');
    struct Case {
        std::string login_tail;
        std::string colour_code;
        std::string name;
    } cases[] = {
        {"1 2 3 " + name_30 + "X", "001002003", name_30},  // a 31-byte name logs in with 30
        {"255000000guest", "255000000", "guest"},
        {"255255255 white", "255255255", "white"},
        {"+01-0+0 signs", "001000000", "signs"},
    };
    // Every client stays connected, so that no logout notice falls into another's block.
    std::vector<std::unique_ptr<Client>> clients;
    for (const Case &c : cases) {
        clients.push_back(connect());
        Client *client = clients.back().get();
        client->send(std::string(LOGIN_COMMAND) + c.login_tail + "\r\n");
        EXPECT_EQ(client->read_until(END_LINE), block(""));
        client->send("SEND x\r\n");
        EXPECT_EQ(client->read_until(END_LINE), block(record(c.colour_code, c.name, "x")))
            << c.login_tail;
    }
}

TEST_F(ChatdTest, LogoutThenLoginAgainWithAnotherColourOnTheSameConnection)
{
    start();
    auto client = connect();
    client->login("255000000", "guest1");
    client->send("LGOT\r\n");
    EXPECT_EQ(client->read_until(END_LINE),
              block(notice("255000000", "guest1", LOGOUT_NOTICE_FORMAT)));

    client->send("LGIN 000255000\r\n");  // no name, also after a logout
    EXPECT_EQ(client->read_exactly(BAD_COMMAND_REPLY_LENGTH), BAD_COMMAND_REPLY);
    client->send("SEND lost\r\n");
    EXPECT_EQ(client->read_exactly(NOT_LOGGED_IN_REPLY_LENGTH), NOT_LOGGED_IN_REPLY);

    EXPECT_EQ(client->login("000255000", "guest2"),
              block(notice("000255000", "guest2", LOGIN_NOTICE_FORMAT)));
    client->send("SEND green\r\n");
    EXPECT_EQ(client->read_until(END_LINE), block(record("000255000", "guest2", "green")));
}

TEST_F(ChatdTest, LinesAreFramedAtLfAnd1022Bytes)
{
    start();
    auto observer = connect();
    observer->login("000000000", "observer");
    auto client = connect();
    client->login("255000000", "guest1");
    observer->read_until(END_LINE, FAST_TICK_DEADLINE);  // guest1's login notice

    // 1500 bytes: a line of 1022 bytes without LF, then one of 478.
    std::string text(1500 - SEND_COMMAND_LENGTH - 2, 'a');
    client->send(std::string(SEND_COMMAND) + text + "\r\n");
    std::string cut = record("255000000", "guest1", std::string(242 - 6, 'a'));
    EXPECT_EQ(cut.size(), static_cast<std::size_t>(RECORD_LINE_MAX));
    EXPECT_EQ(client->read_until(END_LINE), block(cut));
    EXPECT_EQ(client->read_exactly(BAD_COMMAND_REPLY_LENGTH), BAD_COMMAND_REPLY);

    // A last line without LF is still carried out, before the end of input.
    client->send("SEND bye");
    client->half_close();
    std::string bye = record("255000000", "guest1", "bye");
    std::string logout = notice("255000000", "guest1", LOGOUT_NOTICE_FORMAT);
    std::string seen = observer->read_until(logout, FAST_TICK_DEADLINE);
    ASSERT_NE(seen.find(logout), std::string::npos) << seen;
    EXPECT_LT(seen.find(bye), seen.find(logout)) << "the line, then the logout notice";
}

TEST_F(ChatdTest, TheTwentyFirstConnectionIsRefusedUntilOneLeaves)
{
    start();
    std::vector<std::unique_ptr<Client>> clients;
    for (int i = 0; i < MAX_CONNECTIONS; ++i)
        clients.push_back(connect_served());

    auto refused = connect();
    std::string rest;
    EXPECT_TRUE(refused->wait_closed(&rest));
    EXPECT_EQ(rest, MAX_CONNECTIONS_REPLY);
    EXPECT_EQ(server->connection_processes().size(), static_cast<std::size_t>(MAX_CONNECTIONS));

    clients.front()->close();
    ASSERT_TRUE(wait_until([&] { return server->connection_processes().size() < 20; },
                           Milliseconds(5000)));
    auto next = connect_served();
}

// Connection processes that end together send coalescing signals, and a killed one sends
// none: the count must follow the processes that have really ended.
TEST_F(ChatdTest, TwentyLeavingAtOnceAndAKilledProcessFreeTheirPlaces)
{
    start();
    std::vector<std::unique_ptr<Client>> clients;
    for (int i = 0; i < MAX_CONNECTIONS; ++i)
        clients.push_back(connect_served());
    clients.clear();
    ASSERT_TRUE(wait_until([&] { return server->connection_processes().empty(); },
                           Milliseconds(5000)));

    for (int i = 0; i < MAX_CONNECTIONS; ++i)
        clients.push_back(connect_served());
    std::vector<pid_t> processes = server->connection_processes();
    ASSERT_EQ(processes.size(), static_cast<std::size_t>(MAX_CONNECTIONS));
    kill(processes.front(), SIGKILL);
    ASSERT_TRUE(wait_until([&] { return server->connection_processes().size() < 20; },
                           Milliseconds(5000)));
    auto next = connect_served();
}

// A client that posts without ever reading fills its connection and leaves its process blocked
// in a write (until the write bound gives it up); the others must go on chatting meanwhile.
TEST_F(ChatdTest, AClientThatNeverReadsStallsNobodyElse)
{
    start();
    auto a = connect();
    a->login("255000000", "alice");
    auto b = connect();
    b->login("000000255", "bob");
    auto flooder = connect(4096);
    flooder->login("000255000", "flood");

    const std::string flood_line = std::string(SEND_COMMAND) + std::string(200, 'f') + "\r\n";
    ASSERT_TRUE(flood_until_blocked(*flooder, server->process_serving(flooder->fd()),
                                    [&] { return flood_line; }));

    for (int round = 0; round < 2; ++round) {
        std::string from_a = record("255000000", "alice", "round " + std::to_string(round));
        a->send("SEND round " + std::to_string(round) + "\r\n");
        std::string own = a->read_until(from_a + END_LINE, Milliseconds(3000));
        EXPECT_NE(own.find(from_a + END_LINE), std::string::npos) << "alice's own block";
        EXPECT_EQ(own.find(BUSY_REPLY), std::string::npos);
        std::string at_b = b->read_until(from_a, FAST_TICK_DEADLINE);
        EXPECT_NE(at_b.find(from_a), std::string::npos) << "alice's line at bob";

        std::string from_b = record("000000255", "bob", "reply " + std::to_string(round));
        b->send("SEND reply " + std::to_string(round) + "\r\n");
        EXPECT_NE(b->read_until(from_b + END_LINE, Milliseconds(3000)).find(from_b), std::string::npos);
        EXPECT_NE(a->read_until(from_b, FAST_TICK_DEADLINE).find(from_b), std::string::npos);
    }
}

// A write to a reset connection fails without ending the process: every line that arrived
// before the reset is posted, and the connection ends with a notice.
TEST_F(ChatdTest, AConnectionResetByItsClientEndsWithANoticeAndLosesNoLine)
{
    start();
    auto observer = connect();
    observer->login("000000000", "observer");

    auto quiet = connect();
    quiet->login("010010010", "quiet");
    quiet->reset();
    EXPECT_NE(observer->read_until(notice("010010010", "quiet", TIMEOUT_NOTICE_FORMAT),
                                   FAST_TICK_DEADLINE).find("quiet"),
              std::string::npos);

    auto burst = connect();
    burst->login("020020020", "burst");
    burst->send("SEND one\r\nSEND two\r\nSEND three\r\n");
    burst->reset();
    std::string seen;
    for (const char *text : {"one", "two", "three"}) {
        std::string line = record("020020020", "burst", text);
        seen = observer->read_until(line, FAST_TICK_DEADLINE);
        EXPECT_NE(seen.find(line), std::string::npos) << text;
    }
    // Which notice depends on whether the reset is first seen by a read (time-out notice) or
    // by a write (logout notice at the following end of input); either way one is posted.
    std::string logout = notice("020020020", "burst", LOGOUT_NOTICE_FORMAT);
    std::string timeout = notice("020020020", "burst", TIMEOUT_NOTICE_FORMAT);
    std::string ending = seen;
    wait_until(
        [&] {
            ending += observer->read_if_comes(END_LINE, Milliseconds(100));
            return ending.find(logout) != std::string::npos ||
                   ending.find(timeout) != std::string::npos;
        },
        FAST_TICK_DEADLINE);
    EXPECT_TRUE(ending.find(logout) != std::string::npos ||
                ending.find(timeout) != std::string::npos)
        << ending;

    EXPECT_TRUE(wait_until([&] { return server->connection_processes().size() == 1; },
                           Milliseconds(5000)));
}

TEST_F(ChatdTest, IdleConnectionsAreClosedAfterTheTimeOut)
{
    start();
    auto silent = connect();
    auto observer = connect();
    observer->login("000000000", "observer");
    auto idle = connect();
    idle->login("123123123", "idle");

    // The observer keeps sending, so that only the other two fall silent.
    std::string timeout_notice = notice("123123123", "idle", TIMEOUT_NOTICE_FORMAT);
    Milliseconds deadline((FAST_IDLE_SECONDS + 3) * 1000);
    EXPECT_TRUE(reload_until_seen(*observer, timeout_notice, deadline));

    std::string rest;
    EXPECT_TRUE(idle->wait_closed(&rest, FAST_TICK_DEADLINE));
    EXPECT_EQ(rest, block(timeout_notice));  // its last block holds its own notice
    EXPECT_TRUE(silent->wait_closed(&rest, deadline));
    EXPECT_EQ(rest, "");
}

// Any received byte restarts the idle time, also the first half of a line. On the build whose
// idle time-out is short.
TEST_F(ChatdTest, HalfALineRestartsTheIdleTime)
{
    start(chatd_short_idle_program());
    auto logged_out = connect_served();
    auto logged_in = connect();
    logged_in->login("123123123", "half");
    std::string rest;
    const Milliseconds before_half_a_line(SHORT_IDLE_SECONDS * 1000 / 2);
    ASSERT_FALSE(logged_out->wait_closed(&rest, before_half_a_line));

    for (Client *client : {logged_out.get(), logged_in.get()})
        client->send("SEND par");
    const Milliseconds almost_idle((SHORT_IDLE_SECONDS - 1) * 1000);
    EXPECT_FALSE(logged_out->wait_closed(&rest, almost_idle)) << "closed before its idle time";
    EXPECT_FALSE(logged_in->wait_closed(&rest, Milliseconds(1))) << "closed before its idle time";

    struct Case {
        Client *client;
        std::string last_bytes;
    } cases[] = {
        {logged_out.get(), ""},
        {logged_in.get(), block(notice("123123123", "half", TIMEOUT_NOTICE_FORMAT))},
    };
    for (const Case &c : cases) {
        EXPECT_TRUE(c.client->wait_closed(&rest, FAST_TICK_DEADLINE));
        EXPECT_EQ(rest, c.last_bytes);
    }
}

TEST_F(ChatdTest, StopSignalEndsTheListenerAndLoggedInClientsAreTold)
{
    start();
    auto client = connect();
    client->login("255000000", "guest1");
    client->send("SEND last\r\n");
    client->read_until(END_LINE);
    std::string board_before = board_file();

    kill(server->pid(), SIGTERM);
    EXPECT_EQ(server->wait_exit(), 0);
    EXPECT_EQ(server->error_output(), "");

    std::string rest;
    EXPECT_TRUE(client->wait_closed(&rest, FAST_TICK_DEADLINE));
    EXPECT_EQ(rest, SERVER_STOPPED_REPLY);
    EXPECT_EQ(board_file(), board_before);  // no notice is posted
}

TEST_F(ChatdTest, ASecondServerOnATakenPortLeavesTheFirstUndisturbed)
{
    start();
    auto client = connect();
    client->login("255000000", "guest1");
    client->send("SEND before\r\n");
    client->read_until(END_LINE);
    std::string board_before = board_file();

    Chatd second(chatd_fast_program(), directory.path(), std::to_string(port), "second");
    EXPECT_EQ(second.wait_exit(), 255);
    EXPECT_EQ(second.error_output(),
              "bind 0.0.0.0:" + std::to_string(port) + ": Address already in use\n");
    EXPECT_EQ(board_file(), board_before);

    client->send("SEND after\r\n");
    EXPECT_EQ(client->read_until(END_LINE), block(record("255000000", "guest1", "after")));
}

// The shipped build: deliveries to others come on the real five-second tick, and the end of the
// listener is noticed at the next one.
TEST_F(ChatdTest, ShippedServerDeliversOnTheFiveSecondTick)
{
    start(chatd_program());
    const Milliseconds tick_deadline(TICK_SECONDS * 1000 + 2000);
    auto a = connect();
    a->login("255000000", "guest1");
    auto b = connect();
    b->login("000000255", "guest2");
    EXPECT_EQ(a->read_until(END_LINE, tick_deadline),
              block(notice("000000255", "guest2", LOGIN_NOTICE_FORMAT)));

    b->send("SEND hello\r\n");
    EXPECT_EQ(b->read_until(END_LINE), block(record("000000255", "guest2", "hello")));
    EXPECT_EQ(a->read_until(END_LINE, tick_deadline),
              block(record("000000255", "guest2", "hello")));

    kill(server->pid(), SIGTERM);
    EXPECT_EQ(server->wait_exit(), 0);
    std::string rest;
    EXPECT_TRUE(a->wait_closed(&rest, tick_deadline));
    EXPECT_EQ(rest, SERVER_STOPPED_REPLY);
}

}  // namespace
