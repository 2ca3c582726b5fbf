// Helpers for the server's tests and benchmark: temporary directories, a chatd process on a free loopback port,
// and a plain TCP client that reads with deadlines.
#pragma once

#include <chrono>
#include <functional>
#include <map>
#include <stdexcept>
#include <string>
#include <sys/types.h>
#include <vector>

using Milliseconds = std::chrono::milliseconds;

// A fresh directory under /tmp, removed with everything in it.
class TempDirectory {
public:
    TempDirectory();
    ~TempDirectory();
    const std::string &path() const { return path_; }

private:
    std::string path_;
};

std::string read_file(const std::string &path);

// Everything readable on fd right now, without waiting.
std::string read_available(int fd);

// A TCP port that nothing listens on at the moment.
int free_port();

// The state letter of /proc/<pid>/stat ('R', 'S', 'T' when stopped, 'Z' when a zombie), or '?'
// when pid is gone.
char process_state(pid_t pid);

// The processes that pid has forked and that still run (or wait to be reaped).
std::vector<pid_t> child_processes(pid_t pid);

// The descriptors that pid holds, each with what it refers to (a path, or "socket:[inode]").
std::map<int, std::string> open_descriptors(pid_t pid);

// Polls condition until it holds or the deadline passes; returns its last value.
bool wait_until(const std::function<bool()> &condition, Milliseconds deadline);

// The number of the system call that pid sleeps in, or -1 while it runs.
long system_call_sleeping_in(pid_t pid);

// Whether pid sleeps in a write() (in a connection process: to its client, whose connection is
// full).
bool blocked_writing(pid_t pid);

// Whether signal_number is pending for pid: raised while the process holds it back.
bool signal_pending(pid_t pid, int signal_number);

// chatd -i: the descriptor of the wake-ups' eventfd in pid, or -1 when it holds none.
int wake_up_descriptor(pid_t pid);
// How many wake-ups chatd's processes have announced (the eventfd's count, which none of them
// reads), seen from pid; -1 when pid holds no eventfd.
long long wake_ups_announced(pid_t pid);
// A descriptor of this process for the eventfd that pid holds (writing to it announces a post to
// every chatd process), or -1.
int copy_wake_up_descriptor(pid_t pid);
// Whether an epoll set of pid holds the eventfd: whether each post wakes pid.
bool takes_wake_ups(pid_t pid);
// How often pid has slept and been woken so far (its voluntary context switches).
long times_woken(pid_t pid);

// A chatd process in directory, in a process group of its own so that its connection processes
// can be cleaned up with it. Its standard output and error go to files <output_name>.out and
// <output_name>.err in directory; before_exec runs in the new process just before the program.
class Chatd {
public:
    Chatd(const std::string &program, const std::string &directory, const std::string &argument,
          const std::string &output_name = "chatd");
    Chatd(const std::string &program, const std::string &directory,
          const std::vector<std::string> &arguments, const std::string &output_name = "chatd",
          const std::function<void()> &before_exec = nullptr);
    ~Chatd();

    pid_t pid() const { return pid_; }
    bool wait_listening(int port, Milliseconds deadline = Milliseconds(5000));
    // Waits for the listener to end; returns its exit status, or -1 when it did not end in time.
    int wait_exit(Milliseconds deadline = Milliseconds(5000));
    std::string output() const;
    std::string error_output() const;
    std::vector<pid_t> connection_processes() const;
    // The connection process that serves the client connected from client_fd, or -1.
    pid_t process_serving(int client_fd) const;

private:
    pid_t pid_ = -1;
    bool exited_ = false;
    std::string output_path_;
    std::string error_path_;
};

// Thrown by a read that a test needs when its bytes have not come by the deadline: the test ends
// there, at the first line that never arrived, instead of waiting out every read after it.
class MissingBytes : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// bytes with CR, LF, TAB and other control bytes written as escapes, for failure messages.
std::string printable(const std::string &bytes);

// The local address and port of the socket fd as chatd's lines show a peer: 127.0.0.1:40000,
// [::1]:40000.
std::string local_address(int fd);

// Whether this machine has the IPv6 loopback address ::1.
bool has_ipv6_loopback();

// A TCP connection to port on destination (127.0.0.1 unless given; ::1 for IPv6) from source (a
// loopback address; any when empty), or -1.
int connect_to(int port, const std::string &source = "", int receive_buffer_size = 0,
               const std::string &destination = "127.0.0.1");

// A client of the plain protocol that reads with deadlines, from source (127.0.0.2, say) when it is
// given, to destination. The TLS client (tls_client.h) is the same over a TLS session.
class Client {
public:
    explicit Client(int port, int receive_buffer_size = 0, const std::string &source = "",
                    const std::string &destination = "127.0.0.1");
    virtual ~Client();
    Client(const Client &) = delete;
    Client &operator=(const Client &) = delete;

    int fd() const { return fd_; }
    void send(const std::string &bytes);
    // Reads until the bytes received hold text; returns them up to and including it and keeps the
    // rest. Throws MissingBytes when text has not come by the deadline.
    std::string read_until(const std::string &text, Milliseconds deadline = Milliseconds(5000));
    // The next count bytes; throws MissingBytes when fewer have come by the deadline.
    std::string read_exactly(std::size_t count, Milliseconds deadline = Milliseconds(5000));
    // As read_until, for a wait that may rightly end without text: on the deadline returns what
    // has come.
    std::string read_if_comes(const std::string &text, Milliseconds deadline);
    // Waits for the server to close; returns whether it did, and everything that came before.
    bool wait_closed(std::string *rest, Milliseconds deadline = Milliseconds(5000));
    // LGIN with a colour code and a name; returns the delivery block that answers it.
    std::string login(const std::string &colour_code, const std::string &name);
    void half_close();
    void reset();  // close with a reset instead of an orderly end
    virtual void close();

protected:
    // The raw moves of bytes. transmit: how many bytes went out, or 0 or less when the connection
    // failed. receive: waits at most deadline; how many bytes came, 0 when the server closed the
    // connection (or it failed), -1 when nothing came in time.
    virtual ssize_t transmit(const char *bytes, std::size_t length);
    virtual ssize_t receive(char *buffer, std::size_t size, Milliseconds deadline);

private:
    bool receive_some(Milliseconds deadline);
    int fd_ = -1;
    std::string received_;
};

// Test builds of chatd, passed in by CMake.
inline std::string chatd_program() { return CHATD_PROGRAM; }
inline std::string chatd_fast_program() { return CHATD_FAST_PROGRAM; }
inline std::string chatd_short_idle_program() { return CHATD_SHORT_IDLE_PROGRAM; }
