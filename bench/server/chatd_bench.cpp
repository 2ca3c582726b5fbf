// Load generator for chatd, on 127.0.0.1 only, bounded in time (about six minutes a round).
//
// Runs the shipped chatd in its two delivery modes side by side, on the tick (the default) and
// immediate (-i), and with -i also a build that retries the board lock every millisecond; as
// peers, Debian's ngircd when it is installed (an ordinary chat daemon, the same load in IRC
// lines, in the clear and over TLS) and a minimal forking echo server (the floor). Reports:
//   - own latency: a post to the end of the delivery block that carries it back to its poster
//     (for ngircd, which does not echo, to the answer of a PING sent behind the message);
//   - others' delay: a post to its arrival at each other client (p50, p99, max), and the share of
//     those arrivals that never came;
//   - posts per second with 20 clients, each posting as soon as its own post is back, and with
//     one such flooder among 19 readers;
//   - the server's CPU time per post (every process of the server, and its listener alone), from
//     the scheduler's account of each thread between the start and the end of a run;
//   - private memory per connection: a connection process's Private_Clean + Private_Dirty (for
//     ngircd, which serves every client in one process, its growth divided by the clients);
//   - chatd over TLS (--tls-only, throwaway certificates) in the same runs as in the clear, and
//     connections made and closed per second, plain against TLS handshakes.
//
// Usage: chatd_bench [--rounds N] [--chatd-args "ARGUMENTS"] [scenario ...]
//   scenarios: single busy paced quiet flood memory connections (default: all)
//   --rounds N: every scenario runs its servers in turn N times (interleaved, so that a change of
//     the machine's load falls on all of them alike); each round's row, then the medians
//   --chatd-args: further arguments for every chatd started (such as "--flood-limit 10/5")
// Pinned to two cores as CI has them: taskset -c 0,1 chatd_bench --rounds 3
#include <algorithm>
#include <arpa/inet.h>
#include <array>
#include <atomic>
#include <chrono>
#include <csignal>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <fstream>
#include <functional>
#include <memory>
#include <netinet/in.h>
#include <openssl/ssl.h>
#include <poll.h>
#include <sched.h>
#include <sstream>
#include <string>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include "echo_server.h"
#include "irc_peer.h"
#include "protocol.h"
#include "server_fixture.h"
#include "tls_client.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr int MAX_CLIENTS = 20;
constexpr int MAX_POSTS_PER_CLIENT = 250000;  // a flooder on -i posts some 20,000 a second
constexpr int SINGLE_CLIENT_POSTS = 2000;
const auto BUSY_RUN = std::chrono::seconds(5);
const auto QUIET_RUN = std::chrono::seconds(10);
const auto POST_INTERVAL = std::chrono::milliseconds(500);
// Lines of others still on their way: within a tick and a margin on the tick, within a moment
// where every line is pushed.
const auto TICK_DRAIN = std::chrono::seconds(TICK_SECONDS + 3);
const auto PUSHED_DRAIN = std::chrono::seconds(2);
// A post whose own record was pushed off the 20 slots before its delivery never comes back.
const auto OWN_WAIT = std::chrono::seconds(TICK_SECONDS + 3);
const char FILLER[] = " a chat line of a usual length, with some words";
const auto CONNECTION_RUN = std::chrono::seconds(3);
constexpr int CONNECTING_THREADS = 4;

// --chatd-args: given to every chatd that the benchmark starts, behind its own arguments.
std::vector<std::string> extra_chatd_arguments;

long long now_ns()
{
    return std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now().time_since_epoch())
        .count();
}

// ---------------------------------------------------------------------------------------------
// Servers

enum class Speaks { CHATD, IRC };

// A server under test: chatd or ngircd, each in a temporary directory of its own, or the echo
// floor.
struct Server {
    std::string name;
    int port = 0;
    Speaks speaks = Speaks::CHATD;
    bool tls = false;  // chatd --tls-only: the clients speak TLS on port
    bool relays = true;  // delivers lines to other clients (the echo floor does not)
    Clock::duration drain = PUSHED_DRAIN;
    std::unique_ptr<TempDirectory> directory;
    std::unique_ptr<Chatd> chatd;  // chatd or ngircd, started and stopped by the test fixture
    pid_t other_pid = -1;          // the echo floor
    // ngircd's own memory just before the clients of a run connect (it changes after its start).
    mutable long idle_private_kib = 0;

    pid_t pid() const { return chatd ? chatd->pid() : other_pid; }
};

// Made once, when the first TLS run needs them.
const TestCertificates &certificates()
{
    static TestCertificates made;
    if (!made.made()) {
        std::fprintf(stderr, "the openssl command made no certificates\n");
        std::exit(1);
    }
    return made;
}

