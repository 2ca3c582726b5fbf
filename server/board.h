// The message board: the last BOARD_SLOTS record lines, shared by every chatd process through a
// MAP_SHARED mapping of chat.dat and guarded by whole-file record locks.
#pragma once

#include <cstdint>
#include <ctime>

#include "protocol.h"

struct BoardRecord {
    std::int32_t stamp;          // place in the sequence of posts; 0 in a slot never written
    char text[BOARD_TEXT_SIZE];  // the record line with its line end, then a zero
};

struct MessageBoard {
    BoardRecord slots[BOARD_SLOTS];  // slot 0 is the newest
};

static_assert(sizeof(BoardRecord) == 260, "a slot of chat.dat is 260 bytes");
static_assert(sizeof(MessageBoard) == BOARD_SIZE, "the board is the first 5200 bytes of chat.dat");

// A lock is tried without waiting and retried until about two minutes have gone. Short steps, so
// that a post meeting another process's brief lock waits milliseconds rather than a second; the
// test build gives up sooner.
#ifdef CHATD_LOCK_RETRY_MILLISECONDS
constexpr int LOCK_RETRY_MILLISECONDS = CHATD_LOCK_RETRY_MILLISECONDS;
#else
constexpr int LOCK_RETRY_MILLISECONDS = 10;
#endif
#ifdef CHATD_LOCK_ATTEMPTS
constexpr int LOCK_ATTEMPTS = CHATD_LOCK_ATTEMPTS;
#else
constexpr int LOCK_ATTEMPTS = 122 * 1000 / LOCK_RETRY_MILLISECONDS;
#endif

// Opens path (created when missing, never truncated), makes sure it reaches past the whole pages
// that hold *map_length bytes and maps those pages shared. *map_length becomes the mapping length.
// Returns null after printing the failed step.
MessageBoard *open_board(int *fd, const char *path, int *map_length);

// Flushes and unmaps the board and closes its file.
void close_board(int fd, MessageBoard *board, int map_length);

// Sets or clears (F_UNLCK) a lock on the whole file. Returns 0, or -1 when the attempts ran out.
int lock_board(int fd, short type);

// Stores line (at most RECORD_LINE_MAX bytes and a zero) as the newest record, then has this
// process's delivery run at once. A busy board costs the line and answers the client.
void post_record(const char *line);

// Writes to client_socket the records newer than delivery_mark as one delivery block, if any.
// Runs only in tick_handler.
void deliver_new_records();

// The clock as a stamp: saturated at the largest 32-bit value instead of wrapping.
std::int32_t stamp_from_time(std::time_t now);
std::int32_t clock_stamp();
