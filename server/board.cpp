#include "board.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/select.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/uio.h>
#include <unistd.h>

#include "client_output.h"
#include "regular_file.h"
#include "server_state.h"
#include "wake_ups.h"

namespace {

// The first pause is LOCK_RETRY_MILLISECONDS / 2^LOCK_BACKOFF_STEPS (78 us of 10 ms).
constexpr int LOCK_BACKOFF_STEPS = 7;

constexpr std::size_t DELIVERY_BLOCK_SIZE =
    OK_LINE_LENGTH + BOARD_SLOTS * BOARD_TEXT_SIZE + END_LINE_LENGTH;

// Posts, deliveries and history replies all run in the main flow, so they never fill it at once.
char delivery_block[DELIVERY_BLOCK_SIZE];
static_assert(HISTORY_LINE_LENGTH + BOARD_SLOTS * RECORD_LINE_MAX + END_LINE_LENGTH <=
                  DELIVERY_BLOCK_SIZE,
              "a history reply fits where a delivery block does");

// The newest stamp on the board when this connection's first delivery was made (the one that
// moved delivery_mark off FRESH_DELIVERY_MARK). The records at or below it are its history, which
// it may ask for once; every later record reaches it live, as delivery_mark never falls below it.
std::int32_t history_mark = 0;

const char SHORT_FILE_FAULT[] =
    "chat.dat: shorter than the message board; requests are answered as busy";
const char COUNT_AT_END_FAULT[] =
    "chat.dat: the post count is at its end; posts are answered as busy";

// The first pauses are short, since a lock is mostly held for microseconds; they double up to
// LOCK_RETRY_MILLISECONDS. A signal may cut a pause short; the next try then comes sooner.
void pause_before_lock_attempt(int attempt)
{
    long microseconds = LOCK_RETRY_MILLISECONDS * 1000L;
    if (attempt < LOCK_BACKOFF_STEPS)
        microseconds >>= LOCK_BACKOFF_STEPS - attempt;
    struct timeval pause = {microseconds / 1000000, microseconds % 1000000};
    select(0, nullptr, nullptr, nullptr, &pause);
}

void write_busy_reply()
{
    write_to_client(BUSY_REPLY, BUSY_REPLY_LENGTH);
}

// Every request that meets the fault would tell it again: one line per process is enough.
void report_board_fault(const char *fault)
{
    static bool reported = false;
    if (reported)
        return;
    reported = true;
    struct iovec line[] = {{const_cast<char *>(fault), std::strlen(fault)},
                           {const_cast<char *>("\n"), 1}};
    if (writev(STDERR_FILENO, line, 2) == -1)
        return;  // nowhere else to tell it
}

// Sets or clears (F_UNLCK) a lock on the whole file. Returns 0, or -1 when the attempts ran out.
int lock_board(int fd, short type)
{
    struct flock lock = {};
    lock.l_type = type;
    lock.l_whence = SEEK_SET;
    lock.l_start = 0;
    lock.l_len = 0;  // to the end of the file, however long it grows

    for (int attempt = 1;; ++attempt) {
        if (fcntl(fd, F_SETLK, &lock) == 0)
            return 0;
        pause_before_lock_attempt(attempt);
        if (attempt == LOCK_ATTEMPTS)
            return -1;
    }
}

// A chat.dat shortened behind the server's back (truncate, an editor) must not be touched past its
// end: the mapped pages there are gone, and touching them would kill the process.
bool board_file_is_whole()
{
    struct stat status;
    return fstat(board_fd, &status) == 0 && status.st_size >= BOARD_SIZE;
}

// Takes the lock and makes sure that the board may be touched under it. Returns 0, or -1 when
// the board is busy (the lock not obtained, or chat.dat shortened).
int take_board(short type)
{
    if (lock_board(board_fd, type) == -1)
        return -1;
    if (!board_file_is_whole()) {
        lock_board(board_fd, F_UNLCK);
        report_board_fault(SHORT_FILE_FAULT);
        return -1;
    }
    return 0;
}

// Makes line the newest record with stamp, the others moving down one and the oldest dropping
// off. The working copy is zeroed, so that the bytes behind each text are zero in the file too.
// Only under the write lock.
void store_as_newest(const char *line, std::int32_t stamp)
{
    MessageBoard shifted;
    std::memset(&shifted, 0, sizeof shifted);
    shifted.slots[0].stamp = stamp;
    std::memcpy(shifted.slots[0].text, line, std::strlen(line) + 1);
    std::memcpy(&shifted.slots[1], &board->slots[0], (BOARD_SLOTS - 1) * sizeof(BoardRecord));
    std::memcpy(board, &shifted, BOARD_SIZE);
    msync(board, BOARD_SIZE, 0);
}

// Appends one stored record; its text is read up to its zero but never past its slot.
std::size_t append_record(char *block, std::size_t length, const BoardRecord &record)
{
    std::size_t text_length = strnlen(record.text, BOARD_TEXT_SIZE);
    std::memcpy(block + length, record.text, text_length);
    return length + text_length;
}

// The slots, from slot 0 on, whose stamps are above mark: the records posted after it.
int slots_newer_than(const MessageBoard &shown, std::int32_t mark)
{
    int newer = 0;
    while (newer < BOARD_SLOTS && shown.slots[newer].stamp > mark)
        ++newer;
    return newer;
}

// first_line, the records of slots end - 1 down to begin (oldest first), "END\r\n". A slot never
// written adds nothing: its text is empty.
std::size_t compose_reply(char *block, const char *first_line, std::size_t first_line_length,
                          const MessageBoard &shown, int begin, int end)
{
    std::memcpy(block, first_line, first_line_length);
    std::size_t length = first_line_length;
    for (int slot = end - 1; slot >= begin; --slot)
        length = append_record(block, length, shown.slots[slot]);
    std::memcpy(block + length, END_LINE, END_LINE_LENGTH);
    return length + END_LINE_LENGTH;
}

// "OK\r\n", the records newer than mark oldest first, "END\r\n".
std::size_t compose_delivery_block(char *block, const MessageBoard &shown, std::int32_t mark)
{
    return compose_reply(block, OK_LINE, OK_LINE_LENGTH, shown, 0, slots_newer_than(shown, mark));
}

void move_delivery_mark(std::int32_t newest)
{
    if (delivery_mark == FRESH_DELIVERY_MARK)
        history_mark = newest;
    delivery_mark = newest;
}

}  // namespace