Server start_chatd(const std::string &name, const std::string &program,
                   const std::vector<std::string> &options, bool tls = false)
{
    Server server;
    server.name = name;
    server.tls = tls;
    bool immediate = std::find(options.begin(), options.end(), "-i") != options.end();
    server.drain = immediate ? PUSHED_DRAIN : TICK_DRAIN;
    server.directory = std::make_unique<TempDirectory>();
    server.port = free_port();
    std::vector<std::string> arguments = options;
    arguments.insert(arguments.end(), extra_chatd_arguments.begin(), extra_chatd_arguments.end());
    if (tls)
        arguments.insert(arguments.end(),
                         {"--tls-cert", certificates().server_certificate(), "--tls-key",
                          certificates().server_key(), "--tls-only", "--tls-port",
                          std::to_string(server.port)});
    else
        arguments.push_back(std::to_string(server.port));
    server.chatd = std::make_unique<Chatd>(program, server.directory->path(), arguments);
    if (!server.chatd->wait_listening(server.port)) {
        std::fprintf(stderr, "%s did not start: %s\n", name.c_str(),
                     server.chatd->error_output().c_str());
        std::exit(1);
    }
    return server;
}

Server start_echo()
{
    Server server;
    server.name = "echo floor";
    server.relays = false;
    server.drain = Clock::duration::zero();
    int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address = {};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bind(fd, reinterpret_cast<sockaddr *>(&address), sizeof address);
    socklen_t length = sizeof address;
    getsockname(fd, reinterpret_cast<sockaddr *>(&address), &length);
    listen(fd, 64);
    server.port = ntohs(address.sin_port);
    server.other_pid = start_echo_server(fd);
    setpgid(server.other_pid, server.other_pid);
    return server;
}

// One field of /proc/PID/smaps_rollup ("Private_Dirty:"), in KiB.
long rollup_kib(pid_t pid, const std::string &field)
{
    std::ifstream rollup("/proc/" + std::to_string(pid) + "/smaps_rollup");
    std::string key;
    while (rollup >> key) {
        long value = 0;
        if (key == field && rollup >> value)
            return value;
        rollup.ignore(1 << 20, '\n');
    }
    return 0;
}

// Private_Clean + Private_Dirty, in KiB.
long private_kib(pid_t pid)
{
    return rollup_kib(pid, "Private_Clean:") + rollup_kib(pid, "Private_Dirty:");
}

// Time on a CPU of every thread of pid so far, in ns: the scheduler's own account, finer than the
// clock ticks of /proc/PID/stat.
long long cpu_ns(pid_t pid)
{
    std::string tasks = "/proc/" + std::to_string(pid) + "/task";
    DIR *directory = opendir(tasks.c_str());
    if (directory == nullptr)
        return 0;
    long long total = 0;
    while (dirent *entry = readdir(directory)) {
        long long ns = 0;
        if (entry->d_name[0] != '.' &&
            std::ifstream(tasks + "/" + entry->d_name + "/schedstat") >> ns)
            total += ns;
    }
    closedir(directory);
    return total;
}

// ngircd drops root for nobody, who must read its directory and, with TLS, the copies of the
// throwaway certificate and key in it.
Server start_irc(bool tls)
{
    Server server;
    server.name = tls ? "ngircd TLS" : "ngircd";
    server.speaks = Speaks::IRC;
    server.tls = tls;
    server.directory = std::make_unique<TempDirectory>();
    const std::string &directory = server.directory->path();
    chmod(directory.c_str(), 0755);
    int plain_port = free_port();
    IrcTls secure;
    if (tls) {
        secure.certificate = directory + "/server.pem";
        secure.key = directory + "/server.key";
        std::ofstream(secure.certificate) << read_file(certificates().server_certificate());
        std::ofstream(secure.key) << read_file(certificates().server_key());
        chmod(secure.key.c_str(), 0644);
        do
            secure.port = free_port();
        while (secure.port == plain_port);
    }
    server.port = tls ? secure.port : plain_port;
    // -n: in the foreground, so that it is the process started and its listener is its own.
    std::vector<std::string> arguments = {
        "-n", "-f", write_ngircd_configuration(directory, plain_port, secure)};
    server.chatd = std::make_unique<Chatd>(find_ngircd(), directory, arguments, "ngircd");
    if (!server.chatd->wait_listening(server.port)) {
        std::fprintf(stderr, "%s did not start: %s\n", server.name.c_str(),
                     server.chatd->error_output().c_str());
        server.chatd.reset();
        std::exit(1);
    }
    return server;
}

// Ends the server and its connection processes, and removes its directory.
void stop(Server &server)
{
    if (server.other_pid != -1) {
        kill(-server.other_pid, SIGKILL);  // its own group: it and its connection processes
        kill(server.other_pid, SIGKILL);
        waitpid(server.other_pid, nullptr, 0);
    }
    server.chatd.reset();
    server.directory.reset();
}

// ---------------------------------------------------------------------------------------------
// Clients

SSL_CTX *tls_client_context()
{
    static SSL_CTX *context = [] {
        SSL_CTX *made = SSL_CTX_new(TLS_client_method());
        SSL_CTX_set_verify(made, SSL_VERIFY_PEER, nullptr);
        SSL_CTX_load_verify_locations(made, certificates().ca().c_str(), nullptr);
        return made;
    }();
    return context;
}

