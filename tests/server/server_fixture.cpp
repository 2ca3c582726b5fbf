#include "server_fixture.h"

#include <arpa/inet.h>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <netinet/in.h>
#include <poll.h>
#include <sstream>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

#include "protocol.h"

namespace {

using Clock = std::chrono::steady_clock;

// The inode of the socket listening on port, or an empty string.
std::string listening_socket(int port)
{
    std::ifstream table("/proc/net/tcp");
    std::string line;
    char wanted[16];
    std::snprintf(wanted, sizeof wanted, ":%04X", port);
    std::getline(table, line);  // header
    while (std::getline(table, line)) {
        std::istringstream fields(line);
        std::string slot, local, remote, state, queues, timer, retransmits, uid, timeout, inode;
        fields >> slot >> local >> remote >> state >> queues >> timer >> retransmits >> uid >>
            timeout >> inode;
        if (state == "0A" && local.size() > 5 && local.substr(local.size() - 5) == wanted)
            return inode;
    }
    return "";
}

// Whether process pid holds the socket listening on port. A port found free may be taken by a
// test running beside this one before our server binds it.
bool listens_on(pid_t pid, int port)
{
    std::string inode = listening_socket(port);
    if (inode.empty())
        return false;
    std::error_code error;
    std::string wanted = "socket:[" + inode + "]";
    for (const auto &entry :
         std::filesystem::directory_iterator("/proc/" + std::to_string(pid) + "/fd", error)) {
        std::error_code link_error;
        if (std::filesystem::read_symlink(entry.path(), link_error).string() == wanted)
            return true;
    }
    return false;
}

// A zombie still answers kill(pid, 0).
bool has_ended(pid_t pid)
{
    std::ifstream status("/proc/" + std::to_string(pid) + "/stat");
    std::string pid_field, name, state;
    status >> pid_field >> name >> state;
    return state.empty() || state == "Z";
}

}  // namespace

TempDirectory::TempDirectory()
{
    char pattern[] = "/tmp/chatd-test-XXXXXX";
    if (mkdtemp(pattern) == nullptr)
        std::abort();
    path_ = pattern;
}

TempDirectory::~TempDirectory()
{
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
}

std::string read_file(const std::string &path)
{
    std::ifstream file(path, std::ios::binary);
    std::ostringstream content;
    content << file.rdbuf();
    return content.str();
}

std::string read_available(int fd)
{
    std::string bytes;
    char buffer[8192];
    for (;;) {
        ssize_t count = recv(fd, buffer, sizeof buffer, MSG_DONTWAIT);
        if (count <= 0)
            return bytes;
        bytes.append(buffer, count);
    }
}

int free_port()
{
    int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    struct sockaddr_in address = {};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_ANY);
    address.sin_port = 0;
    bind(fd, reinterpret_cast<sockaddr *>(&address), sizeof address);
    socklen_t length = sizeof address;
    getsockname(fd, reinterpret_cast<sockaddr *>(&address), &length);
    ::close(fd);
    return ntohs(address.sin_port);
}

std::vector<pid_t> child_processes(pid_t pid)
{
    std::vector<pid_t> children;
    std::ifstream list("/proc/" + std::to_string(pid) + "/task/" + std::to_string(pid) +
                       "/children");
    pid_t child;
    while (list >> child)
        children.push_back(child);
    return children;
}

bool wait_until(const std::function<bool()> &condition, Milliseconds deadline)
{
    Clock::time_point end = Clock::now() + deadline;
    while (!condition()) {
        if (Clock::now() >= end)
            return condition();
        std::this_thread::sleep_for(Milliseconds(5));
    }
    return true;
}

