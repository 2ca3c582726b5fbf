/*
 * Opens first and judges afterwards: the type check runs on the descriptor itself, and the path is
 * looked at again only to explain an open that failed.
 */
#include "regular_file.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

const char *what_is_not_regular(mode_t mode)
{
    switch (mode & S_IFMT) {
    case S_IFDIR:
        return "a directory, not a regular file";
    case S_IFIFO:
        return "a FIFO, not a regular file";
    case S_IFSOCK:
        return "a socket, not a regular file";
    case S_IFCHR:
        return "a character device, not a regular file";
    case S_IFBLK:
        return "a block device, not a regular file";
    case S_IFLNK:
        return "a symbolic link, not a regular file";
    default:
        return "not a regular file";
    }
}

}  // namespace

int open_regular_file(const char *path, int flags, mode_t mode, const char **not_regular)
{
    *not_regular = nullptr;
    // O_NOCTTY keeps a terminal at path from becoming the process's controlling terminal.
    int fd = open(path, flags | O_NONBLOCK | O_NOCTTY, mode);
    if (fd == -1) {
        // A directory fails as EISDIR, a symbolic link under O_NOFOLLOW as ELOOP: told as what
        // they are.
        int error = errno;
        struct stat status;
        // Looks at what open() looked at: the link itself under O_NOFOLLOW, else its target. A
        // regular file refused with EACCES leaves *not_regular null.
        int found = (flags & O_NOFOLLOW) != 0 ? lstat(path, &status) : stat(path, &status);
        if (found == 0 && !S_ISREG(status.st_mode))
            *not_regular = what_is_not_regular(status.st_mode);
        errno = error;
        return -1;
    }
    // fstat() describes the file already open, so renaming or replacing path meanwhile cannot
    // change the answer.
    struct stat status;
    bool usable = fstat(fd, &status) == 0;
    if (usable && !S_ISREG(status.st_mode)) {
        *not_regular = what_is_not_regular(status.st_mode);
        usable = false;
    }
    // O_NONBLOCK served the open alone; the other status flags stay.
    usable = usable && fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK) != -1;
    if (!usable) {
        // close() may overwrite errno.
        int error = errno;
        close(fd);
        errno = error;
        return -1;
    }
    return fd;
}