// A client's connection, in the clear or over TLS (blocking, the handshake made at once).
class Connection {
public:
    Connection(int port, bool tls)
    {
        fd_ = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address = {};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        address.sin_port = htons(port);
        if (connect(fd_, reinterpret_cast<sockaddr *>(&address), sizeof address) == -1)
            return;
        if (!tls) {
            made_ = true;
            return;
        }
        session_ = SSL_new(tls_client_context());
        SSL_set_fd(session_, fd_);
        made_ = SSL_connect(session_) == 1;
    }
    ~Connection()
    {
        if (session_ != nullptr) {
            if (made_)
                SSL_shutdown(session_);
            SSL_free(session_);
        }
        close(fd_);
    }
    // Connected, and with TLS the handshake done.
    bool made() const { return made_; }

    void send(const std::string &bytes)
    {
        if (session_ != nullptr)
            SSL_write(session_, bytes.data(), static_cast<int>(bytes.size()));
        else
            ::send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL);
    }

    // One line with its line end; false when none came before the deadline.
    bool read_line(std::string &line, Clock::time_point deadline)
    {
        for (;;) {
            std::size_t end = buffer_.find('\n');
            if (end != std::string::npos) {
                line = buffer_.substr(0, end + 1);
                buffer_.erase(0, end + 1);
                return true;
            }
            auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline -
                                                                               Clock::now());
            if (left.count() < 0)
                return false;
            pollfd readable = {fd_, POLLIN, 0};
            bool buffered = session_ != nullptr && SSL_pending(session_) > 0;
            if (!buffered && poll(&readable, 1, static_cast<int>(left.count()) + 1) <= 0)
                return false;
            char chunk[16384];
            ssize_t count = session_ != nullptr ? SSL_read(session_, chunk, sizeof chunk)
                                                : recv(fd_, chunk, sizeof chunk, 0);
            if (count <= 0)
                return false;
            buffer_.append(chunk, count);
        }
    }

private:
    int fd_ = -1;
    SSL *session_ = nullptr;
    bool made_ = false;
    std::string buffer_;
};

// When each line was sent, by how many others it has been seen, and whether it was refused as
// busy (not stored, so nobody is to see it).
struct LineLedger {
    std::vector<std::atomic<long long>> sent_ns;
    std::vector<std::atomic<int>> seen_by;
    std::vector<std::atomic<bool>> refused;
    std::atomic<int> posted[MAX_CLIENTS];  // lines sent, refused ones included

    LineLedger()
        : sent_ns(MAX_CLIENTS * MAX_POSTS_PER_CLIENT), seen_by(MAX_CLIENTS * MAX_POSTS_PER_CLIENT),
          refused(MAX_CLIENTS * MAX_POSTS_PER_CLIENT)
    {
        for (auto &count : posted)
            count = 0;
    }
    static int index(int client, int sequence) { return client * MAX_POSTS_PER_CLIENT + sequence; }
};

struct ClientResult {
    std::vector<double> own_us;
    std::vector<double> others_us;  // the delay of each line of another that arrived here
    long busy = 0;
    long own_lost = 0;
    double post_seconds = 0;  // from the start to the end of its last post
};

enum class Role { POSTER, READER };

struct RunPlan {
    int clients = 1;
    int posters = 1;                       // the first ones post, the others only read
    int post_limit = MAX_POSTS_PER_CLIENT;  // per poster
    Clock::duration post_time = std::chrono::hours(1);
    Clock::duration post_interval = Clock::duration::zero();
    bool greedy() const { return post_interval == Clock::duration::zero(); }
};

// What one line means to a client of the benchmark.
struct Reading {
    bool own = false;        // its own post, or the acknowledgement that it was handled
    bool block_end = false;  // the end of a delivery block
    bool busy = false;       // the first line of an error reply
    int client = -1;         // the poster and number of a line of another client
    int sequence = -1;
};

// "c<client>-<sequence>" at the start of a posted text.
bool parse_text(const char *text, int *client, int *sequence)
{
    return std::sscanf(text, "c%d-%d", client, sequence) == 2;
}

Reading read_chatd_line(const std::string &line, int id, int own_sequence)
{
    Reading reading;
    reading.block_end = line == END_LINE;
    reading.busy = line == ERR_LINE;
    std::size_t first = line.find('\t');
    std::size_t second = first == std::string::npos ? first : line.find('\t', first + 1);
    int client, sequence;
    if (second != std::string::npos && parse_text(line.c_str() + second + 1, &client, &sequence)) {
        if (client == id)
            reading.own = sequence == own_sequence;
        else {
            reading.client = client;
            reading.sequence = sequence;
        }
    }
    return reading;
}

Reading read_irc_line(const std::string &line, int id, int own_sequence)
{
    Reading reading;
    std::string text;
    int client, sequence;
    if (irc_message_text(line, &text) && parse_text(text.c_str(), &client, &sequence) &&
        client != id) {
        reading.client = client;
        reading.sequence = sequence;
    } else if (irc_pong_token(line, &text) && parse_text(text.c_str(), &client, &sequence)) {
        reading.own = client == id && sequence == own_sequence;
        reading.block_end = true;
    }
    return reading;
}

