/*
 * Answers a line-based chat load with little work: a forked accept loop gives each connection its
 * own process, which blocks in read, cuts the bytes into lines and writes one reply per line.
 */
#include "echo_server.h"

#include <csignal>
#include <cstring>
#include <string>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include "protocol.h"

namespace {

// The line comes with its newline, which substr keeps, so the echoed text ends its own line before
// END_LINE.
std::string reply_to(const std::string &line)
{
    if (line.compare(0, SEND_COMMAND_LENGTH, SEND_COMMAND) == 0)
        return std::string(OK_LINE) + "000000000\tname\t" + line.substr(SEND_COMMAND_LENGTH) +
               END_LINE;
    return std::string(OK_LINE) + END_LINE;
}

[[noreturn]] void serve(int client)
{
    std::string pending;
    char buffer[4096];
    for (;;) {
        ssize_t count = read(client, buffer, sizeof buffer);
        if (count <= 0)
            _exit(0);
        pending.append(buffer, count);
        std::size_t end;
        // One read may bring part of a line or several: "a\nb" answers "a\n" and leaves "b" for
        // the next read.
        while ((end = pending.find('\n')) != std::string::npos) {
            std::string reply = reply_to(pending.substr(0, end + 1));
            pending.erase(0, end + 1);
            write(client, reply.data(), reply.size());
        }
    }
}

}  // namespace

pid_t start_echo_server(int listen_fd)
{
    pid_t pid = fork();
    if (pid != 0) {
        // Closed even when fork returns -1, so callers must not use listen_fd afterwards.
        close(listen_fd);
        return pid;
    }
    prctl(PR_SET_PDEATHSIG, SIGKILL);  // no floor server outlives a runner that dies abruptly
    signal(SIGCHLD, SIG_IGN);  // connection processes reap themselves
    signal(SIGPIPE, SIG_IGN);
    for (;;) {
        int client = accept(listen_fd, nullptr, nullptr);
        if (client == -1)
            continue;
        if (fork() == 0) {
            close(listen_fd);
            serve(client);
        }
        close(client);
    }
}
