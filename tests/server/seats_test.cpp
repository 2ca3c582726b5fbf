// chatd on a network shared with an unfriendly neighbour: the options that keep one party from
// taking every seat (--login-time, --max-per-address) and one flooder from drowning the others
// (--flood-limit). Off by default; on in the shipped systemd unit. All against chatd_fast.
#include <chrono>
#include <string>
#include <vector>

#include "chatd_test_base.h"

namespace {

using Clock = std::chrono::steady_clock;

// The clock starts at the connection: a client that keeps sending lines but never logs in is
// closed all the same. A login stops it for good: after a logout only the idle time-out applies.
TEST_F(ChatdTest, WithALoginTimeAConnectionThatDoesNotLogInIsClosed)
{
    const int login_seconds = 2;
    start(chatd_fast_program(), {"--login-time", std::to_string(login_seconds)});
    auto connected_at = Clock::now();
    auto silent = connect();
    auto talking = connect();
    auto logging_in = connect();
    EXPECT_EQ(logging_in->login("255000000", "guest"), block(""));

    std::string rest;
    const Milliseconds deadline(login_seconds * 1000 + 2000);
    while (!talking->wait_closed(&rest, Milliseconds(200)) &&
           Clock::now() - connected_at < deadline) {
        talking->send("X\r\n");
    }
    EXPECT_GE(Clock::now() - connected_at, Milliseconds(login_seconds * 1000 - 100))
        << "closed before its login time";
    EXPECT_LT(Clock::now() - connected_at, deadline) << "the talking one was not closed";
    EXPECT_TRUE(silent->wait_closed(&rest, Milliseconds(1000)));
    EXPECT_EQ(rest, "");

    logging_in->send("LGOT\r\n");
    logging_in->read_until(END_LINE);
    EXPECT_FALSE(logging_in->wait_closed(&rest, Milliseconds(1000))) << "closed after its login";
    logging_in->send("X\r\n");
    EXPECT_EQ(logging_in->read_exactly(BAD_COMMAND_REPLY_LENGTH), BAD_COMMAND_REPLY);
}

// Counted by the listener before the fork: the connection beyond the limit gets the full-server
// reply at once, and another address is served as before.
TEST_F(ChatdTest, WithAPerAddressLimitOneAddressCannotTakeEverySeat)
{
    start(chatd_fast_program(), {"--max-per-address", "3"});
    std::vector<std::unique_ptr<Client>> from_one;
    for (int i = 0; i < 3; ++i)
        from_one.push_back(connect_served("127.0.0.1"));
    auto refused = connect(0, "127.0.0.1");
    std::string rest;
    EXPECT_TRUE(refused->wait_closed(&rest));
    EXPECT_EQ(rest, MAX_CONNECTIONS_REPLY);

    std::vector<std::unique_ptr<Client>> from_another;
    for (int i = 0; i < 3; ++i) {
        from_another.push_back(connect(0, "127.0.0.2"));
        EXPECT_EQ(from_another.back()->login("000000255", "other" + std::to_string(i)),
                  block(""));
    }

    from_one.front()->close();
    ASSERT_TRUE(wait_until([&] { return server->connection_processes().size() == 5; },
                           Milliseconds(5000)));
    auto next = connect_served("127.0.0.1");
}

// The shipped unit's limits: twenty connections from one address that say nothing, opened again
// as soon as one is closed, leave the seats to the others.
TEST_F(ChatdTest, WithTheServicesLimitsTwentySilentConnectionsLeaveRoomForOthers)
{
    start(chatd_fast_program(),
          {"--login-time", "1", "--max-per-address", "5", "--flood-limit", "10/2"});
    Stallers neighbour(port, "127.0.0.1", MAX_CONNECTIONS);
    ASSERT_TRUE(wait_until([&] { return neighbour.opened() > 2 * MAX_CONNECTIONS; },
                           Milliseconds(10000)))
        << "the neighbour's connections were not closed and opened again";

    std::vector<std::unique_ptr<Client>> others;
    for (int i = 0; i < 5; ++i) {
        others.push_back(connect(0, "127.0.0.2"));
        EXPECT_EQ(others.back()->login("000000255", "other" + std::to_string(i)), block(""));
    }
    others.front()->send("SEND 皆さんこんにちは\r\n");
    std::string hello = record("000000255", "other0", "皆さんこんにちは");
    for (auto &other : others)
        EXPECT_NE(other->read_until(hello, FAST_TICK_DEADLINE).find(hello), std::string::npos);
}

// A client that posts far faster than the limit has its lines carried out later, never dropped:
// it and a reader find every one of them, in order.
TEST_F(ChatdTest, WithAFloodLimitAFlooderLosesNoLine)
{
    start(chatd_fast_program(), {"-i", "--flood-limit", "3/15"});
    auto reader = connect();
    reader->login("000000000", "reader");
    auto flooder = connect();
    flooder->login("255000000", "flood");
    reader->read_until(END_LINE, FAST_TICK_DEADLINE);  // the flooder's login notice

    std::string lines;
    std::vector<std::string> records;
    for (int i = 0; i < 40; ++i) {
        lines += std::string(SEND_COMMAND) + "line " + std::to_string(i) + "\r\n";
        records.push_back(record("255000000", "flood", "line " + std::to_string(i)));
    }
    flooder->send(lines);
    const Milliseconds deadline(10000);
    Transcript own = read_transcript(flooder->read_until(records.back() + END_LINE, deadline));
    EXPECT_EQ(own.fault, "");
    EXPECT_EQ(own.replies.size(), 0u);
    EXPECT_EQ(own.records, records);
    Transcript heard = read_transcript(reader->read_until(records.back() + END_LINE, deadline));
    EXPECT_EQ(heard.fault, "");
    EXPECT_EQ(heard.records, records);
}

// The lines a flooder has left in the socket's buffers are carried out only while it is there:
// one that has gone is logged out at once, not after every held-back line has been posted at the
// limit's pace (here 30 s of them), and a stop of the server reaches it as it reaches the others,
// although it sends faster than its tick, which each of its own deliveries restarts.
class FloodLimitHeldBackTest : public ChatdTest {
protected:
    // A reader, and a flooder whose lines from the fourth on are held back.
    void SetUp() override
    {
        ChatdTest::SetUp();
        start(chatd_fast_program(), {"--flood-limit", "3/2"});
        reader = connect(0, "127.0.0.2");
        reader->login("000000000", "reader");
        flooder = connect();
        flooder->login("255000000", "flood");
        std::string lines;
        for (int i = 0; i < 60; ++i)
            lines += std::string(SEND_COMMAND) + "line " + std::to_string(i) + "\r\n";
        flooder->send(lines);
        flooder->read_until(record("255000000", "flood", "line 3") + END_LINE, FAST_TICK_DEADLINE);
    }