void send_login(const Server &server, Connection &connection, int id)
{
    if (server.speaks == Speaks::IRC) {
        connection.send(irc_login_lines(id));
        return;
    }
    char login[64];
    std::snprintf(login, sizeof login, "LGIN 000000000 b%02d\r\n", id);
    connection.send(login);
}

// Until the end of the answer to the login (ngircd takes a second to register a client); false
// when the connection ended or was refused first.
bool await_login(const Server &server, Connection &connection)
{
    std::string line;
    auto deadline = Clock::now() + std::chrono::seconds(10);
    while (connection.read_line(line, deadline))
        if (server.speaks == Speaks::IRC ? irc_joined(line) : line == END_LINE)
            return true;
    return false;
}

// A connection whose login has been answered, or null after some seconds of trying. Twenty TLS
// clients at once meet chatd's bound on handshakes in progress (half the seats): one that is
// refused tries again shortly, as a person would.
std::unique_ptr<Connection> connect_logged_in(const Server &server, int id)
{
    const auto pause = std::chrono::milliseconds(20);
    auto give_up = Clock::now() + std::chrono::seconds(10);
    do {
        auto connection = std::make_unique<Connection>(server.port, server.tls);
        if (connection->made()) {
            send_login(server, *connection, id);
            if (await_login(server, *connection))
                return connection;
        }
        std::this_thread::sleep_for(pause);
    } while (Clock::now() < give_up);
    return nullptr;
}

// The steps of a run that its clients take together: all logged in (ready), the start, all
// done reading (done), and their release, after which they close their connections.
struct RunSteps {
    std::atomic<int> ready{0};
    std::atomic<long long> start_ns{0};
    std::atomic<int> done{0};
    std::atomic<bool> released{false};
};

void run_client(const Server &server, const RunPlan &plan, int id, LineLedger &ledger,
                RunSteps &steps, ClientResult &result)
{
    std::unique_ptr<Connection> logged_in = connect_logged_in(server, id);
    if (logged_in == nullptr) {
        std::fprintf(stderr, "%s: client %d could not connect\n", server.name.c_str(), id);
        std::exit(1);
    }
    Connection &connection = *logged_in;
    steps.ready += 1;
    while (steps.start_ns == 0)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));

    auto start = Clock::time_point(std::chrono::nanoseconds(steps.start_ns.load()));
    auto stop_posting = start + plan.post_time;
    auto stop_reading = stop_posting + server.drain;
    Role role = id < plan.posters ? Role::POSTER : Role::READER;
    // IRC's acknowledgement is a second command, which its flood control counts: only where the
    // poster waits for it.
    bool acknowledged = server.speaks == Speaks::CHATD || plan.greedy();

    // Notes a line of another client; returns what the line means.
    auto take = [&](const std::string &line, int own_sequence) {
        Reading reading = server.speaks == Speaks::IRC ? read_irc_line(line, id, own_sequence)
                                                       : read_chatd_line(line, id, own_sequence);
        if (reading.client >= 0) {
            int i = LineLedger::index(reading.client, reading.sequence);
            ledger.seen_by[i] += 1;
            result.others_us.push_back((now_ns() - ledger.sent_ns[i]) / 1000.0);
        }
        return reading;
    };

    // Paced posters spread over the interval, as people who do not type in step.
    std::string line;
    int sequence = 0;
    auto next_post = start + plan.post_interval * id / std::max(plan.posters, 1);
    while (role == Role::POSTER && sequence < plan.post_limit && Clock::now() < stop_posting) {
        if (Clock::now() < next_post) {
            if (connection.read_line(line, next_post))
                take(line, -1);
            continue;
        }
        char text[128];
        std::snprintf(text, sizeof text, "c%d-%d%s", id, sequence, FILLER);
        long long sent = now_ns();
        ledger.sent_ns[LineLedger::index(id, sequence)] = sent;
        ledger.posted[id] += 1;
        if (server.speaks == Speaks::IRC)
            connection.send(irc_post_lines(text, text, acknowledged));
        else
            connection.send(std::string(SEND_COMMAND) + text + "\r\n");
        bool own_seen = false;
        auto own_deadline = Clock::now() + OWN_WAIT;
        while (acknowledged) {
            if (!connection.read_line(line, own_deadline)) {
                result.own_lost += 1;
                break;
            }
            Reading reading = take(line, sequence);
            if (reading.busy) {
                connection.read_line(line, Clock::now() + std::chrono::seconds(1));
                result.busy += 1;
                ledger.refused[LineLedger::index(id, sequence)] = true;
                break;
            }
            own_seen = own_seen || reading.own;
            if (own_seen && reading.block_end) {
                result.own_us.push_back((now_ns() - sent) / 1000.0);
                break;
            }
        }
        ++sequence;
        next_post = Clock::now() + plan.post_interval;
    }
    result.post_seconds = std::chrono::duration<double>(Clock::now() - start).count();
    if (role == Role::POSTER)
        stop_reading = std::min(stop_reading, Clock::now() + server.drain);
    while (server.relays && Clock::now() < stop_reading)
        if (connection.read_line(line, stop_reading))
            take(line, -1);
        else
            break;
    // The connection stays open until the server's CPU time has been taken.
    steps.done += 1;
    while (!steps.released)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

