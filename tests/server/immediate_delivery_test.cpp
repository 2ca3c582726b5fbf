// chatd -i: every post wakes every logged-in connection, which delivers at once instead of at its
// next tick. Without -i the tick alone delivers to others, as before.
#include <algorithm>
#include <chrono>
#include <csignal>
#include <thread>
#include <unistd.h>
#include <vector>

#include "chatd_test_base.h"

namespace {

using Clock = std::chrono::steady_clock;

// The record lines that name posted in stream, one after another; the stream holds whole blocks.
std::string lines_of(const std::string &stream, const std::string &name)
{
    Transcript transcript = read_transcript(stream);
    EXPECT_EQ(transcript.fault, "");
    std::string lines;
    for (const std::string &line : transcript.records)
        if (line.find("\t" + name + "\t") == COLOUR_CODE_LENGTH)
            lines += line;
    return lines;
}

// Whether process, asleep in its wait, sleeps on while poster posts text: the post is announced
// (every connection that takes wake-ups is woken) and process has not been woken by it.
bool sleeps_through_a_post(pid_t process, Client &poster, const std::string &text)
{
    if (!wait_until([&] { return system_call_sleeping_in(process) != -1; }, Milliseconds(3000)))
        return false;
    long woken = times_woken(process);
    long long announced = wake_ups_announced(process);
    poster.send(std::string(SEND_COMMAND) + text + "\r\n");
    poster.read_until(text + "\r\n" + END_LINE);
    return wait_until([&] { return wake_ups_announced(process) > announced; },
                      Milliseconds(3000)) &&
           times_woken(process) == woken;
}

// The shipped build, whose tick is five seconds: only a wake-up delivers within one.
TEST_F(ChatdTest, OthersReceiveALineAtOnceOnlyWithImmediateDelivery)
{
    const Milliseconds well_before_a_tick(1000);
    const Milliseconds tick_deadline(TICK_SECONDS * 1000 + 2000);
    for (bool immediate : {true, false}) {
        start(chatd_program(),
              immediate ? std::vector<std::string>{"-i"} : std::vector<std::string>{});
        auto a = connect();
        a->login("255000000", "alice");
        auto b = connect();
        b->login("000255000", "bob");
        auto c = connect();
        c->login("000000255", "carol");
        auto not_logged_in = connect_served();

        std::string hello = record("255000000", "alice", "hello");
        a->send("SEND hello\r\n");
        EXPECT_NE(a->read_until(hello + END_LINE).find(hello), std::string::npos);
        if (!immediate) {
            EXPECT_EQ(b->read_if_comes(hello, well_before_a_tick).find(hello), std::string::npos)
                << "delivered before bob's tick without -i";
            EXPECT_NE(b->read_until(hello + END_LINE, tick_deadline).find(hello),
                      std::string::npos);
            continue;
        }
        for (Client *other : {b.get(), c.get()}) {
            std::string seen = other->read_until(hello + END_LINE, well_before_a_tick);
            EXPECT_NE(seen.find(hello + END_LINE), std::string::npos) << "not delivered at once";
        }
        // Only a logged-in connection is woken: not one that has not logged in, nor one that
        // has logged out. Not a byte of a block comes to either.
        pid_t process = server->process_serving(not_logged_in->fd());
        EXPECT_FALSE(takes_wake_ups(process));
        EXPECT_TRUE(sleeps_through_a_post(process, *a, "while not logged in"));
        pid_t logged_out = server->process_serving(c->fd());
        EXPECT_TRUE(takes_wake_ups(logged_out));
        c->send("LGOT\r\n");
        c->read_until(notice("000000255", "carol", LOGOUT_NOTICE_FORMAT) + END_LINE);
        EXPECT_FALSE(takes_wake_ups(logged_out));
        EXPECT_TRUE(sleeps_through_a_post(logged_out, *a, "after the logout"));
        for (Client *quiet : {not_logged_in.get(), c.get()}) {
            quiet->send("X\r\n");
            EXPECT_EQ(quiet->read_exactly(BAD_COMMAND_REPLY_LENGTH), BAD_COMMAND_REPLY);
        }
    }
}

// Twenty lines one right after another: after the first ten, the listener's deliveries are held
// back to one per 20 ms. The one held back still comes at once, long before a tick, with every
// line in order (the board holds twenty: none may be missing).
TEST_F(ChatdTest, AListenerHeldBackForTheRateGetsEveryLineBeforeItsTick)
{
    const Milliseconds well_before_a_tick(1000);
    start(chatd_program(), {"-i"});
    auto listener = connect();
    listener->login("000000255", "listener");
    auto poster = connect();
    poster->login("255000000", "poster");
    listener->read_until(notice("255000000", "poster", LOGIN_NOTICE_FORMAT) + END_LINE);

    std::string lines;
    std::string last;
    for (int i = 0; i < BOARD_SLOTS; ++i) {
        last = record("255000000", "poster", "line " + std::to_string(i));
        poster->send("SEND line " + std::to_string(i) + "\r\n");
        poster->read_until(last + END_LINE);
        lines += last;
    }
    EXPECT_EQ(lines_of(listener->read_until(last + END_LINE, well_before_a_tick), "poster"), lines);
}

// Sixty lines at 40 a second, more than the 20 that a tick could bring: each listener is woken
// and gets every line, in order.
TEST_F(ChatdTest, NineteenListenersAndOnePosterLoseNothing)
{
    start(chatd_program(), {"-i"});
    std::vector<std::unique_ptr<Client>> listeners;
    for (int i = 0; i < MAX_CONNECTIONS - 1; ++i) {
        listeners.push_back(connect());
        listeners.back()->login("000000000", "l" + std::to_string(i));
    }
    auto poster = connect();
    poster->login("255000000", "poster");

    const int posts = 60;
    const Milliseconds POST_INTERVAL(25);
    std::string lines;
    for (int i = 0; i < posts; ++i) {
        std::string line = record("255000000", "poster", "line " + std::to_string(i));
        poster->send("SEND line " + std::to_string(i) + "\r\n");
        poster->read_until(line + END_LINE);
        lines += line;
        std::this_thread::sleep_for(POST_INTERVAL);
    }
    std::string last = record("255000000", "poster", "line " + std::to_string(posts - 1));
    for (auto &listener : listeners)
        EXPECT_EQ(lines_of(listener->read_until(last + END_LINE, Milliseconds(3000)), "poster"),
                  lines);
}

// A listener that says nothing while others post every 100 ms is woken again and again; it is
// still timed out only after the full idle time since its last byte.
TEST_F(ChatdTest, WakeUpsDoNotShortenTheIdleTime)
{
    start(chatd_fast_program(), {"-i"});
    auto poster = connect();
    poster->login("255000000", "poster");
    auto before_last_byte = Clock::now();
    auto listener = connect();
    listener->login("000000255", "listener");

    std::string timeout_notice = notice("000000255", "listener", TIMEOUT_NOTICE_FORMAT);
    std::string seen;
    EXPECT_TRUE(wait_until(
        [&] {
            poster->send("SEND again\r\n");
            seen += poster->read_if_comes(END_LINE, Milliseconds(100));
            return seen.find(timeout_notice) != std::string::npos;
        },
        Milliseconds((FAST_IDLE_SECONDS + 4) * 1000)));
    EXPECT_GE(Clock::now() - before_last_byte, std::chrono::seconds(FAST_IDLE_SECONDS));

    // Its last block ends with its own notice; the poster's newest lines may come before it.
    std::string rest;
    EXPECT_TRUE(listener->wait_closed(&rest));
    std::string last_block_end = timeout_notice + END_LINE;
    ASSERT_GE(rest.size(), last_block_end.size());
    EXPECT_EQ(rest.substr(rest.size() - last_block_end.size()), last_block_end) << "its last block";
}

// Ctrl+C in a terminal signals the whole process group: the listener stops, and every logged-in
// client is told by its connection process, with or without -i. chatd stays in the group it was
// started in, so that the terminal reaches it.
TEST_F(ChatdTest, CtrlCStopsTheServerAndEveryConnectionTellsItsClient)
{
    for (bool immediate : {false, true}) {
        start(chatd_fast_program(),
              immediate ? std::vector<std::string>{"-i"} : std::vector<std::string>{});
        auto a = connect();
        a->login("255000000", "alice");
        auto b = connect();
        b->login("000000255", "bob");
        b->send("SEND before\r\n");
        b->read_until(END_LINE);
        for (pid_t process : server->connection_processes())
            EXPECT_EQ(getpgid(process), server->pid()) << "moved out of the group";

        kill(-server->pid(), SIGINT);
        EXPECT_EQ(server->wait_exit(), 0);
        for (Client *client : {a.get(), b.get()}) {
            std::string rest;
            EXPECT_TRUE(client->wait_closed(&rest, FAST_TICK_DEADLINE));
            std::size_t reply = rest.size() - std::min(rest.size(), SERVER_STOPPED_REPLY_LENGTH);
            EXPECT_EQ(rest.substr(reply), SERVER_STOPPED_REPLY) << immediate;
        }
    }
}

}  // namespace
