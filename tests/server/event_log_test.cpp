// chatd --log: the lines an operator reads on standard error (the journal, for the service), one
// per event, from a real chatd; handle names in UTF-8 with what cannot show escaped; and nothing
// at all without the option.
#include <csignal>
#include <map>
#include <string>
#include <vector>

#include "chatd_test_base.h"

namespace {

class EventLogTest : public ChatdTest {
protected:
    bool logged(const std::string &line, Milliseconds deadline = Milliseconds(5000))
    {
        return wait_until([&] { return server->error_output().find(line + "\n") != std::string::npos; },
                          deadline);
    }

    // The lines about peer (its address and port), without the "chatd: <peer>: " before them.
    std::vector<std::string> events_of(const std::string &peer)
    {
        std::vector<std::string> events;
        const std::string start = "chatd: " + peer + ": ";
        for (const std::string &line : error_lines())
            if (line.rfind(start, 0) == 0)
                events.push_back(line.substr(start.size()));
        return events;
    }
};

// Each kind of event once: a login, a logout, a time-out, a refusal by the per-address limit, a
// connection closed for not logging in in time, and a client that leaves; framed by the start and
// the stop. Lines of different connection processes may come in any order among them.
TEST_F(EventLogTest, EachEventOfEachConnectionIsOneLine)
{
    start(chatd_short_idle_program(),
          {"--log", "--listen", "127.0.0.1", "--max-per-address", "2", "--login-time", "2"});
    auto idle = connect(0, "127.0.0.1");
    idle->login("255000000", "alice");
    idle->send("LGOT\r\n");
    idle->read_until(END_LINE);
    idle->login("255000000", "alice");
    auto silent = connect_served("127.0.0.1");
    auto refused = connect(0, "127.0.0.1");
    std::string rest;
    EXPECT_TRUE(refused->wait_closed(&rest));
    auto leaving = connect(0, "127.0.0.2");
    leaving->login("000000255", "bob");
    std::string leaving_peer = local_address(leaving->fd());
    leaving->close();

    std::string idle_peer = local_address(idle->fd());
    ASSERT_TRUE(logged("chatd: " + idle_peer + ": closed: nothing received for " +
                           std::to_string(SHORT_IDLE_SECONDS) + " s",
                       Milliseconds((SHORT_IDLE_SECONDS + 4) * 1000)))
        << server->error_output();
    kill(server->pid(), SIGTERM);
    ASSERT_EQ(server->wait_exit(), 0);

    std::map<std::string, std::vector<std::string>> expected = {
        {idle_peer,
         {"connected", "login alice", "logout alice", "login alice", "time-out alice",
          "closed: nothing received for 4 s"}},
        {local_address(silent->fd()), {"connected", "closed: not logged in within 2 s"}},
        {local_address(refused->fd()), {"refused: its address holds --max-per-address 2"}},
        {leaving_peer, {"connected", "login bob", "logout bob", "closed by the client"}},
    };
    std::size_t lines_expected = 2;  // the start and the stop
    for (const auto &[peer, events] : expected) {
        EXPECT_EQ(events_of(peer), events) << peer;
        lines_expected += events.size();
    }
    std::vector<std::string> lines = error_lines();
    ASSERT_EQ(lines.size(), lines_expected) << server->error_output();
    EXPECT_EQ(lines.front(), "chatd: started: plain on 127.0.0.1:" + std::to_string(port) +
                                 ", TLS off, delivery on the 1-second tick, limits: login time "
                                 "2 s, 2 connections per address");
    EXPECT_EQ(lines.back(), "chatd: stopped by SIGTERM");
}

// Handle names come in code page 932 and go to the log in UTF-8. What does not show as itself
// (control characters, which the login refuses; bytes that are no code page 932; the user-defined
// area) is written as escapes of its bytes, and the backslash that begins them as \\, so that no
// name can pass for another or write anything into the log but its own line.
TEST_F(EventLogTest, ANameIsLoggedInUtf8WithWhatCannotShowEscaped)
{
    start(chatd_fast_program(), {"--log"});
    struct Case {
        std::string name;  // code page 932, as the literals of this file are
        std::string logged;
    } cases[] = {
        {"山田", u8"login 山田"},
        {"表示ソ", u8"login 表示ソ"},  // second bytes 0x5C: no backslash
        {"ｶﾀｶﾅ", u8"login ｶﾀｶﾅ"},
        {"a\\b", "login a\\\\b"},
        {"\x80\xa0\xfd\xff", "login \\x80\\xA0\\xFD\\xFF"},
        {"\xf0\x40user", "login \\xF0\\x40user"},  // the user-defined area
        {"\x81\x39", "login \\x819"},              // a lead byte before no trail byte
        {"red\x1b[31m", "login refused: red\\x1B[31m"},
        {"\x07\x08\x7f", "login refused: \\x07\\x08\\x7F"},
        {"山\x1b", u8"login refused: 山\\x1B"},
    };
    auto client = connect();
    for (const Case &c : cases) {
        client->send(std::string(LOGIN_COMMAND) + "000000000 " + c.name + "\r\n");
        if (c.logged.rfind("login refused", 0) == 0) {
            EXPECT_EQ(client->read_exactly(BAD_COMMAND_REPLY_LENGTH), BAD_COMMAND_REPLY) << c.logged;
        } else {
            client->read_until(END_LINE);
            client->send("LGOT\r\n");
            client->read_until(END_LINE);
        }
    }
    ASSERT_TRUE(logged("chatd: " + local_address(client->fd()) + ": " + cases[9].logged))
        << server->error_output();
    std::vector<std::string> logins;
    for (const std::string &event : events_of(local_address(client->fd())))
        if (event.rfind("login", 0) == 0)
            logins.push_back(event);
    ASSERT_EQ(logins.size(), std::size(cases));
    for (std::size_t i = 0; i < logins.size(); ++i)
        EXPECT_EQ(logins[i], cases[i].logged);
}

// chatd started by hand prints what it printed before there was a log: nothing, through a login,
// a refusal, a logout, a client leaving and a hangup of its terminal (SIGHUP to every process),
// which ends nothing: the clients chat on.
TEST_F(EventLogTest, WithoutLogNothingIsWrittenAndAHangupEndsNothing)
{
    start(chatd_fast_program(), {"--max-per-address", "2"});
    auto alice = connect();
    alice->login("255000000", "alice");
    auto bob = connect();
    bob->login("000000255", "bob");
    EXPECT_EQ(alice->read_until(END_LINE, FAST_TICK_DEADLINE),
              block(notice("000000255", "bob", LOGIN_NOTICE_FORMAT)));
    auto refused = connect();
    std::string rest;
    EXPECT_TRUE(refused->wait_closed(&rest));

    kill(-server->pid(), SIGHUP);
    bob->send("SEND still here\r\n");
    EXPECT_EQ(bob->read_until(END_LINE), block(record("000000255", "bob", "still here")));
    EXPECT_EQ(alice->read_until(END_LINE, FAST_TICK_DEADLINE),
              block(record("000000255", "bob", "still here")));
    alice->send("LGOT\r\n");
    alice->read_until(END_LINE);
    bob->close();
    EXPECT_TRUE(wait_until([&] { return server->connection_processes().size() == 1; },
                           Milliseconds(3000)));
    kill(server->pid(), SIGTERM);
    EXPECT_EQ(server->wait_exit(), 0);
    EXPECT_EQ(server->error_output(), "");
}

}  // namespace
