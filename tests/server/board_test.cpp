// The message board against a chat.dat in a temporary directory, with deliveries read from the
// other end of a socket pair.
#include <climits>
#include <csignal>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <string>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "board.h"
#include "server_fixture.h"
#include "server_state.h"
#include "signals.h"

namespace {

class BoardTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        path = directory.path() + "/chat.dat";
        struct sigaction action = {};
        action.sa_handler = tick_handler;
        sigaddset(&action.sa_mask, SIGALRM);
        ASSERT_EQ(sigaction(SIGALRM, &action, nullptr), 0);
        int ends[2];
        ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, ends), 0);
        server_end = ends[0];
        client_end = ends[1];
        open();
    }

    void TearDown() override
    {
        alarm(0);
        close_board(board_fd, board, board_map_length);
        board = nullptr;
        client_socket = -1;
        close(server_end);
        close(client_end);
    }

    void open()
    {
        board_map_length = BOARD_SIZE;
        board = open_board(&board_fd, path.c_str(), &board_map_length);
        ASSERT_NE(board, nullptr);
    }

    void reopen()
    {
        close_board(board_fd, board, board_map_length);
        open();
    }

    // A post, as the connection handler makes it; the tick it re-arms is taken back so that no
    // delivery comes later than the test expects.
    void post(const std::string &line)
    {
        post_record(line.c_str());
        alarm(0);
    }

    void post_unseen(const std::string &line)
    {
        client_socket = -1;
        post(line);
        client_socket = server_end;
    }

    // Everything delivered so far.
    std::string delivered() { return read_available(client_end); }

    std::int32_t stamp_in_file(int slot)
    {
        std::int32_t stamp;
        EXPECT_EQ(pread(board_fd, &stamp, sizeof stamp, slot * sizeof(BoardRecord)),
                  static_cast<ssize_t>(sizeof stamp));
        return stamp;
    }

    TempDirectory directory;
    std::string path;
    int server_end = -1;
    int client_end = -1;
};

std::string block(const std::string &records)
{
    return std::string(OK_LINE) + records + END_LINE;
}

// Leaves non-zero bytes in the stack below the caller, where the next call's frame will be.
__attribute__((noinline)) void dirty_the_stack()
{
    volatile char leftovers[4 * BOARD_SIZE];
    for (std::size_t i = 0; i < sizeof leftovers; ++i)
        leftovers[i] = 'L';
}

TEST_F(BoardTest, NewFileIsZeroAndReachesOneByteBeyondTheMappedPages)
{
    int page_size = getpagesize();
    int expected_map_length = (BOARD_SIZE / page_size + 1) * page_size;
    EXPECT_EQ(board_map_length, expected_map_length);

    struct stat status;
    ASSERT_EQ(stat(path.c_str(), &status), 0);
    EXPECT_EQ(status.st_size, expected_map_length + 1);
    std::string content = read_file(path);
    EXPECT_EQ(content, std::string(expected_map_length + 1, '\0'));
}

TEST_F(BoardTest, StampsCountPostsAndARestartKeepsRecordsAndCounter)
{
    post_unseen("one\r\n");
    post_unseen("two\r\n");
    post_unseen("three\r\n");
    EXPECT_EQ(stamp_in_file(0), 3);
    EXPECT_EQ(stamp_in_file(1), 2);
    EXPECT_EQ(stamp_in_file(2), 1);
    EXPECT_EQ(stamp_in_file(3), 0);
    EXPECT_STREQ(board->slots[0].text, "three\r\n");
    EXPECT_STREQ(board->slots[2].text, "one\r\n");
    std::string before_restart = read_file(path);

    reopen();
    EXPECT_EQ(read_file(path), before_restart);  // content and length as found
    post_unseen("four\r\n");
    EXPECT_EQ(stamp_in_file(0), 4);
    EXPECT_STREQ(board->slots[3].text, "one\r\n");
}

// Stamps count posts from slot 0's, whatever the clock says (a board from elsewhere, a clock set
// back): later posts never carry stamps that a delivery would skip. At the end of the count, posts
// are refused rather than stored under a stamp that no delivery could tell from the last one.
TEST_F(BoardTest, EachPostTakesTheNewestStampPlusOneUntilTheCountEnds)
{
    const std::int32_t ahead_of_the_clock = static_cast<std::int32_t>(std::time(nullptr)) + 100000;
    const std::int32_t refused = 0;
    struct Case {
        std::int32_t newest;
        std::int32_t expected;
    } cases[] = {
        {0, 1},
        {ahead_of_the_clock, ahead_of_the_clock + 1},
        {-5, -4},
        {LAST_STAMP - 1, LAST_STAMP},
        {LAST_STAMP, refused},
        {INT32_MAX, refused},
    };
    client_socket = server_end;
    for (const Case &c : cases) {
        board->slots[0].stamp = c.newest;
        delivery_mark = c.newest;
        std::string board_before = read_file(path);
        post("line\r\n");
        if (c.expected == refused) {
            EXPECT_EQ(delivered(), BUSY_REPLY) << c.newest;
            EXPECT_EQ(read_file(path), board_before) << c.newest;
        } else {
            EXPECT_EQ(stamp_in_file(0), c.expected) << c.newest;
            EXPECT_EQ(stamp_in_file(1), c.newest) << c.newest;
            EXPECT_EQ(delivered(), block("line\r\n")) << c.newest;
        }
    }
}

