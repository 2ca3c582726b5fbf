/*
 * Runs chatd as a child process, looks at it from outside through Linux's /proc, and talks to it
 * over TCP with deadlines. A Chatd forks and executes the program, sends its output to files and
 * ends its process group when destroyed. Its methods find sockets by matching port numbers to
 * inodes in the kernel's tables, then inodes to a process's descriptors. A Client keeps unread
 * bytes in one buffer that its reads share, so what one read leaves over is where the next begins.
 * Waiting on processes goes through wait_until, which polls.
 */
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
#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>
#include <sstream>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

#include "protocol.h"

namespace {

using Clock = std::chrono::steady_clock;

// Values of the state column in /proc/net/tcp and tcp6, which the kernel prints in hexadecimal.
constexpr char LISTENING_STATE[] = "0A";
constexpr char ESTABLISHED_STATE[] = "01";

// The inodes of the TCP sockets (IPv4 and IPv6) in state whose local and remote ports are those
// given (remote port 0 matches any).
std::vector<std::string> socket_inodes(const char *state_wanted, int local_port, int remote_port)
{
    std::vector<std::string> inodes;
    char local_wanted[16];
    char remote_wanted[16];
    // The tables print a port as four upper-case hex digits after a colon, so port 8080 is looked
    // for as ":1F90".
    std::snprintf(local_wanted, sizeof local_wanted, ":%04X", local_port);
    std::snprintf(remote_wanted, sizeof remote_wanted, ":%04X", remote_port);
    // Taking the last five characters works for the short IPv4 and the long IPv6 form alike:
    // "0100007F:1F90" gives ":1F90".
    auto port_of = [](const std::string &address) {
        return address.size() > 5 ? address.substr(address.size() - 5) : "";
    };
    for (const char *path : {"/proc/net/tcp", "/proc/net/tcp6"}) {
        std::ifstream table(path);
        std::string line;
        std::getline(table, line);  // header
        while (std::getline(table, line)) {
            std::istringstream fields(line);
            std::string slot, local, remote, state, queues, timer, retransmits, uid, timeout,
                inode;
            // The inode is the tenth column; the ones between state and inode are read only to get
            // past them.
            fields >> slot >> local >> remote >> state >> queues >> timer >> retransmits >> uid >>
                timeout >> inode;
            if (state == state_wanted && port_of(local) == local_wanted &&
                (remote_port == 0 || port_of(remote) == remote_wanted))
                inodes.push_back(inode);
        }
    }
    return inodes;
}

// Whether process pid holds one of the sockets with these inodes: one look at its descriptors.
bool holds_any_socket(pid_t pid, const std::vector<std::string> &inodes)
{
    // A process that has gone shows no descriptors, and an empty inode list matches nothing; both
    // give false.
    for (const auto &[fd, target] : open_descriptors(pid))
        for (const std::string &inode : inodes)
            if (target == "socket:[" + inode + "]")
                return true;
    return false;
}

// Whether process pid holds a socket listening on port. A port found free may be taken by a
// test running beside this one before our server binds it.
bool listens_on(pid_t pid, int port)
{
    // A listening socket has no peer, so the remote port is left open with 0.
    return holds_any_socket(pid, socket_inodes(LISTENING_STATE, port, 0));
}

// The port of an IPv4 or IPv6 address: both keep it in the same place.
int port_of(const struct sockaddr_storage &address)
{
    return ntohs(reinterpret_cast<const struct sockaddr_in &>(address).sin_port);
}

int local_port(int fd)
{
    // Zeroed first, so that a failed getsockname yields port 0 and not stack garbage.
    struct sockaddr_storage address = {};
    socklen_t length = sizeof address;
    getsockname(fd, reinterpret_cast<sockaddr *>(&address), &length);
    return port_of(address);
}

int remote_port(int fd)
{
    struct sockaddr_storage address = {};
    socklen_t length = sizeof address;
    getpeername(fd, reinterpret_cast<sockaddr *>(&address), &length);
    return port_of(address);
}

// A zombie still answers kill(pid, 0).
bool has_ended(pid_t pid)
{
    // process_state gives '?' once the /proc entry has gone; 'Z' is a process that has ended but
    // has not been reaped yet.
    char state = process_state(pid);
    return state == '?' || state == 'Z';
}

}  // namespace

