// What the tests of the real chatd share: the expected lines, the reading of what a client
// received, and a fixture that starts chatd on a free loopback port in a temporary directory and
// connects clients to it.
// Most tests run chatd_fast: tick 1 s, idle time-out 8 s, busy board after 2 s of lock attempts,
// writes given up after 6 s without progress, TLS handshakes after 2 s. chatd_short_idle is the
// same with an idle time-out of 4 s.
#pragma once

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <functional>
#include <memory>
#include <poll.h>
#include <sstream>
#include <string>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include <gtest/gtest.h>

#include "protocol.h"
#include "server_fixture.h"

constexpr int FAST_TICK_SECONDS = 1;
constexpr int FAST_IDLE_SECONDS = 8;
constexpr int SHORT_IDLE_SECONDS = 4;
constexpr int FAST_WRITE_TIMEOUT_SECONDS = 6;
constexpr int FAST_HANDSHAKE_SECONDS = 2;
const Milliseconds FAST_TICK_DEADLINE(FAST_TICK_SECONDS * 1000 + 2000);

inline std::string block(const std::string &records)
{
    return std::string(OK_LINE) + records + END_LINE;
}

inline std::string record(const std::string &colour_code, const std::string &name,
                          const std::string &text)
{
    return colour_code + "\t" + name + "\t" + text + "\r\n";
}

inline std::string notice(const std::string &colour_code, const std::string &name,
                          const char *format)
{
    char line[BOARD_TEXT_SIZE];
    int red = std::stoi(colour_code.substr(0, 3));
    int green = std::stoi(colour_code.substr(3, 3));
    int blue = std::stoi(colour_code.substr(6, 3));
    std::snprintf(line, sizeof line, format, red, green, blue, name.c_str());
    return line;
}

// Opens path and takes a write lock on the whole file, as a post does; returns the descriptor,
// whose close releases the lock, or -1 when the lock was not obtained.
inline int hold_write_lock(const std::string &path)
{
    int fd = open(path.c_str(), O_RDWR);
    struct flock lock = {};
    lock.l_type = F_WRLCK;
    lock.l_whence = SEEK_SET;
    if (fd != -1 && fcntl(fd, F_SETLK, &lock) == -1) {
        close(fd);
        return -1;
    }
    return fd;
}

// Sends the lines that next_line gives, one after another without reading, until process (the
// one serving client) sleeps in a write to its full connection. Returns whether it came to that
// within the deadline. A line that did not go out whole stays pending in *unsent.
inline bool flood_until_blocked(Client &client, pid_t process,
                                const std::function<std::string()> &next_line,
                                std::string *unsent = nullptr,
                                Milliseconds deadline = Milliseconds(20000))
{
    fcntl(client.fd(), F_SETFL, O_NONBLOCK);
    std::string pending;
    bool blocked = wait_until(
        [&] {
            // Looked at after every line: the server's input queue grows large once it has
            // stopped reading, and all of that would be served when the client reads again.
            for (;;) {
                if (pending.empty())
                    pending = next_line();
                ssize_t sent = ::send(client.fd(), pending.data(), pending.size(), MSG_NOSIGNAL);
                if (sent > 0)
                    pending.erase(0, sent);
                if (blocked_writing(process))
                    return true;
                if (sent <= 0)
                    return false;
            }
        },
        deadline);
    if (unsent != nullptr)
        *unsent = pending;
    return blocked;
}

// Asks for deliveries (RELOAD) again and again until text has come to observer or the deadline
// passes; returns whether it came. The observer keeps asking so that its own idle time-out does
// not fall first.
inline bool reload_until_seen(Client &observer, const std::string &text, Milliseconds deadline)
{
    std::string seen;
    return wait_until(
        [&] {
            observer.send(RELOAD_LINE);
            seen += observer.read_if_comes(END_LINE, Milliseconds(200));
            return seen.find(text) != std::string::npos;
        },
        deadline);
}

// An unfriendly neighbour: keeps count connections open to port from source that never say a
// word (so never log in, and never begin a TLS handshake), and opens a new one as soon as the
// server closes one, until it is destroyed.
class Stallers {
public:
    Stallers(int port, const std::string &source, int count)
        : port_(port), source_(source), fds_(count, -1), thread_([this] { run(); })
    {
    }
    ~Stallers()
    {
        stopping_ = true;
        thread_.join();
        for (int fd : fds_)
            if (fd != -1)
                ::close(fd);
    }
    Stallers(const Stallers &) = delete;
    Stallers &operator=(const Stallers &) = delete;