// The working copy of a post is zeroed: what lies behind each text in chat.dat is zero, not what
// the stack held before.
TEST_F(BoardTest, BytesBehindAStoredTextAreZero)
{
    dirty_the_stack();
    post_unseen("short\r\n");
    const BoardRecord &slot = board->slots[0];
    std::size_t text_length = std::strlen(slot.text);
    EXPECT_EQ(std::string(slot.text + text_length, BOARD_TEXT_SIZE - text_length),
              std::string(BOARD_TEXT_SIZE - text_length, '\0'));
}

TEST_F(BoardTest, FirstDeliveryIsAnEmptyBlockEvenOnAFullBoard)
{
    for (int i = 0; i < BOARD_SLOTS; ++i)
        post_unseen("old " + std::to_string(i) + "\r\n");
    client_socket = server_end;
    delivery_mark = FRESH_DELIVERY_MARK;

    deliver_new_records();
    EXPECT_EQ(delivered(), block(""));
    EXPECT_EQ(delivery_mark, board->slots[0].stamp);

    deliver_new_records();  // nothing new: not a byte
    EXPECT_EQ(delivered(), "");
}

TEST_F(BoardTest, OwnPostIsDeliveredAtOnceAndWhole)
{
    client_socket = server_end;
    delivery_mark = FRESH_DELIVERY_MARK;
    post("first\r\n");
    EXPECT_EQ(delivered(), block(""));

    std::string longest = std::string(RECORD_LINE_MAX - 2, 'x') + "\r\n";
    post(longest);
    EXPECT_EQ(delivered(), block(longest));
}

TEST_F(BoardTest, TwentyOnePostsBetweenDeliveriesGiveTheNewestTwentyOldestFirst)
{
    client_socket = server_end;
    delivery_mark = FRESH_DELIVERY_MARK;
    deliver_new_records();
    delivered();

    std::string newest_twenty;
    for (int i = 1; i <= 21; ++i) {
        std::string line = "post " + std::to_string(i) + "\r\n";
        post_unseen(line);
        if (i > 1)
            newest_twenty += line;
    }
    deliver_new_records();
    EXPECT_EQ(delivered(), block(newest_twenty));
}

TEST_F(BoardTest, StoredTextIsNeverReadPastItsSlot)
{
    client_socket = server_end;
    delivery_mark = 0x41414141;
    board->slots[0].stamp = delivery_mark + 1;
    std::memset(board->slots[0].text, 'x', BOARD_TEXT_SIZE);  // no zero in the slot
    board->slots[1].stamp = delivery_mark;  // "AAAA", read as text after an overrun

    deliver_new_records();
    EXPECT_EQ(delivered(), block(std::string(BOARD_TEXT_SIZE, 'x')));
}

TEST_F(BoardTest, ABoardLockedByAnotherProcessAnswersBusy)
{
    client_socket = server_end;
    delivery_mark = FRESH_DELIVERY_MARK;
    post("before the lock\r\n");
    delivered();

    int ready[2];
    ASSERT_EQ(pipe(ready), 0);
    pid_t holder = fork();
    ASSERT_NE(holder, -1);
    if (holder == 0) {
        int fd = ::open(path.c_str(), O_RDWR);
        struct flock lock = {};
        lock.l_type = F_WRLCK;
        lock.l_whence = SEEK_SET;
        if (fd == -1 || fcntl(fd, F_SETLK, &lock) == -1)
            _exit(1);
        char byte = 1;
        write(ready[1], &byte, 1);
        pause();
        _exit(0);
    }
    char byte = 0;
    ASSERT_EQ(read(ready[0], &byte, 1), 1);

    std::int32_t mark = delivery_mark;
    std::string board_before = read_file(path);
    post("lost\r\n");
    EXPECT_EQ(delivered(), BUSY_REPLY);
    EXPECT_EQ(read_file(path), board_before);

    board->slots[0].stamp += 1;  // something new, behind the lock's back
    deliver_new_records();
    EXPECT_EQ(delivered(), BUSY_REPLY);
    EXPECT_EQ(delivery_mark, mark);

    kill(holder, SIGKILL);
    waitpid(holder, nullptr, 0);
    close(ready[0]);
    close(ready[1]);
}

}  // namespace
