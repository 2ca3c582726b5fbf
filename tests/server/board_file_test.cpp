// chatd and its chat.dat when the file is not as the server left it: a board from elsewhere with
// stamps ahead of the clock, a file shortened while the server runs, a disk too full to hold it,
// something other than a regular file in its place; and a board held locked by a process that
// does not go on.
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <fstream>
#include <functional>
#include <sstream>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>
#include <vector>

#include "chatd_test_base.h"

namespace {

// A board from another host or another clock: its newest stamp far ahead of this clock.
TEST_F(ChatdTest, ABoardAheadOfTheClockLosesNoLine)
{
    std::string file(BOARD_SIZE, '\0');
    std::int32_t ahead = static_cast<std::int32_t>(std::time(nullptr)) + 1000000;
    std::string old_line = record("000000000", "old", "from elsewhere");
    file.replace(0, sizeof ahead, reinterpret_cast<const char *>(&ahead), sizeof ahead);
    file.replace(sizeof ahead, old_line.size(), old_line);
    {
        std::ofstream board(board_path(), std::ios::binary);
        board << file;
    }
    start();

    auto a = connect();
    EXPECT_EQ(a->login("255000000", "alice"), block("")) << "no history in the first block";
    auto b = connect();
    EXPECT_EQ(b->login("000000255", "bob"), block(""));
    std::string lines;
    for (int i = 1; i <= 5; ++i) {
        std::string line = record("255000000", "alice", "line " + std::to_string(i));
        a->send("SEND line " + std::to_string(i) + "\r\n");
        EXPECT_NE(a->read_until(line + END_LINE).find(line), std::string::npos) << i;
        lines += line;
    }
    std::string seen = b->read_until(record("255000000", "alice", "line 5"), FAST_TICK_DEADLINE);
    EXPECT_NE(seen.find(lines), std::string::npos) << seen;
}

// Truncated behind the server's back: every request that needs the board is answered as busy,
// no process touches the missing pages, and the file is left as it was found.
TEST_F(ChatdTest, AChatDatShortenedWhileServingAnswersBusyAndEndsNoOne)
{
    start();
    auto a = connect();
    a->login("255000000", "alice");
    auto b = connect();
    b->login("000000255", "bob");
    ASSERT_EQ(truncate(board_path().c_str(), 0), 0);

    a->send("SEND after\r\n");
    EXPECT_EQ(a->read_exactly(BUSY_REPLY_LENGTH), BUSY_REPLY) << "the post";
    EXPECT_EQ(b->read_exactly(BUSY_REPLY_LENGTH, FAST_TICK_DEADLINE), BUSY_REPLY) << "the tick";
    for (Client *client : {a.get(), b.get()}) {
        client->send("X\r\n");
        std::string seen = client->read_until(BAD_COMMAND_REPLY);
        EXPECT_NE(seen.find(BAD_COMMAND_REPLY), std::string::npos) << "still served";
    }
    EXPECT_EQ(server->connection_processes().size(), 2u);
    EXPECT_EQ(board_file(), "");

    // Told once by each process that met it, not once per request.
    std::istringstream errors(server->error_output());
    std::string line;
    int told = 0;
    while (std::getline(errors, line)) {
        EXPECT_EQ(line, "chat.dat: shorter than the message board; requests are answered as busy");
        ++told;
    }
    EXPECT_GE(told, 1);
    EXPECT_LE(told, 2);
}

// A symbolic link would lead the board's writes into the file it names; a FIFO would fail at its
// first write as an "Illegal seek". Each is refused at start-up with a line that names it, and
// what it leads to is left as it was.
TEST_F(ChatdTest, ABoardThatIsNoRegularFileIsRefusedAtStartUp)
{
    const std::string target = directory.path() + "/notes.txt";
    const std::string notes(156, 'n');
    struct Case {
        std::function<bool()> make;
        std::string error;
    } cases[] = {
        {[&] { return symlink(target.c_str(), board_path().c_str()) == 0; },
         "chatd: chat.dat: a symbolic link, not a regular file\n"},
        {[&] { return symlink("missing", board_path().c_str()) == 0; },
         "chatd: chat.dat: a symbolic link, not a regular file\n"},
        {[&] { return mkfifo(board_path().c_str(), 0600) == 0; },
         "chatd: chat.dat: a FIFO, not a regular file\n"},
        {[&] { return mkdir(board_path().c_str(), 0700) == 0; },
         "chatd: chat.dat: a directory, not a regular file\n"},
    };
    for (const Case &c : cases) {
        std::ofstream(target, std::ios::binary) << notes;
        ASSERT_TRUE(c.make()) << c.error;
        Chatd chatd(chatd_fast_program(), directory.path(), std::to_string(free_port()));
        EXPECT_EQ(chatd.wait_exit(), 255) << c.error;
        EXPECT_EQ(chatd.error_output(), c.error);
        EXPECT_EQ(read_file(target), notes);
        unlink(board_path().c_str());
        rmdir(board_path().c_str());
    }
}

// A connection process stopped (SIGSTOP) inside a post keeps its lock until it goes on or is
// killed; here the test holds the lock instead. A poster is told within seconds that its line is
// lost, and the next post after the lock is gone goes through. The shipped build.
TEST_F(ChatdTest, ABoardHeldLockedByAProcessThatDoesNotGoOnAnswersBusyWithinSeconds)
{
    start(chatd_program());
    auto client = connect();
    client->login("255000000", "guest");

    int held = hold_write_lock(board_path());
    ASSERT_NE(held, -1);
    client->send("SEND lost\r\n");
    EXPECT_EQ(client->read_exactly(BUSY_REPLY_LENGTH, Milliseconds(10000)), BUSY_REPLY);
    close(held);  // releases the lock

    client->send("SEND after\r\n");
    EXPECT_EQ(client->read_until(END_LINE), block(record("255000000", "guest", "after")));
}

// A file system of 64 KiB in the test's directory.
class TinyFileSystem {
public:
    explicit TinyFileSystem(const std::string &path) : path_(path)
    {
        mounted_ = mount("tmpfs", path.c_str(), "tmpfs", 0, "size=64k") == 0;
        error_ = errno;
    }
    ~TinyFileSystem()
    {
        if (mounted_)
            umount2(path_.c_str(), MNT_DETACH);
    }
    bool mounted() const { return mounted_; }
    std::string error() const { return std::strerror(error_); }