Chatd::Chatd(const std::string &program, const std::string &directory, const std::string &argument,
             const std::string &stderr_name)
    : stderr_path_(directory + "/" + stderr_name)
{
    pid_ = fork();
    if (pid_ == 0) {
        setpgid(0, 0);
        prctl(PR_SET_PDEATHSIG, SIGTERM);  // no listener outlives a runner that dies abruptly
        if (chdir(directory.c_str()) == -1)
            _exit(127);
        int error_file = open(stderr_path_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        dup2(error_file, STDERR_FILENO);
        // Sockets of the test must not live on in the server, or closing them would not reach it.
        for (int fd = 3; fd < 1024; ++fd)
            ::close(fd);
        execl(program.c_str(), program.c_str(), argument.c_str(), static_cast<char *>(nullptr));
        _exit(127);
    }
    setpgid(pid_, pid_);
}

Chatd::~Chatd()
{
    if (!exited_) {
        kill(pid_, SIGTERM);
        if (wait_exit() == -1) {
            kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
        }
    }
    // Connection processes outlive their listener by design; end those left in its group.
    kill(-pid_, SIGKILL);
}

bool Chatd::wait_listening(int port, Milliseconds deadline)
{
    return wait_until([&] { return listens_on(pid_, port) || has_ended(pid_); }, deadline) &&
           listens_on(pid_, port);
}

int Chatd::wait_exit(Milliseconds deadline)
{
    int status = 0;
    bool ended = wait_until([&] { return waitpid(pid_, &status, WNOHANG) == pid_; }, deadline);
    if (!ended)
        return -1;
    exited_ = true;
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

std::string Chatd::error_output() const
{
    return read_file(stderr_path_);
}

std::vector<pid_t> Chatd::connection_processes() const
{
    return child_processes(pid_);
}

Client::Client(int port, int receive_buffer_size)
{
    fd_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (receive_buffer_size > 0)
        setsockopt(fd_, SOL_SOCKET, SO_RCVBUF, &receive_buffer_size, sizeof receive_buffer_size);
    struct sockaddr_in address = {};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(port);
    if (connect(fd_, reinterpret_cast<sockaddr *>(&address), sizeof address) == -1) {
        ::close(fd_);
        fd_ = -1;
    }
}

Client::~Client()
{
    close();
}

void Client::send(const std::string &bytes)
{
    std::size_t sent = 0;
    while (sent < bytes.size()) {
        ssize_t count = ::send(fd_, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
        if (count <= 0)
            return;
        sent += count;
    }
}

bool Client::receive_some(Milliseconds deadline)
{
    struct pollfd readable = {fd_, POLLIN, 0};
    if (poll(&readable, 1, static_cast<int>(deadline.count())) <= 0)
        return false;
    char buffer[8192];
    ssize_t count = recv(fd_, buffer, sizeof buffer, 0);
    if (count <= 0)
        return false;
    received_.append(buffer, count);
    return true;
}

std::string Client::read_until(const std::string &text, Milliseconds deadline)
{
    Clock::time_point end = Clock::now() + deadline;
    for (;;) {
        std::size_t found = received_.find(text);
        if (found != std::string::npos) {
            std::string head = received_.substr(0, found + text.size());
            received_.erase(0, found + text.size());
            return head;
        }
        auto left = std::chrono::duration_cast<Milliseconds>(end - Clock::now());
        if (left.count() <= 0 || !receive_some(left)) {
            std::string head;
            head.swap(received_);
            return head;
        }
    }
}

std::string Client::read_exactly(std::size_t count, Milliseconds deadline)
{
    Clock::time_point end = Clock::now() + deadline;
    while (received_.size() < count) {
        auto left = std::chrono::duration_cast<Milliseconds>(end - Clock::now());
        if (left.count() <= 0 || !receive_some(left))
            break;
    }
    std::string head = received_.substr(0, count);
    received_.erase(0, head.size());
    return head;
}

bool Client::wait_closed(std::string *rest, Milliseconds deadline)
{
    Clock::time_point end = Clock::now() + deadline;
    bool closed = false;
    for (;;) {
        auto left = std::chrono::duration_cast<Milliseconds>(end - Clock::now());
        if (left.count() <= 0)
            break;
        struct pollfd readable = {fd_, POLLIN, 0};
        if (poll(&readable, 1, static_cast<int>(left.count())) <= 0)
            break;
        char buffer[8192];
        ssize_t count = recv(fd_, buffer, sizeof buffer, 0);
        if (count <= 0) {
            closed = true;
            break;
        }
        received_.append(buffer, count);
    }
    if (rest != nullptr)
        rest->swap(received_);
    received_.clear();
    return closed;
}

std::string Client::login(const std::string &colour_code, const std::string &name)
{
    send(std::string(LOGIN_COMMAND) + colour_code + " " + name + "\r\n");
    return read_until(END_LINE);
}

void Client::half_close()
{
    shutdown(fd_, SHUT_WR);
}

void Client::reset()
{
    struct linger abort_on_close = {1, 0};
    setsockopt(fd_, SOL_SOCKET, SO_LINGER, &abort_on_close, sizeof abort_on_close);
    close();
}

void Client::close()
{
    if (fd_ != -1)
        ::close(fd_);
    fd_ = -1;
}
