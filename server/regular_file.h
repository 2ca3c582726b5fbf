// Opening the files that chatd is given (the board, the TLS files) so that what is there cannot
// hang or mislead the start: a FIFO would block the open or the read, a symbolic link could lead
// the board's writes into another file.
#pragma once

#include <sys/types.h>

// Opens path with flags and mode as open() does, and makes sure that it is a regular file; the
// open never waits for a FIFO's other end. With O_NOFOLLOW a symbolic link is refused too.
// Returns the descriptor, or -1: with *not_regular set to what the file is instead ("a FIFO, not a
// regular file"), or to null when the system refused the open (errno tells why).
int open_regular_file(const char *path, int flags, mode_t mode, const char **not_regular);