MessageBoard *open_board(int *fd, const char *path, int *map_length)
{
    const char *not_regular = nullptr;
    *fd = open_regular_file(path, O_RDWR | O_CREAT | O_NOFOLLOW, 0666, &not_regular);
    if (*fd == -1) {
        if (not_regular != nullptr)
            std::fprintf(stderr, "chatd: %s: %s\n", path, not_regular);
        else
            perror("open");
        return nullptr;
    }

    int page_size = getpagesize();
    *map_length = (*map_length / page_size + 1) * page_size;

    // The file reaches one byte past the mapping, every block of it allocated: on a full disk the
    // server fails here, not a connection process later on a page that has no block behind it.
    // A longer file keeps its length, and no byte already there changes.
    int error = posix_fallocate(*fd, 0, static_cast<off_t>(*map_length) + 1);
    if (error != 0) {
        errno = error;
        perror("write");
        return nullptr;
    }

    void *mapping = mmap(nullptr, *map_length, PROT_READ | PROT_WRITE, MAP_SHARED, *fd, 0);
    if (mapping == MAP_FAILED) {
        perror("mmap");
        return nullptr;
    }
    return static_cast<MessageBoard *>(mapping);
}

void close_board(int fd, MessageBoard *board, int map_length)
{
    msync(board, map_length, 0);
    if (munmap(board, map_length) == -1)
        perror("munmap");
    close(fd);
}

// No delivery runs inside the post: deliveries are made only in the connection's wait. (Record
// locks belong to the process, so a delivery inside the post would replace the write lock with its
// read lock and then clear it, and its block would split the one written here.) The poster's own
// block is composed before the unlock: after it, twenty posts of others could push the line off
// the board before this process read it. Written after the unlock, so that a client that does not
// read stalls nobody else. The others are woken (-i) once the poster has its block: woken first,
// twenty processes would take the processors from it.
void post_record(const char *line)
{
    if (take_board(F_WRLCK) == -1) {
        write_busy_reply();
        return;
    }
    if (board->slots[0].stamp >= LAST_STAMP) {
        lock_board(board_fd, F_UNLCK);
        report_board_fault(COUNT_AT_END_FAULT);
        write_busy_reply();
        return;
    }
    std::int32_t newest = board->slots[0].stamp + 1;
    store_as_newest(line, newest);
    note_newest_stamp(newest);
    std::size_t own_block_length = 0;
    if (client_socket != -1)
        own_block_length = compose_delivery_block(delivery_block, *board, delivery_mark);
    if (lock_board(board_fd, F_UNLCK) == -1) {
        write_busy_reply();  // stored all the same; the next tick delivers it
        return;
    }

    if (own_block_length > 0) {
        move_delivery_mark(newest);
        write_to_client(delivery_block, own_block_length);
    }
    announce_post();
    alarm(TICK_SECONDS);  // a delivery has been made: the tick starts again, as after each tick
}

// The block is copied under the read lock and written after it is cleared, so that a client that
// does not read stalls only its own process, never a post of another.
void deliver_new_records()
{
    if (client_socket == -1 || client_stalled)
        return;
    if (take_board(F_RDLCK) == -1) {
        write_busy_reply();
        return;
    }
    if (board->slots[0].stamp == delivery_mark) {
        lock_board(board_fd, F_UNLCK);
        return;
    }
    std::size_t length = compose_delivery_block(delivery_block, *board, delivery_mark);
    move_delivery_mark(board->slots[0].stamp);
    lock_board(board_fd, F_UNLCK);

    write_to_client(delivery_block, length);
}

// Before the connection's first delivery (its login notice met a busy board, and no tick has
// delivered since) this is its first delivery: what is on the board now is its history, and only
// what comes after it reaches it live.
bool deliver_history()
{
    if (take_board(F_RDLCK) == -1) {
        write_busy_reply();
        return false;
    }
    if (delivery_mark == FRESH_DELIVERY_MARK)
        move_delivery_mark(board->slots[0].stamp);
    std::size_t length = compose_reply(delivery_block, HISTORY_LINE, HISTORY_LINE_LENGTH, *board,
                                       slots_newer_than(*board, history_mark), BOARD_SLOTS);
    lock_board(board_fd, F_UNLCK);

    write_to_client(delivery_block, length);
    return true;
}