    std::unique_ptr<Client> reader;
    std::unique_ptr<Client> flooder;
    const Milliseconds deadline{5000};
};

TEST_F(FloodLimitHeldBackTest, AFlooderThatLeavesIsLoggedOutAtOnce)
{
    flooder->close();
    std::string logout = notice("255000000", "flood", LOGOUT_NOTICE_FORMAT);
    std::string heard = reader->read_until(logout, deadline);
    EXPECT_NE(heard.find(logout), std::string::npos) << "not logged out after it left";
    EXPECT_EQ(heard.find(record("255000000", "flood", "line 59")), std::string::npos);
    EXPECT_TRUE(wait_until([&] { return server->connection_processes().size() == 1; }, deadline));
}

TEST_F(FloodLimitHeldBackTest, AStopReachesAFlooderThatIsHeldBack)
{
    kill(server->pid(), SIGTERM);
    EXPECT_EQ(server->wait_exit(), 0);
    std::string rest;
    EXPECT_TRUE(flooder->wait_closed(&rest, deadline)) << "the flooder's process goes on";
    ASSERT_GE(rest.size(), SERVER_STOPPED_REPLY_LENGTH);
    EXPECT_EQ(rest.substr(rest.size() - SERVER_STOPPED_REPLY_LENGTH), SERVER_STOPPED_REPLY);
    EXPECT_TRUE(reader->wait_closed(&rest, FAST_TICK_DEADLINE));
}

}  // namespace
