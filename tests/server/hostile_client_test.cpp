// chatd against clients that crowd it or misbehave: a burst of connections, clients that never
// read, signals falling into writes, posters racing each other, idle clients whose processes are
// signalled. All against chatd_fast on loopback.
#include <arpa/inet.h>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <unistd.h>
#include <vector>

#include "chatd_test_base.h"

namespace {

using Clock = std::chrono::steady_clock;

// Sends the rest of what a flooding client had pending, reading meanwhile, then ends its side
// and reads until the server closes. Returns everything received.
std::string finish_and_read_all(Client &client, std::string unsent)
{
    std::string received;
    wait_until(
        [&] {
            ssize_t sent = ::send(client.fd(), unsent.data(), unsent.size(), MSG_NOSIGNAL);
            if (sent > 0)
                unsent.erase(0, sent);
            received += read_available(client.fd());
            return unsent.empty();
        },
        Milliseconds(10000));
    client.half_close();
    std::string rest;
    EXPECT_TRUE(client.wait_closed(&rest, Milliseconds(10000)));
    return received + rest;
}

// A connection made without waiting, answered when it has received an error reply.
struct BurstConnection {
    int fd = -1;
    bool sent = false;
    std::string received;
};

TEST_F(ChatdTest, ABurstOfConnectionsIsAnsweredAtOnce)
{
    start();
    const int burst = 200;
    const std::string probe = "X\r\n";
    std::vector<BurstConnection> connections(burst);
    struct sockaddr_in address = {};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(port);
    for (BurstConnection &c : connections) {
        c.fd = socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
        ::connect(c.fd, reinterpret_cast<sockaddr *>(&address), sizeof address);
    }

    // Each is either served (the reply to its line) or refused (the refusal, at once).
    auto answered = [](const BurstConnection &c) {
        return c.received.rfind(BAD_COMMAND_REPLY, 0) == 0 ||
               c.received.rfind(MAX_CONNECTIONS_REPLY, 0) == 0;
    };
    int answered_count = 0;
    wait_until(
        [&] {
            answered_count = 0;
            for (BurstConnection &c : connections) {
                if (!c.sent && ::send(c.fd, probe.data(), probe.size(), MSG_NOSIGNAL) > 0)
                    c.sent = true;
                c.received += read_available(c.fd);
                answered_count += answered(c) ? 1 : 0;
            }
            return answered_count == burst;
        },
        Milliseconds(2000));
    EXPECT_EQ(answered_count, burst) << "connections answered within 2 s";
    for (BurstConnection &c : connections)
        close(c.fd);
}

// The flooder's process blocks writing its own deliveries; after the write bound it is given up:
// its connection ends as on the idle time-out, with the time-out notice for the others.
TEST_F(ChatdTest, AClientThatNeverReadsIsTimedOutAfterTheWriteBound)
{
    start();
    auto observer = connect();
    observer->login("000000000", "observer");
    auto flooder = connect(4096);
    flooder->login("000255000", "flood");
    const std::string flood_line = std::string(SEND_COMMAND) + std::string(200, 'f') + "\r\n";
    pid_t process = server->process_serving(flooder->fd());
    ASSERT_TRUE(flood_until_blocked(*flooder, process, [&] { return flood_line; }));
    auto blocked_at = Clock::now();

    const Milliseconds bound(FAST_WRITE_TIMEOUT_SECONDS * 1000);
    EXPECT_TRUE(reload_until_seen(*observer,
                                  notice("000255000", "flood", TIMEOUT_NOTICE_FORMAT),
                                  bound + FAST_TICK_DEADLINE));
    EXPECT_GE(Clock::now() - blocked_at, bound - Milliseconds(1000)) << "given up before the bound";
    EXPECT_TRUE(wait_until([&] { return server->connection_processes().size() == 1; },
                           Milliseconds(3000)));
}

// Signals falling into a delivery's write (a stop signal from the terminal here) neither cut the
// block short nor lose it: the client, reading at last, finds every one of its lines, each in a
// whole block.
TEST_F(ChatdTest, ADeliveryInterruptedBySignalsArrivesWhole)
{
    start();
    auto client = connect(4096);
    client->login("000255000", "flood");
    pid_t process = server->process_serving(client->fd());
    int posted = 0;
    auto numbered_text = [](int number) {
        char text[16];
        std::snprintf(text, sizeof text, "n%06d ", number);
        return text + std::string(200, 'f');
    };
    auto next_line = [&] { return std::string(SEND_COMMAND) + numbered_text(posted++) + "\r\n"; };
    std::string unsent;
    ASSERT_TRUE(flood_until_blocked(*client, process, next_line, &unsent));
    for (int signal_count = 0; signal_count < 3; ++signal_count) {
        kill(process, SIGINT);
        ASSERT_TRUE(wait_until([&] { return blocked_writing(process); }, Milliseconds(3000)));
    }

    Transcript transcript = read_transcript(finish_and_read_all(*client, unsent));
    EXPECT_EQ(transcript.fault, "");
    EXPECT_TRUE(transcript.replies.empty());
    std::vector<std::string> expected;
    for (int number = 0; number < posted; ++number)
        expected.push_back(record("000255000", "flood", numbered_text(number)));
    EXPECT_EQ(transcript.records, expected);
}

// A tick that falls due while the process posts waits for the post: held here by another
// process's lock on the board, the post's own delivery comes whole, then the tick finds nothing.
TEST_F(ChatdTest, ATickFallingDueDuringAPostWaitsForIt)
{
    start();
    auto client = connect();
    client->login("255000000", "guest");
    pid_t process = server->process_serving(client->fd());

    int board = hold_write_lock(board_path());
    ASSERT_NE(board, -1);
    client->send("SEND held\r\n");
    bool tick_held_back = wait_until(
        [&] {
            return signal_pending(process, SIGALRM) && system_call_sleeping_in(process) != -1;
        },
        FAST_TICK_DEADLINE);
    close(board);  // releases the lock
    EXPECT_TRUE(tick_held_back) << "no tick was held back while the post waited for the board";

    EXPECT_EQ(client->read_until(END_LINE), block(record("255000000", "guest", "held")));
    client->send("X\r\n");
    EXPECT_EQ(client->read_exactly(BAD_COMMAND_REPLY_LENGTH), BAD_COMMAND_REPLY)
        << "nothing between the post's block and the next reply";
}

// A delivery that falls due while an error reply is being written (to a client that does not
// read) waits for the reply to be written whole: the tick, and with -i the wake-ups of another
// client's posts.
TEST_F(ChatdTest, ADeliveryFallingDueDuringAnErrorReplyWaitsForIt)
{
    for (bool immediate : {false, true}) {
        start(chatd_fast_program(),
              immediate ? std::vector<std::string>{"-i"} : std::vector<std::string>{});
        auto client = connect(4096);
        client->login("255000000", "guest");
        pid_t process = server->process_serving(client->fd());
        std::string unsent;
        ASSERT_TRUE(flood_until_blocked(*client, process, [] { return std::string("X\r\n"); },
                                        &unsent));
        // The other client comes only now, so that a slow flood cannot time it out; it stays
        // until the transcript is read, so that its logout cannot fall into it.
        std::unique_ptr<Client> other;
        std::vector<std::string> expected;
        long long announced = wake_ups_announced(process);
        if (immediate) {
            other = connect();
            other->login("000000255", "other");
            other->send("SEND news\r\n");
            other->read_until(END_LINE);
            expected = {notice("000000255", "other", LOGIN_NOTICE_FORMAT),
                        record("000000255", "other", "news")};
        }
        // Both posts (the login notice and the line) wake the process while it writes.
        auto delivery_due = [&] {
            return immediate ? wake_ups_announced(process) >= announced + 2
                             : signal_pending(process, SIGALRM);
        };
        EXPECT_TRUE(wait_until(
            [&] { return blocked_writing(process) && delivery_due() && blocked_writing(process); },
            FAST_TICK_DEADLINE))
            << "no delivery fell due while the reply was being written; -i: " << immediate;

        Transcript transcript = read_transcript(finish_and_read_all(*client, unsent));
        EXPECT_EQ(transcript.fault, "");
        EXPECT_FALSE(transcript.replies.empty());
        for (const std::string &reply : transcript.replies)
            ASSERT_EQ(reply, BAD_COMMAND_REPLY);
        EXPECT_EQ(transcript.records, expected);
    }
}

// The idle time-out counts the clock from the last byte, not the signals that interrupt the wait:
// a silent client whose process is signalled again and again keeps its whole time.
TEST_F(ChatdTest, SignalsDoNotShortenTheIdleTime)
{
    start();
    auto before_last_byte = Clock::now();
    auto silent = connect_served();
    pid_t process = server->process_serving(silent->fd());

    std::string rest;
    bool closed = false;
    while (!closed &&
           Clock::now() - before_last_byte < std::chrono::seconds(FAST_IDLE_SECONDS + 3)) {
        kill(process, SIGINT);
        closed = silent->wait_closed(&rest, Milliseconds(100));
    }
    EXPECT_TRUE(closed);
    EXPECT_GE(Clock::now() - before_last_byte, std::chrono::seconds(FAST_IDLE_SECONDS));
    EXPECT_EQ(rest, "");
}

// Twenty clients post as fast as their own blocks come back, each waiting for its line before the
// next. Every line the server accepts comes back to its poster, however many others are posted
// meanwhile.
TEST_F(ChatdTest, EveryPosterSeesEachOfItsOwnLinesUnderLoad)
{
    start();
    struct Poster {
        std::unique_ptr<Client> client;
        std::string awaited;
        Clock::time_point posted_at;
        std::string received;
        int sequence = 0;
    };
    std::vector<Poster> posters(MAX_CONNECTIONS);
    for (int id = 0; id < MAX_CONNECTIONS; ++id) {
        posters[id].client = connect();
        posters[id].client->login("000000000", "p" + std::to_string(id));
    }
    auto post_next = [](Poster &poster, int id) {
        std::string text = "line " + std::to_string(poster.sequence++);
        poster.awaited = record("000000000", "p" + std::to_string(id), text);
        poster.received.clear();
        poster.posted_at = Clock::now();
        poster.client->send(std::string(SEND_COMMAND) + text + "\r\n");
    };
    for (int id = 0; id < MAX_CONNECTIONS; ++id)
        post_next(posters[id], id);

    int accepted = 0;
    int lost = 0;
    const auto own_wait = Milliseconds(2000);
    auto end = Clock::now() + std::chrono::seconds(3);
    while (Clock::now() < end) {
        std::vector<pollfd> readable;
        for (Poster &poster : posters)
            readable.push_back({poster.client->fd(), POLLIN, 0});
        poll(readable.data(), readable.size(), 100);
        for (int id = 0; id < MAX_CONNECTIONS; ++id) {
            Poster &poster = posters[id];
            poster.received += read_available(poster.client->fd());
            std::size_t own = poster.received.find(poster.awaited);
            if (own != std::string::npos &&
                poster.received.find(END_LINE, own) != std::string::npos) {
                ++accepted;
                post_next(poster, id);
            } else if (poster.received.find(BUSY_REPLY) != std::string::npos) {
                post_next(poster, id);  // not accepted: nothing to see
            } else if (Clock::now() - poster.posted_at > own_wait) {
                ++lost;
                ADD_FAILURE() << "never came back: " << poster.awaited;
                post_next(poster, id);
            }
        }
    }
    EXPECT_EQ(lost, 0);
    EXPECT_GT(accepted, 200) << "too few posts to make a load";
}

}  // namespace