TempDirectory::TempDirectory()
{
    // mkdtemp writes the chosen name over the X's, so this must be a writable array and not a
    // pointer to a literal.
    char pattern[] = "/tmp/chatd-test-XXXXXX";
    if (mkdtemp(pattern) == nullptr)
        std::abort();
    path_ = pattern;
}

TempDirectory::~TempDirectory()
{
    // The overload with an error code reports a failed removal there instead of throwing out of a
    // destructor.
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
}

std::string read_file(const std::string &path)
{
    // A file that cannot be opened reads as an empty string, the same as an empty file.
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
        // No bytes waiting, an orderly close and an error all end the loop, so the caller cannot
        // tell them apart from the result.
        ssize_t count = recv(fd, buffer, sizeof buffer, MSG_DONTWAIT);
        if (count <= 0)
            return bytes;
        bytes.append(buffer, count);
    }
}

int free_port()
{
    // Binding to port 0 makes the kernel pick an unused port, which getsockname then reads back.
    // Closing the socket gives the port up again, so nothing reserves it for the caller;
    // Chatd::wait_listening therefore checks that its own process holds the listening socket.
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

char process_state(pid_t pid)
{
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    std::getline(stat, line);
    // The state stands two characters after the last parenthesis: in "7 (x) S 1" that is at index
    // 4 and the S at 6. A line that is empty or too short gives '?'.
    std::size_t after_name = line.rfind(')');  // the name may hold spaces and parentheses
    return after_name == std::string::npos || after_name + 2 >= line.size() ? '?'
                                                                           : line[after_name + 2];
}

std::vector<pid_t> child_processes(pid_t pid)
{
    std::vector<pid_t> children;
    // The kernel lists children per thread; this is the main thread's list, so a child forked by
    // another thread would not be in it.
    std::ifstream list("/proc/" + std::to_string(pid) + "/task/" + std::to_string(pid) +
                       "/children");
    pid_t child;
    while (list >> child)
        children.push_back(child);
    return children;
}

long system_call_sleeping_in(pid_t pid)
{
    // The system call it sleeps in, with its arguments; "running" when it runs.
    std::ifstream call("/proc/" + std::to_string(pid) + "/syscall");
    // When the word is "running" the extraction fails and stores 0, which can itself be a system
    // call number. The result therefore depends on the stream's state and not on number.
    long number = -1;
    call >> number;
    return call ? number : -1;
}

bool blocked_writing(pid_t pid)
{
    // Only write itself counts; a process asleep in send or writev has another number and gives
    // false.
    return system_call_sleeping_in(pid) == SYS_write;
}

bool signal_pending(pid_t pid, int signal_number)
{
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    // Both masks are hexadecimal with signal n at bit n - 1. SIGTERM, 15, is bit 14, so a mask of
    // 4000 shifted right by 14 leaves 1. A process that has gone leaves the mask 0, hence false.
    unsigned long long pending = 0;
    while (std::getline(status, line)) {
        // Pending for the thread (SigPnd) or for the process (ShdPnd).
        if (line.rfind("SigPnd:", 0) == 0 || line.rfind("ShdPnd:", 0) == 0)
            pending |= std::stoull(line.substr(line.find(':') + 1), nullptr, 16);
    }
    return (pending >> (signal_number - 1)) & 1;
}

namespace {

// The value of the first line of /proc/PID/fdinfo/FD that begins with key, or "".
std::string descriptor_detail(pid_t pid, int fd, const std::string &key)
{
    std::ifstream info("/proc/" + std::to_string(pid) + "/fdinfo/" + std::to_string(fd));
    std::string line;
    while (std::getline(info, line))
        if (line.rfind(key, 0) == 0)
            return line.substr(key.size());
    return "";
}

}  // namespace

int wake_up_descriptor(pid_t pid)
{
    // The map is ordered by descriptor number, so the lowest-numbered eventfd is the one returned
    // when a process holds several.
    for (const auto &[fd, target] : open_descriptors(pid))
        if (target == "anon_inode:[eventfd]")
            return fd;
    return -1;
}

long long wake_ups_announced(pid_t pid)
{
    int fd = wake_up_descriptor(pid);
    std::string count = fd == -1 ? "" : descriptor_detail(pid, fd, "eventfd-count:");
    // The kernel prints the count in hexadecimal, padded with spaces that stoll skips: "1f" is 31.
    return count.empty() ? -1 : std::stoll(count, nullptr, 16);
}

int copy_wake_up_descriptor(pid_t pid)
{
    // The copy refers to the same open eventfd, so a write to it changes the count that pid's
    // processes see. The pidfd serves only to fetch it and is closed here; the copy belongs to the
    // caller, who must close it.
    int fd = wake_up_descriptor(pid);
    int process = static_cast<int>(syscall(SYS_pidfd_open, pid, 0));
    int copy = fd == -1 || process == -1
                   ? -1
                   : static_cast<int>(syscall(SYS_pidfd_getfd, process, fd, 0));
    if (process != -1)
        ::close(process);
    return copy;
}

// An epoll set names each descriptor it holds in a line "tfd: FD events: ...".
bool takes_wake_ups(pid_t pid)
{
    int wake_ups = wake_up_descriptor(pid);
    for (const auto &[fd, target] : open_descriptors(pid)) {
        if (wake_ups == -1 || target != "anon_inode:[eventpoll]")
            continue;
        std::ifstream info("/proc/" + std::to_string(pid) + "/fdinfo/" + std::to_string(fd));
        std::string key;
        // After "tfd:" the next word read is the descriptor number, and it replaces key for the
        // comparison. Other words are passed over one by one.
        while (info >> key)
            if (key == "tfd:" && info >> key && key == std::to_string(wake_ups))
                return true;
    }
    return false;
}

long times_woken(pid_t pid)
{
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    const std::string key = "voluntary_ctxt_switches:";
    // The key must stand at the start of the line: "nonvoluntary_ctxt_switches:" contains the same
    // text.
    while (std::getline(status, line))
        if (line.rfind(key, 0) == 0)
            return std::stol(line.substr(key.size()));
    return -1;
}

std::map<int, std::string> open_descriptors(pid_t pid)
{
    std::map<int, std::string> descriptors;
    // With an error code, opening the directory of a process that has gone gives an empty map
    // instead of an exception. A descriptor closed between the listing and the reading of its link
    // stays in the map with an empty target.
    std::error_code error;
    for (const auto &entry :
         std::filesystem::directory_iterator("/proc/" + std::to_string(pid) + "/fd", error)) {
        std::error_code link_error;
        descriptors[std::stoi(entry.path().filename().string())] =
            std::filesystem::read_symlink(entry.path(), link_error).string();
    }
    return descriptors;
}

bool wait_until(const std::function<bool()> &condition, Milliseconds deadline)
{
    Clock::time_point end = Clock::now() + deadline;
    while (!condition()) {
        // One last look after the deadline, so a condition that came true during the final sleep
        // still counts.
        if (Clock::now() >= end)
            return condition();
        std::this_thread::sleep_for(Milliseconds(5));
    }
    return true;
}

// An empty argument still reaches the program, as an empty argv[1]; to pass none, use the vector
// form with an empty vector.
Chatd::Chatd(const std::string &program, const std::string &directory, const std::string &argument,
             const std::string &output_name)
    : Chatd(program, directory, std::vector<std::string>{argument}, output_name)
{
}

Chatd::Chatd(const std::string &program, const std::string &directory,
             const std::vector<std::string> &arguments, const std::string &output_name,
             const std::function<void()> &before_exec)
    : output_path_(directory + "/" + output_name + ".out"),
      error_path_(directory + "/" + output_name + ".err")
{
    // The pointers lead into program and arguments, which outlive the fork and exec below. execv
    // needs the closing null pointer.
    std::vector<char *> argv;
    argv.push_back(const_cast<char *>(program.c_str()));
    for (const std::string &argument : arguments)
        argv.push_back(const_cast<char *>(argument.c_str()));
    argv.push_back(nullptr);

    pid_ = fork();
    if (pid_ == 0) {
        // Parent and child both set the group, so it exists whichever of them runs first: the
        // child before the program starts, the parent before it can signal the group.
        setpgid(0, 0);
        prctl(PR_SET_PDEATHSIG, SIGTERM);  // no listener outlives a runner that dies abruptly
        if (chdir(directory.c_str()) == -1)
            _exit(127);
        // These paths begin with directory and are opened after the chdir into it, so directory
        // has to be an absolute path.
        int output_file = open(output_path_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        int error_file = open(error_path_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        dup2(output_file, STDOUT_FILENO);
        dup2(error_file, STDERR_FILENO);
        // Sockets of the test must not live on in the server, or closing them would not reach it.
        for (int fd = 3; fd < 1024; ++fd)
            ::close(fd);
        // Runs after the descriptors are closed, so one that before_exec opens without
        // close-on-exec stays open in the program.
        if (before_exec)
            before_exec();
        execv(program.c_str(), argv.data());
        // _exit skips the test runner's exit handlers and does not flush its buffered output a
        // second time. A program that could not be started thus shows up as exit status 127 in
        // wait_exit.
        _exit(127);
    }
    setpgid(pid_, pid_);
}

Chatd::~Chatd()
{
    // Once wait_exit has reaped the listener, its process number may belong to another process, so
    // it is not signalled again. Otherwise SIGTERM comes first, and SIGKILL only when the wait
    // runs out.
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
    // The wait also stops when the process ends, so a failed start does not use up the deadline.
    // The second check tells which of the two ended it.
    return wait_until([&] { return listens_on(pid_, port) || has_ended(pid_); }, deadline) &&
           listens_on(pid_, port);
}

int Chatd::wait_exit(Milliseconds deadline)
{
    int status = 0;
    // waitpid returns 0 while the process runs. It reaps only once: after a successful call, a
    // further wait_exit finds no child and returns -1 at its deadline.
    bool ended = wait_until([&] { return waitpid(pid_, &status, WNOHANG) == pid_; }, deadline);
    if (!ended)
        return -1;
    exited_ = true;
    // Death by a signal follows the shell's convention: SIGKILL, 9, becomes 137.
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

std::string Chatd::output() const
{
    return read_file(output_path_);
}

std::string Chatd::error_output() const
{
    return read_file(error_path_);
}

std::vector<pid_t> Chatd::connection_processes() const
{
    return child_processes(pid_);
}

pid_t Chatd::process_serving(int client_fd) const
{
    // The ports are swapped because the server's end is wanted: for a client on port 40000
    // connected to 5000, the entry has local port 5000 and remote port 40000.
    std::vector<std::string> inodes =
        socket_inodes(ESTABLISHED_STATE, remote_port(client_fd), local_port(client_fd));
    for (pid_t process : connection_processes())
        if (holds_any_socket(process, inodes))
            return process;
    return -1;
}

std::string printable(const std::string &bytes)
{
    std::string shown;
    // Unsigned, so that UTF-8 bytes from 0x80 up do not compare as negative and get escaped; they
    // pass through unchanged.
    for (unsigned char byte : bytes) {
        if (byte == '\r')
            shown += "\\r";
        else if (byte == '\n')
            shown += "\\n";
        else if (byte == '\t')
            shown += "\\t";
        else if (byte < 0x20 || byte == 0x7f) {
            char escape[8];
            std::snprintf(escape, sizeof escape, "\\x%02x", byte);
            shown += escape;
        } else
            shown += static_cast<char>(byte);
    }
    return shown;
}

std::string local_address(int fd)
{
    struct sockaddr_storage address = {};
    socklen_t length = sizeof address;
    getsockname(fd, reinterpret_cast<sockaddr *>(&address), &length);
    char host[INET6_ADDRSTRLEN] = "";
    if (address.ss_family == AF_INET6) {
        inet_ntop(AF_INET6, &reinterpret_cast<sockaddr_in6 &>(address).sin6_addr, host,
                  sizeof host);
        return "[" + std::string(host) + "]:" + std::to_string(port_of(address));
    }
    inet_ntop(AF_INET, &reinterpret_cast<sockaddr_in &>(address).sin_addr, host, sizeof host);
    return std::string(host) + ":" + std::to_string(port_of(address));
}

bool has_ipv6_loopback()
{
    // Binding to ::1 with port 0 succeeds only if the address is configured, which creating an
    // IPv6 socket alone does not show.
    int fd = socket(AF_INET6, SOCK_STREAM | SOCK_CLOEXEC, 0);
    struct sockaddr_in6 address = {};
    address.sin6_family = AF_INET6;
    address.sin6_addr = in6addr_loopback;
    bool bound = fd != -1 && bind(fd, reinterpret_cast<sockaddr *>(&address), sizeof address) == 0;
    if (fd != -1)
        ::close(fd);
    return bound;
}

// A numeric IPv4 or IPv6 address with port.
bool socket_address(const std::string &text, int port, struct sockaddr_storage *address,
                    socklen_t *length)
{
    struct addrinfo hints = {};
    // Numeric only, so no name lookup takes place. The family is left open, and the text itself
    // decides between IPv4 and IPv6.
    hints.ai_flags = AI_NUMERICHOST | AI_NUMERICSERV;
    hints.ai_socktype = SOCK_STREAM;
    struct addrinfo *found = nullptr;
    if (getaddrinfo(text.c_str(), std::to_string(port).c_str(), &hints, &found) != 0)
        return false;
    std::memcpy(address, found->ai_addr, found->ai_addrlen);
    *length = found->ai_addrlen;
    freeaddrinfo(found);
    return true;
}

int connect_to(int port, const std::string &source, int receive_buffer_size,
               const std::string &destination)
{
    struct sockaddr_storage server = {};
    socklen_t server_length = 0;
    if (!socket_address(destination, port, &server, &server_length))
        return -1;
    int fd = socket(server.ss_family, SOCK_STREAM | SOCK_CLOEXEC, 0);
    // Set before connecting, because the window scale that TCP agrees on in the handshake depends
    // on the buffer size.
    if (receive_buffer_size > 0)
        setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &receive_buffer_size, sizeof receive_buffer_size);
    if (!source.empty()) {
        struct sockaddr_storage own = {};
        socklen_t own_length = 0;
        // Port 0 lets the kernel choose the source port. The source must be of the destination's
        // family, or the bind fails and the result is -1.
        if (!socket_address(source, 0, &own, &own_length) ||
            bind(fd, reinterpret_cast<sockaddr *>(&own), own_length) == -1) {
            ::close(fd);
            return -1;
        }
    }
    if (connect(fd, reinterpret_cast<sockaddr *>(&server), server_length) == -1) {
        ::close(fd);
        return -1;
    }
    return fd;
}

// A failed connection does not throw: fd_ is then -1, sends do nothing, and reads wait out their
// deadline because poll ignores a negative descriptor.
Client::Client(int port, int receive_buffer_size, const std::string &source,
               const std::string &destination)
    : fd_(connect_to(port, source, receive_buffer_size, destination))
{
}

Client::~Client()
{
    // In a destructor this calls Client's own close, never an override, so a derived class has to
    // release what it added in its own destructor.
    close();
}

void Client::send(const std::string &bytes)
{
    std::size_t sent = 0;
    while (sent < bytes.size()) {
        // A send may take only part of the bytes, so the rest is offered again. A failure ends the
        // loop silently and shows only in later reads.
        ssize_t count = transmit(bytes.data() + sent, bytes.size() - sent);
        if (count <= 0)
            return;
        sent += count;
    }
}

ssize_t Client::transmit(const char *bytes, std::size_t length)
{
    // Without MSG_NOSIGNAL, writing to a connection the server has closed would raise SIGPIPE and
    // could end the test runner.
    return ::send(fd_, bytes, length, MSG_NOSIGNAL);
}

ssize_t Client::receive(char *buffer, std::size_t size, Milliseconds deadline)
{
    struct pollfd readable = {fd_, POLLIN, 0};
    if (poll(&readable, 1, static_cast<int>(deadline.count())) <= 0)
        return -1;
    ssize_t count = recv(fd_, buffer, size, 0);
    // An error such as a reset counts as closed, which keeps -1 free to mean that nothing came in
    // time.
    return count < 0 ? 0 : count;
}

bool Client::receive_some(Milliseconds deadline)
{
    char buffer[8192];
    ssize_t count = receive(buffer, sizeof buffer, deadline);
    // False covers both a closed connection and a passed deadline, so the reads that loop on this
    // give up early when the server closes.
    if (count <= 0)
        return false;
    received_.append(buffer, count);
    return true;
}

std::string Client::read_if_comes(const std::string &text, Milliseconds deadline)
{
    Clock::time_point end = Clock::now() + deadline;
    for (;;) {
        // The buffer is searched before any read, so text that has already come is returned
        // without waiting. It is searched from its start each time because text may be split
        // across two reads. With "abcXdef" and text "X", "abcX" is returned and "def" stays.
        std::size_t found = received_.find(text);
        if (found != std::string::npos) {
            std::string head = received_.substr(0, found + text.size());
            received_.erase(0, found + text.size());
            return head;
        }
        auto left = std::chrono::duration_cast<Milliseconds>(end - Clock::now());
        if (left.count() <= 0 || !receive_some(left)) {
            // Everything received is handed over, so the buffer is empty for the next read.
            std::string head;
            head.swap(received_);
            return head;
        }
    }
}

std::string Client::read_until(const std::string &text, Milliseconds deadline)
{
    std::string head = read_if_comes(text, deadline);
    // read_if_comes returns either bytes that end in text or bytes that do not contain it, so
    // checking the tail is enough.
    bool came = head.size() >= text.size() &&
                head.compare(head.size() - text.size(), text.size(), text) == 0;
    if (!came)
        throw MissingBytes("\"" + printable(text) + "\" did not come within " +
                           std::to_string(deadline.count()) + " ms; came: \"" + printable(head) +
                           "\"");
    return head;
}

std::string Client::read_exactly(std::size_t count, Milliseconds deadline)
{
    Clock::time_point end = Clock::now() + deadline;
    while (received_.size() < count) {
        auto left = std::chrono::duration_cast<Milliseconds>(end - Clock::now());
        if (left.count() <= 0 || !receive_some(left)) {
            // The bytes that did come go into the message and leave the buffer; a caller that
            // catches the exception cannot read them again.
            std::string head;
            head.swap(received_);
            throw MissingBytes(std::to_string(count) + " bytes did not come within " +
                               std::to_string(deadline.count()) + " ms; came: \"" +
                               printable(head) + "\"");
        }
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
        char buffer[8192];
        ssize_t count = receive(buffer, sizeof buffer, left);
        if (count == -1)
            break;
        // Only a close seen by receive gives true. At the deadline the result is false, but the
        // bytes that came are still handed over.
        if (count == 0) {
            closed = true;
            break;
        }
        received_.append(buffer, count);
    }
    // The swap replaces what rest held, so a caller that loops with the same string keeps only the
    // last call's bytes. The old contents land in received_, which is why it is cleared
    // afterwards.
    if (rest != nullptr)
        rest->swap(received_);
    received_.clear();
    return closed;
}

std::string Client::login(const std::string &colour_code, const std::string &name)
{
    send(std::string(LOGIN_COMMAND) + colour_code + " " + name + "\r\n");
    // Stops at the first END_LINE; whatever follows it stays buffered for the next read. Throws
    // MissingBytes when no such line comes.
    return read_until(END_LINE);
}

void Client::half_close()
{
    // The server sees the end of input, while this side can still read its replies.
    shutdown(fd_, SHUT_WR);
}

void Client::reset()
{
    // Lingering switched on with a time of 0 makes close discard unsent data and send a reset. The
    // close below is the virtual one, so an override runs with this option already set.
    struct linger abort_on_close = {1, 0};
    setsockopt(fd_, SOL_SOCKET, SO_LINGER, &abort_on_close, sizeof abort_on_close);
    close();
}

void Client::close()
{
    if (fd_ != -1)
        ::close(fd_);
    // Makes a second close harmless: the number may by then belong to another descriptor of the
    // test.
    fd_ = -1;
}