struct RunResult {
    std::vector<double> own_us;
    std::vector<double> others_us;
    long posts = 0;
    long lost = 0;
    long receipts = 0;  // lines times the other clients that should see them
    long own_lost = 0;
    long busy = 0;
    double post_seconds = 0;
    long private_kib = 0;           // per connection
    long long cpu_ns = 0;           // every process of the server, from the start to the end
    long long listener_cpu_ns = 0;  // the process started alone
};

// Per connection: the largest connection process (0 when none runs any more); for ngircd, which
// serves every client in one process, its growth since it had no client, shared out.
long private_kib_per_connection(const Server &server, int clients)
{
    if (server.speaks == Speaks::IRC)
        return (private_kib(server.pid()) - server.idle_private_kib) / clients;
    long largest = 0;
    for (pid_t child : child_processes(server.pid()))
        largest = std::max(largest, private_kib(child));
    return largest;
}

struct CpuTime {
    long long listener = 0;
    long long all = 0;  // the listener and the processes it forked
};

CpuTime server_cpu(const Server &server)
{
    CpuTime time;
    time.listener = cpu_ns(server.pid());
    time.all = time.listener;
    for (pid_t child : child_processes(server.pid()))
        time.all += cpu_ns(child);
    return time;
}

RunResult run(const Server &server, const RunPlan &plan)
{
    auto ledger = std::make_unique<LineLedger>();
    std::vector<ClientResult> results(plan.clients);
    RunSteps steps;
    server.idle_private_kib = private_kib(server.pid());
    std::vector<std::thread> threads;
    for (int id = 0; id < plan.clients; ++id)
        threads.emplace_back(run_client, std::cref(server), std::cref(plan), id,
                             std::ref(*ledger), std::ref(steps), std::ref(results[id]));
    while (steps.ready < plan.clients)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    std::this_thread::sleep_for(std::chrono::milliseconds(200));  // let the login notices settle
    CpuTime before = server_cpu(server);
    steps.start_ns = now_ns();

    RunResult result;
    // Memory while every client is connected and the run is going on.
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    result.private_kib = private_kib_per_connection(server, plan.clients);

    while (steps.done < plan.clients)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    CpuTime after = server_cpu(server);
    result.cpu_ns = after.all - before.all;
    result.listener_cpu_ns = after.listener - before.listener;
    steps.released = true;
    for (auto &thread : threads)
        thread.join();
    for (auto &client : results) {
        result.post_seconds = std::max(result.post_seconds, client.post_seconds);
        result.own_us.insert(result.own_us.end(), client.own_us.begin(), client.own_us.end());
        result.others_us.insert(result.others_us.end(), client.others_us.begin(),
                                client.others_us.end());
        result.busy += client.busy;
        result.own_lost += client.own_lost;
    }
    // Every post that went out counts (IRC's paced posts are not acknowledged), but not those
    // refused as busy.
    bool others_see = server.relays && plan.clients > 1;
    for (int client = 0; client < plan.posters; ++client)
        for (int sequence = 0; sequence < ledger->posted[client]; ++sequence) {
            int i = LineLedger::index(client, sequence);
            if (ledger->refused[i])
                continue;
            result.posts += 1;
            if (others_see) {
                result.lost += plan.clients - 1 - ledger->seen_by[i];
                result.receipts += plan.clients - 1;
            }
        }
    return result;
}

// ---------------------------------------------------------------------------------------------
// Report: a row of figures per server and run, and per server the medians of its rounds.

enum Field {
    OWN_P50,
    OWN_P99,
    POSTS_PER_SECOND,
    OTHERS_P50,
    OTHERS_P99,
    OTHERS_MAX,
    OTHERS_LOST,
    OWN_LOST,
    BUSY,
    CPU_PER_POST,
    LISTENER_CPU_PER_POST,
    PRIVATE_KIB,
    FIELD_COUNT
};
using Row = std::array<double, FIELD_COUNT>;
const double NONE = std::nan("");  // shown as "-"

struct Column {
    const char *heading;
    const char *subheading;
    int width;
    int decimals;
};
const Column COLUMNS[FIELD_COUNT] = {
    {"own", "p50", 8, 3},         {"own", "p99", 8, 3},         {"posts/s", "", 8, 0},
    {"others", "p50", 8, 3},      {"others", "p99", 8, 3},      {"others", "max", 8, 3},
    {"others", "lost", 8, 2},     {"own", "lost", 5, 0},        {"busy", "", 5, 0},
    {"CPU us", "per post", 9, 0}, {"listener", "us/post", 9, 0}, {"priv KiB", "per conn", 9, 0},
};
constexpr int NAME_WIDTH = 21;