    // How many connections it has opened in all.
    int opened() const { return opened_; }

private:
    void run()
    {
        while (!stopping_) {
            for (int &fd : fds_) {
                struct pollfd readable = {fd, POLLIN, 0};
                if (fd != -1 && poll(&readable, 1, 0) == 1) {
                    char buffer[256];
                    ssize_t count;
                    while ((count = recv(fd, buffer, sizeof buffer, MSG_DONTWAIT)) > 0) {
                    }
                    if (count == 0 || (errno != EAGAIN && errno != EWOULDBLOCK)) {
                        ::close(fd);  // closed by the server, perhaps after the refusal
                        fd = -1;
                    }
                }
                if (fd == -1 && (fd = connect_to(port_, source_)) != -1)
                    ++opened_;
            }
            std::this_thread::sleep_for(Milliseconds(10));
        }
    }

    int port_;
    std::string source_;
    std::vector<int> fds_;
    std::atomic<bool> stopping_{false};
    std::atomic<int> opened_{0};
    std::thread thread_;
};

// What a client received, cut into its error replies and the record lines of its delivery
// blocks, in order; fault tells the first thing that is neither (a cut reply, a line outside a
// block, a block without END).
struct Transcript {
    std::vector<std::string> replies;
    std::vector<std::string> records;
    std::string fault;
};

inline Transcript read_transcript(const std::string &stream)
{
    Transcript transcript;
    std::size_t position = 0;
    auto next_line = [&](std::string *line) {
        std::size_t end = stream.find("\r\n", position);
        if (end == std::string::npos)
            return false;
        *line = stream.substr(position, end + 2 - position);
        position = end + 2;
        return true;
    };
    std::string line;
    while (transcript.fault.empty() && next_line(&line)) {
        if (line == ERR_LINE) {
            std::string message;
            if (!next_line(&message))
                transcript.fault = "ERR without its message";
            transcript.replies.push_back(line + message);
        } else if (line == OK_LINE) {
            for (;;) {
                if (!next_line(&line)) {
                    transcript.fault = "a block without END";
                    break;
                }
                if (line == END_LINE)
                    break;
                transcript.records.push_back(line);
            }
        } else {
            transcript.fault = "outside any block or reply: " + line;
        }
    }
    if (transcript.fault.empty() && position != stream.size())
        transcript.fault = "a piece of a line at the end";
    return transcript;
}

class ChatdTest : public ::testing::Test {
protected:
    // On a port of its own: a test beside this one may take the port we found free first.
    void start(const std::string &program = chatd_fast_program(),
               const std::vector<std::string> &options = {},
               const std::function<void()> &before_exec = nullptr)
    {
        for (int attempt = 0; attempt < 5; ++attempt) {
            port = free_port();
            std::vector<std::string> arguments = options;
            arguments.push_back(std::to_string(port));
            server = std::make_unique<Chatd>(program, directory.path(), arguments, "chatd",
                                             before_exec);
            if (server->wait_listening(port))
                return;
        }
        FAIL() << "chatd did not start";
    }

    std::unique_ptr<Client> connect(int receive_buffer_size = 0, const std::string &source = "")
    {
        auto client = std::make_unique<Client>(port, receive_buffer_size, source);
        EXPECT_NE(client->fd(), -1);
        return client;
    }

    // A connection that the server serves (a refused one gets the refusal instead of this reply).
    std::unique_ptr<Client> connect_served(const std::string &source = "")
    {
        auto client = connect(0, source);
        client->send("X\r\n");
        EXPECT_EQ(client->read_exactly(BAD_COMMAND_REPLY_LENGTH, Milliseconds(3000)),
                  BAD_COMMAND_REPLY);
        return client;
    }

    // The error lines of the server so far (with --log, its event log too).
    std::vector<std::string> error_lines()
    {
        std::vector<std::string> lines;
        std::istringstream errors(server->error_output());
        std::string line;
        while (std::getline(errors, line))
            lines.push_back(line);
        return lines;
    }

    std::string board_path() { return directory.path() + "/chat.dat"; }
    std::string board_file() { return read_file(board_path()); }

    TempDirectory directory;
    int port = 0;
    std::unique_ptr<Chatd> server;
};