    // Fills it with page-sized files, then frees one page: enough for one page of chat.dat, not
    // for all of it.
    bool fill_to_one_free_page()
    {
        const std::string page(getpagesize(), 'x');
        std::vector<std::string> files;
        for (int i = 0;; ++i) {
            std::string name = path_ + "/filler" + std::to_string(i);
            int fd = open(name.c_str(), O_WRONLY | O_CREAT, 0600);
            files.push_back(name);
            bool written = fd != -1 && write(fd, page.data(), page.size()) ==
                                           static_cast<ssize_t>(page.size());
            if (fd != -1)
                close(fd);
            if (!written)
                break;
        }
        unlink(files.back().c_str());
        files.pop_back();
        unlink(files.back().c_str());
        struct statvfs space;
        return statvfs(path_.c_str(), &space) == 0 && space.f_bavail * space.f_frsize ==
                                                           static_cast<unsigned long>(getpagesize());
    }

private:
    std::string path_;
    bool mounted_ = false;
    int error_ = 0;
};

// chat.dat's blocks are all allocated at start-up: a disk that cannot hold them stops the server
// there, instead of a connection process later at its first post.
TEST_F(ChatdTest, ADiskTooFullForTheBoardStopsTheServerAtStartUp)
{
    TinyFileSystem tiny(directory.path());
    if (!tiny.mounted())
        GTEST_SKIP() << "a tmpfs cannot be mounted here (" << tiny.error() << ")";
    ASSERT_TRUE(tiny.fill_to_one_free_page());

    Chatd chatd(chatd_fast_program(), directory.path(), std::to_string(free_port()));
    EXPECT_EQ(chatd.wait_exit(), 255);
    EXPECT_EQ(chatd.error_output(), "write: No space left on device\n");
}

}  // namespace