double percentile(std::vector<double> values, double fraction)
{
    if (values.empty())
        return NONE;
    std::sort(values.begin(), values.end());
    std::size_t index = static_cast<std::size_t>(fraction * (values.size() - 1) + 0.5);
    return values[index];
}

double per_post_us(long long ns, long posts)
{
    return posts > 0 ? ns / 1000.0 / posts : NONE;
}

Row summarise(const Server &server, const RunResult &result)
{
    Row row;
    row[OWN_P50] = percentile(result.own_us, 0.5) / 1000.0;
    row[OWN_P99] = percentile(result.own_us, 0.99) / 1000.0;
    row[POSTS_PER_SECOND] = result.posts / result.post_seconds;
    row[OTHERS_P50] = percentile(result.others_us, 0.5) / 1000.0;
    row[OTHERS_P99] = percentile(result.others_us, 0.99) / 1000.0;
    row[OTHERS_MAX] = percentile(result.others_us, 1.0) / 1000.0;
    row[OTHERS_LOST] = result.receipts > 0 ? 100.0 * result.lost / result.receipts : NONE;
    row[OWN_LOST] = result.own_lost;
    row[BUSY] = result.busy;
    row[CPU_PER_POST] = per_post_us(result.cpu_ns, result.posts);
    // ngircd serves everything in the one process.
    row[LISTENER_CPU_PER_POST] =
        server.speaks == Speaks::IRC ? NONE : per_post_us(result.listener_cpu_ns, result.posts);
    row[PRIVATE_KIB] = result.private_kib;
    return row;
}

// Field by field, of the rounds that have the figure.
Row medians(const std::vector<Row> &rows)
{
    Row median;
    for (int field = 0; field < FIELD_COUNT; ++field) {
        std::vector<double> values;
        for (const Row &row : rows)
            if (!std::isnan(row[field]))
                values.push_back(row[field]);
        std::sort(values.begin(), values.end());
        std::size_t n = values.size();
        median[field] = n == 0       ? NONE
                        : n % 2 == 1 ? values[n / 2]
                                     : (values[n / 2 - 1] + values[n / 2]) / 2;
    }
    return median;
}

void print_header(const std::string &title)
{
    std::printf("\n%s\n  %-*s", title.c_str(), NAME_WIDTH, "server");
    for (const Column &column : COLUMNS)
        std::printf(" %*s", column.width, column.heading);
    std::printf("\n  %-*s", NAME_WIDTH, "");
    for (const Column &column : COLUMNS)
        std::printf(" %*s", column.width, column.subheading);
    std::printf("\n");
}

void print_row(const std::string &name, const Row &row)
{
    std::printf("  %-*s", NAME_WIDTH, name.c_str());
    for (int field = 0; field < FIELD_COUNT; ++field) {
        const Column &column = COLUMNS[field];
        if (std::isnan(row[field]))
            std::printf(" %*s", column.width, "-");
        else if (field == OTHERS_LOST)
            std::printf(" %*.*f%%", column.width - 1, column.decimals, row[field]);
        else
            std::printf(" %*.*f", column.width, column.decimals, row[field]);
    }
    std::printf("\n");
    std::fflush(stdout);
}

// Every scenario runs its servers in turn this often (--rounds).
int rounds = 1;

using ServerFactory = Server (*)();
Server tick_mode() { return start_chatd("chatd", chatd_program(), {}); }
Server immediate_mode() { return start_chatd("chatd -i", chatd_program(), {"-i"}); }
Server immediate_lock_1ms()
{
    return start_chatd("chatd -i lock 1ms", CHATD_LOCK_1MS_PROGRAM, {"-i"});
}
Server tick_mode_tls() { return start_chatd("chatd TLS", chatd_program(), {}, true); }
Server immediate_mode_tls() { return start_chatd("chatd -i TLS", chatd_program(), {"-i"}, true); }
Server irc() { return start_irc(false); }
Server irc_tls() { return start_irc(true); }

// The rows of servers in rounds, each round's row as it comes, then (with several rounds) each
// server's medians; returns the medians by server name.
std::vector<std::pair<std::string, Row>>
in_rounds(const std::vector<ServerFactory> &servers, const std::function<Row(const Server &)> &measure)
{
    std::vector<std::string> names(servers.size());
    std::vector<std::vector<Row>> rows(servers.size());
    for (int round = 1; round <= rounds; ++round)
        for (std::size_t i = 0; i < servers.size(); ++i) {
            Server server = servers[i]();
            names[i] = server.name;
            rows[i].push_back(measure(server));
            stop(server);
            print_row(rounds > 1 ? names[i] + " #" + std::to_string(round) : names[i],
                      rows[i].back());
        }
    if (rounds > 1)
        std::printf("  medians of %d rounds:\n", rounds);
    std::vector<std::pair<std::string, Row>> result;
    for (std::size_t i = 0; i < servers.size(); ++i) {
        result.emplace_back(names[i], medians(rows[i]));
        if (rounds > 1)
            print_row(names[i], result.back().second);
    }
    return result;
}

