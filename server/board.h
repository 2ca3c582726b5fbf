// The message board: the last BOARD_SLOTS record lines, shared by every chatd process through a
// MAP_SHARED mapping of chat.dat and guarded by whole-file record locks.
#pragma once

#include <cstdint>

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

// Stamps count posts: each post takes slot 0's stamp + 1, whatever the clock says, so they always
// rise. FRESH_DELIVERY_MARK, above every stamp, is the mark of a new connection: its first
// delivery then carries no record. A board whose count has reached LAST_STAMP takes no more posts:
// they are answered as busy (and told once on stderr) until chat.dat is replaced.
constexpr std::int32_t FRESH_DELIVERY_MARK = INT32_MAX;
constexpr std::int32_t LAST_STAMP = FRESH_DELIVERY_MARK - 1;

// A lock is tried without waiting and retried for about three seconds, in short steps, so that a
// post meeting another process's brief lock (microseconds) waits milliseconds rather than a
// second. A holder that is stopped (SIGSTOP) keeps its lock until it goes on or is killed: the
// bound tells the poster that its line is lost within seconds rather than minutes. The test build
// gives up sooner.
#ifdef CHATD_LOCK_RETRY_MILLISECONDS
constexpr int LOCK_RETRY_MILLISECONDS = CHATD_LOCK_RETRY_MILLISECONDS;
#else
constexpr int LOCK_RETRY_MILLISECONDS = 10;
#endif
constexpr int LOCK_WAIT_MILLISECONDS = 3000;
#ifdef CHATD_LOCK_ATTEMPTS
constexpr int LOCK_ATTEMPTS = CHATD_LOCK_ATTEMPTS;
#else
constexpr int LOCK_ATTEMPTS = LOCK_WAIT_MILLISECONDS / LOCK_RETRY_MILLISECONDS;
#endif

// Opens path (created when missing, never truncated; a symbolic link is not followed, and what is
// there must be a regular file), makes sure it reaches past the whole pages that hold *map_length
// bytes with every block allocated, and maps those pages shared. *map_length becomes the mapping
// length. Returns null after printing the failed step, or the path and what is wrong with it.
MessageBoard *open_board(int *fd, const char *path, int *map_length);

// Flushes and unmaps the board and closes its file.
void close_board(int fd, MessageBoard *board, int map_length);

// Stores line (at most RECORD_LINE_MAX bytes and a zero) as the newest record and delivers to
// this process's client what is new for it, this line included. A busy board, a chat.dat that has
// been shortened, or a post count at its end cost the line and answer the client with the busy
// error reply.
void post_record(const char *line);

// Writes to the client the records newer than delivery_mark as one delivery block, if any.
// Runs in the main flow of a connection process: at its tick, a wake-up, RELD.
void deliver_new_records();

// Writes to the client, as one history reply, the records still on the board from before this
// connection's first delivery after its login, oldest first; none of them ever reaches it live.
// Returns whether the reply went out: a busy board answers with the busy error reply instead.
// Runs in the main flow of a logged-in connection process, for HIST.
bool deliver_history();
