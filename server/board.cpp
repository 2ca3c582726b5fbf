#include "board.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include "server_state.h"
#include "signals.h"

namespace {

constexpr std::size_t DELIVERY_BLOCK_SIZE =
    OK_LINE_LENGTH + BOARD_SLOTS * BOARD_TEXT_SIZE + END_LINE_LENGTH;

void sleep_before_next_lock_attempt()
{
    struct timespec interval = {LOCK_RETRY_MILLISECONDS / 1000,
                                (LOCK_RETRY_MILLISECONDS % 1000) * 1000000L};
    nanosleep(&interval, nullptr);  // a signal may cut it short; the next try then comes sooner
}

void write_busy_reply()
{
    write(client_socket, BUSY_REPLY, BUSY_REPLY_LENGTH);
}

// Stamps line and makes it slot 0, the others moving down one and the oldest dropping off.
// Only under the write lock.
void store_as_newest(const char *line)
{
    std::int32_t now = clock_stamp();
    std::int32_t newest = board->slots[0].stamp;

    MessageBoard shifted;
    shifted.slots[0].stamp = newest <= now ? newest + 1 : now;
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

// "OK\r\n", the records newer than mark oldest first, "END\r\n".
std::size_t compose_delivery_block(char *block, const MessageBoard &shown, std::int32_t mark)
{
    std::size_t length = 0;
    std::memcpy(block, OK_LINE, OK_LINE_LENGTH);
    length += OK_LINE_LENGTH;

    int newer = 0;
    while (newer < BOARD_SLOTS && shown.slots[newer].stamp > mark)
        ++newer;
    for (int slot = newer - 1; slot >= 0; --slot)
        length = append_record(block, length, shown.slots[slot]);

    std::memcpy(block + length, END_LINE, END_LINE_LENGTH);
    return length + END_LINE_LENGTH;
}

}  // namespace

MessageBoard *open_board(int *fd, const char *path, int *map_length)
{
    *fd = open(path, O_RDWR | O_CREAT, 0666);
    if (*fd == -1) {
        perror("open");
        return nullptr;
    }

    int page_size = getpagesize();
    *map_length = (*map_length / page_size + 1) * page_size;

    // Make sure a byte exists at the end of the mapping without changing one already there.
    if (lseek(*fd, *map_length, SEEK_SET) == -1) {
        perror("lseek");
        return nullptr;
    }
    char last_byte = 0;
    if (read(*fd, &last_byte, 1) != 1)
        last_byte = 0;
    if (lseek(*fd, *map_length, SEEK_SET) == -1) {
        perror("lseek");
        return nullptr;
    }
    if (write(*fd, &last_byte, 1) == -1) {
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
        sleep_before_next_lock_attempt();
        if (attempt == LOCK_ATTEMPTS)
            return -1;
    }
}

// SIGALRM is held back for the whole post: record locks belong to the process, so a delivery run
// inside the post would replace the write lock with its read lock and then clear it. The tick
// raised at the end is delivered as soon as the mask is restored.
void post_record(const char *line)
{
    sigset_t saved_mask;
    block_ticks(&saved_mask);

    if (lock_board(board_fd, F_WRLCK) == -1) {
        write_busy_reply();
    } else {
        store_as_newest(line);
        if (lock_board(board_fd, F_UNLCK) == -1)
            write_busy_reply();
        else
            raise(SIGALRM);
    }
    restore_signal_mask(&saved_mask);
}

// The block is copied under the read lock and written after it is cleared, so that a client that
// does not read stalls only its own process, never a post of another. One write per block, so
// that the peer never sees half a block and small writes never wait on each other.
void deliver_new_records()
{
    static char block[DELIVERY_BLOCK_SIZE];  // the handler never nests: SIGALRM is masked in it

    if (client_socket == -1)
        return;
    if (lock_board(board_fd, F_RDLCK) == -1) {
        write_busy_reply();
        return;
    }
    if (board->slots[0].stamp == delivery_mark) {
        lock_board(board_fd, F_UNLCK);
        return;
    }
    std::size_t length = compose_delivery_block(block, *board, delivery_mark);
    delivery_mark = board->slots[0].stamp;
    lock_board(board_fd, F_UNLCK);

    write(client_socket, block, length);
}

std::int32_t stamp_from_time(std::time_t now)
{
    if (now > INT32_MAX)
        return INT32_MAX;
    if (now < INT32_MIN)
        return INT32_MIN;
    return static_cast<std::int32_t>(now);
}

std::int32_t clock_stamp()
{
    return stamp_from_time(std::time(nullptr));
}