std::vector<std::pair<std::string, Row>> scenario(const std::string &title, const RunPlan &plan,
                                                  const std::vector<ServerFactory> &servers)
{
    print_header(title);
    return in_rounds(servers, [&](const Server &server) { return summarise(server, run(server, plan)); });
}

// Own p50 of each chatd against that of the echo floor.
void compare_with_floor(const std::vector<std::pair<std::string, Row>> &medians)
{
    double floor = NONE;
    for (const auto &[name, row] : medians)
        if (name == "echo floor")
            floor = row[OWN_P50];
    if (std::isnan(floor))
        return;
    std::printf("  own p50 against the floor:");
    for (const auto &[name, row] : medians)
        if (name != "echo floor")
            std::printf("  %s %.2fx", name.c_str(), row[OWN_P50] / floor);
    std::printf("\n");
}

// Connections made (with TLS: the handshake done) and closed again, one after another in a few
// threads, per second.
double connections_per_second(const Server &server)
{
    std::atomic<long> made{0};
    auto end = Clock::now() + CONNECTION_RUN;
    std::vector<std::thread> threads;
    for (int thread = 0; thread < CONNECTING_THREADS; ++thread)
        threads.emplace_back([&] {
            while (Clock::now() < end)
                if (Connection(server.port, server.tls).made())
                    made += 1;
        });
    for (auto &thread : threads)
        thread.join();
    return made / std::chrono::duration<double>(CONNECTION_RUN).count();
}

void connection_rates(const std::vector<ServerFactory> &servers)
{
    char title[128];
    std::snprintf(title, sizeof title,
                  "Connections made and closed per second (%d threads, %lld s each; in the "
                  "posts/s column)",
                  CONNECTING_THREADS, static_cast<long long>(CONNECTION_RUN.count()));
    print_header(title);
    in_rounds(servers, [](const Server &server) {
        Row row;
        row.fill(NONE);
        row[POSTS_PER_SECOND] = connections_per_second(server);
        return row;
    });
}

// Private memory of the connections of 20 clients that have logged in and posted once each: the
// median connection's, its dirty part, and the largest (for ngircd: its growth, shared out).
void memory_rows(const std::vector<ServerFactory> &servers)
{
    std::printf("\nPrivate memory per connection, 20 clients logged in that have posted once "
                "(KiB; Private_Clean + Private_Dirty from smaps_rollup)\n");
    std::printf("  %-*s %9s %9s %9s %9s\n", NAME_WIDTH, "server", "median", "dirty", "largest",
                "listener");
    for (int round = 1; round <= rounds; ++round)
        for (ServerFactory make : servers) {
            Server server = make();
            server.idle_private_kib = private_kib(server.pid());
            std::vector<std::unique_ptr<Connection>> clients;
            // All at once, step by step: ngircd registers a client a second after its login
            // lines, each connection on its own.
            for (int id = 0; id < MAX_CLIENTS; ++id) {
                clients.push_back(std::make_unique<Connection>(server.port, server.tls));
                send_login(server, *clients.back(), id);
            }
            for (int id = 0; id < MAX_CLIENTS; ++id)
                if (!await_login(server, *clients[id]) &&
                    (clients[id] = connect_logged_in(server, id)) == nullptr) {
                    std::fprintf(stderr, "%s: client %d could not connect\n",
                                 server.name.c_str(), id);
                    std::exit(1);
                }
            for (int id = 0; id < MAX_CLIENTS; ++id) {
                char text[128];
                std::snprintf(text, sizeof text, "c%d-0%s", id, FILLER);
                if (server.speaks == Speaks::IRC)
                    clients[id]->send(irc_post_lines(text, text, true));
                else
                    clients[id]->send(std::string(SEND_COMMAND) + text + "\r\n");
            }
            std::string line;
            auto deadline = Clock::now() + std::chrono::seconds(5);
            for (int id = 0; id < MAX_CLIENTS; ++id)
                while (clients[id]->read_line(line, deadline) &&
                       !(server.speaks == Speaks::IRC ? read_irc_line(line, id, 0).own
                                                      : line == END_LINE)) {
                }
            std::this_thread::sleep_for(std::chrono::milliseconds(300));
            // For ngircd only its growth, shared out, as the largest.
            std::vector<long> all, dirty;
            long largest = private_kib_per_connection(server, MAX_CLIENTS);
            if (server.speaks == Speaks::CHATD)
                for (pid_t child : child_processes(server.pid())) {
                    all.push_back(private_kib(child));
                    dirty.push_back(rollup_kib(child, "Private_Dirty:"));
                }
            std::sort(all.begin(), all.end());
            std::sort(dirty.begin(), dirty.end());
            auto median = [](const std::vector<long> &values) {
                return values.empty() ? std::string("-") : std::to_string(values[values.size() / 2]);
            };
            std::string name = server.name;
            if (rounds > 1)
                name += " #" + std::to_string(round);
            std::printf("  %-*s %9s %9s %9ld %9ld\n", NAME_WIDTH, name.c_str(), median(all).c_str(),
                        median(dirty).c_str(), largest, private_kib(server.pid()));
            std::fflush(stdout);
            clients.clear();
            stop(server);
        }
}

const char USAGE[] =
    "usage: chatd_bench [--rounds N] [--chatd-args \"ARGUMENTS\"] [scenario ...]\n"
    "scenarios: single busy paced quiet flood memory connections (default: all)\n";

}  // namespace

int main(int argc, char *argv[])
{
    const std::vector<std::string> scenarios = {"single", "busy",   "paced",      "quiet",
                                                "flood",  "memory", "connections"};
    std::vector<std::string> only;
    for (int i = 1; i < argc; ++i) {
        std::string argument = argv[i];
        if (argument == "--rounds" && i + 1 < argc) {
            rounds = std::max(1, std::atoi(argv[++i]));
        } else if (argument == "--chatd-args" && i + 1 < argc) {
            std::istringstream words(argv[++i]);
            for (std::string word; words >> word;)
                extra_chatd_arguments.push_back(word);
        } else if (std::find(scenarios.begin(), scenarios.end(), argument) != scenarios.end()) {
            only.push_back(argument);
        } else {
            std::fputs(USAGE, stderr);
            return 2;
        }
    }
    auto wanted = [&](const char *name) {
        return only.empty() || std::find(only.begin(), only.end(), name) != only.end();
    };
    signal(SIGPIPE, SIG_IGN);

    cpu_set_t cpus;
    CPU_ZERO(&cpus);
    sched_getaffinity(0, sizeof cpus, &cpus);
    std::printf("chatd benchmark on 127.0.0.1, on %d of %u CPUs; tick %d s; %d round%s; times in "
                "ms; others lost: share of the arrivals at other clients that never came\n",
                CPU_COUNT(&cpus), std::thread::hardware_concurrency(), TICK_SECONDS, rounds,
                rounds > 1 ? "s, interleaved, then the medians" : "");
    if (!extra_chatd_arguments.empty()) {
        std::printf("every chatd runs with:");
        for (const std::string &argument : extra_chatd_arguments)
            std::printf(" %s", argument.c_str());
        std::printf("\n");
    }
    bool with_peer = !find_ngircd().empty();
    if (!with_peer)
        std::printf("ngircd is not installed: no peer line (run_server_bench installs it)\n");
    // The peer's rows only where it is installed.
    auto servers = [&](std::vector<ServerFactory> list) {
        if (!with_peer)
            list.erase(std::remove_if(list.begin(), list.end(),
                                      [](ServerFactory make) { return make == irc || make == irc_tls; }),
                       list.end());
        return list;
    };

    RunPlan single;
    single.post_limit = SINGLE_CLIENT_POSTS;
    if (wanted("single"))
        compare_with_floor(scenario(
            "1 client, 2000 posts one after another (no ngircd: its flood control paces a lone "
            "client to a few commands a second)",
            single, {tick_mode, immediate_mode, immediate_mode_tls, start_echo}));

    RunPlan busy;
    busy.clients = MAX_CLIENTS;
    busy.posters = MAX_CLIENTS;
    busy.post_time = BUSY_RUN;
    if (wanted("busy"))
        scenario("20 clients, each posting as soon as its own post is back, 5 s (ngircd's flood "
                 "control holds each client to a few commands a second)",
                 busy,
                 servers({tick_mode, immediate_mode, immediate_mode_tls, immediate_lock_1ms, irc,
                          start_echo}));

    RunPlan paced;
    paced.clients = MAX_CLIENTS;
    paced.posters = MAX_CLIENTS;
    paced.post_time = QUIET_RUN;
    paced.post_interval = POST_INTERVAL;
    if (wanted("paced"))
        scenario("20 clients, each posting every 500 ms, 10 s", paced,
                 servers({tick_mode, immediate_mode, immediate_mode_tls, irc, irc_tls}));

    RunPlan quiet;
    quiet.clients = MAX_CLIENTS;
    quiet.posters = 1;
    quiet.post_time = QUIET_RUN;
    quiet.post_interval = POST_INTERVAL;
    if (wanted("quiet"))
        scenario("1 poster (a line every 500 ms, 10 s) and 19 listeners", quiet,
                 servers({tick_mode, tick_mode_tls, immediate_mode, immediate_mode_tls, irc,
                          irc_tls}));

    RunPlan flood;
    flood.clients = MAX_CLIENTS;
    flood.posters = 1;
    flood.post_time = BUSY_RUN;
    if (wanted("flood"))
        scenario("1 flooder (posting as soon as its own line is back, 5 s) and 19 readers: the "
                 "share of its lines the readers lose",
                 flood, servers({tick_mode, immediate_mode, irc}));

    if (wanted("memory"))
        memory_rows(servers({tick_mode, tick_mode_tls, immediate_mode, immediate_mode_tls, irc,
                             irc_tls}));
    if (wanted("connections"))
        connection_rates(servers({tick_mode, tick_mode_tls, irc, irc_tls}));
    return 0;
}
