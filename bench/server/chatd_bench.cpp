// Load generator for chatd, on 127.0.0.1 only, bounded in time (about four minutes).
//
// Runs the shipped chatd in its two delivery modes side by side, on the tick (the default) and
// immediate (-i), and with -i also a build that retries the board lock every millisecond; as
// peers, Debian's ngircd when it is installed (an ordinary chat daemon, the same load in IRC
// lines) and a minimal forking echo server (the floor). Reports:
//   - own latency: a post to the end of the delivery block that carries it back to its poster
//     (for ngircd, which does not echo, to the answer of a PING sent behind the message);
//   - others' delay: a post to its arrival at each other client (p50, p99, max), and the share of
//     those arrivals that never came;
//   - posts per second with 20 clients, each posting as soon as its own post is back;
//   - private memory per connection: a connection process's Private_Clean + Private_Dirty (for
//     ngircd, which serves every client in one process, its growth divided by the clients);
//   - chatd over TLS (--tls-only, throwaway certificates) in the same runs as in the clear, and
//     connections made and closed per second, plain against TLS handshakes.
#include <algorithm>
#include <arpa/inet.h>
#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <memory>
#include <netinet/in.h>
#include <openssl/ssl.h>
#include <poll.h>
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
constexpr int MAX_POSTS_PER_CLIENT = 100000;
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
    long idle_private_kib = 0;     // ngircd before any client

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
    if (tls)
        arguments.insert(arguments.end(),
                         {"--tls-cert", certificates().server_certificate(), "--tls-key",
                          certificates().server_key(), "--tls-only", "--tls-port",
                          std::to_string(server.port)});
    else
        arguments.push_back(std::to_string(server.port));
    server.chatd = std::make_unique<Chatd>(program, server.directory->path(), arguments);
    if (!server.chatd->wait_listening(server.port)) {
        std::fprintf(stderr, "%s did not start\n", name.c_str());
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

// Private_Clean + Private_Dirty, in KiB.
long private_kib(pid_t pid)
{
    std::ifstream rollup("/proc/" + std::to_string(pid) + "/smaps_rollup");
    std::string key;
    long total = 0;
    while (rollup >> key) {
        long value = 0;
        if (key == "Private_Clean:" || key == "Private_Dirty:") {
            rollup >> value;
            total += value;
        }
        rollup.ignore(1 << 20, '\n');
    }
    return total;
}

Server start_irc()
{
    Server server;
    server.name = "ngircd";
    server.speaks = Speaks::IRC;
    server.directory = std::make_unique<TempDirectory>();
    chmod(server.directory->path().c_str(), 0755);  // it drops root for nobody, who reads it
    server.port = free_port();
    // -n: in the foreground, so that it is the process started and its listener is its own.
    std::vector<std::string> arguments = {
        "-n", "-f", write_ngircd_configuration(server.directory->path(), server.port)};
    server.chatd = std::make_unique<Chatd>(find_ngircd(), server.directory->path(), arguments,
                                           "ngircd");
    if (!server.chatd->wait_listening(server.port)) {
        std::fprintf(stderr, "ngircd did not start\n");
        server.chatd.reset();
        std::exit(1);
    }
    server.idle_private_kib = private_kib(server.pid());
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

void log_in(const Server &server, Connection &connection, int id)
{
    std::string line;
    auto deadline = Clock::now() + std::chrono::seconds(10);
    if (server.speaks == Speaks::IRC) {
        connection.send(irc_login_lines(id));
        while (connection.read_line(line, deadline) && !irc_joined(line)) {
        }
        return;
    }
    char login[64];
    std::snprintf(login, sizeof login, "LGIN 000000000 b%02d\r\n", id);
    connection.send(login);
    while (connection.read_line(line, deadline) && line != END_LINE) {
    }
}

void run_client(const Server &server, const RunPlan &plan, int id, LineLedger &ledger,
                std::atomic<int> &ready, ClientResult &result, std::atomic<long long> &start_ns)
{
    Connection connection(server.port, server.tls);
    if (!connection.made()) {
        std::fprintf(stderr, "%s: client %d could not connect\n", server.name.c_str(), id);
        std::exit(1);
    }
    log_in(server, connection, id);
    ready += 1;
    while (start_ns == 0)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));

    auto start = Clock::time_point(std::chrono::nanoseconds(start_ns.load()));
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
    long private_kib = 0;  // per connection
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

RunResult run(const Server &server, const RunPlan &plan)
{
    auto ledger = std::make_unique<LineLedger>();
    std::vector<ClientResult> results(plan.clients);
    std::atomic<int> ready{0};
    std::atomic<long long> start_ns{0};
    std::vector<std::thread> threads;
    for (int id = 0; id < plan.clients; ++id)
        threads.emplace_back(run_client, std::cref(server), std::cref(plan), id,
                             std::ref(*ledger), std::ref(ready), std::ref(results[id]),
                             std::ref(start_ns));
    while (ready < plan.clients)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    std::this_thread::sleep_for(std::chrono::milliseconds(200));  // let the login notices settle
    start_ns = now_ns();

    RunResult result;
    // Memory while every client is connected and the run is going on.
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    result.private_kib = private_kib_per_connection(server, plan.clients);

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
// Report

double percentile(std::vector<double> values, double fraction)
{
    std::sort(values.begin(), values.end());
    std::size_t index = static_cast<std::size_t>(fraction * (values.size() - 1) + 0.5);
    return values[index];
}

std::string milliseconds(const std::vector<double> &us, double fraction)
{
    if (us.empty())
        return "-";
    char text[32];
    std::snprintf(text, sizeof text, "%.3f", percentile(us, fraction) / 1000.0);
    return text;
}

void print_header(const char *title)
{
    std::printf("\n%s\n", title);
    std::printf("  %-17s %8s %8s %8s %9s %9s %9s %8s %5s %5s %9s\n", "server", "own p50",
                "own p99", "posts/s", "others", "others", "others", "others", "own", "busy",
                "priv KiB");
    std::printf("  %-17s %8s %8s %8s %9s %9s %9s %8s %5s %5s %9s\n", "", "", "", "", "p50", "p99",
                "max", "lost", "lost", "", "per conn");
}

void print_row(const Server &server, const RunResult &result)
{
    char others_lost[32] = "-";
    if (result.receipts > 0)
        std::snprintf(others_lost, sizeof others_lost, "%.2f%%",
                      100.0 * result.lost / result.receipts);
    std::printf("  %-17s %8s %8s %8.0f %9s %9s %9s %8s %5ld %5ld %9ld\n", server.name.c_str(),
                milliseconds(result.own_us, 0.5).c_str(), milliseconds(result.own_us, 0.99).c_str(),
                result.posts / result.post_seconds, milliseconds(result.others_us, 0.5).c_str(),
                milliseconds(result.others_us, 0.99).c_str(),
                milliseconds(result.others_us, 1.0).c_str(), others_lost, result.own_lost,
                result.busy, result.private_kib);
    std::fflush(stdout);
}

using ServerFactory = Server (*)();
Server tick_mode() { return start_chatd("chatd", chatd_program(), {}); }
Server immediate_mode() { return start_chatd("chatd -i", chatd_program(), {"-i"}); }
Server immediate_lock_1ms()
{
    return start_chatd("chatd -i lock 1ms", CHATD_LOCK_1MS_PROGRAM, {"-i"});
}

Server tick_mode_tls() { return start_chatd("chatd TLS", chatd_program(), {}, true); }
Server immediate_mode_tls() { return start_chatd("chatd -i TLS", chatd_program(), {"-i"}, true); }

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

void connection_rates()
{
    std::printf("\nConnections made and closed per second (%d threads, %lld s each)\n",
                CONNECTING_THREADS, static_cast<long long>(CONNECTION_RUN.count()));
    for (ServerFactory make : {tick_mode, tick_mode_tls}) {
        Server server = make();
        std::printf("  %-17s %8.0f\n", server.name.c_str(), connections_per_second(server));
        std::fflush(stdout);
        stop(server);
    }
}

void scenario(const char *title, const RunPlan &plan, std::vector<ServerFactory> servers)
{
    print_header(title);
    for (ServerFactory make : servers) {
        Server server = make();
        RunResult result = run(server, plan);
        print_row(server, result);
        stop(server);
    }
}

}  // namespace

int main(int argc, char *argv[])
{
    // An optional argument runs one scenario only: single, busy, paced, quiet or connections.
    std::string only = argc > 1 ? argv[1] : "";
    signal(SIGPIPE, SIG_IGN);
    bool with_peer = !find_ngircd().empty();
    std::printf("chatd benchmark on 127.0.0.1, %u CPUs; tick %d s; times in ms; others lost: "
                "share of the arrivals at other clients that never came\n",
                std::thread::hardware_concurrency(), TICK_SECONDS);
    if (!with_peer)
        std::printf("ngircd is not installed: no peer line (run_server_bench installs it)\n");
    auto with_ngircd = [&](std::vector<ServerFactory> servers) {
        if (with_peer)
            servers.insert(servers.end() - (servers.back() == start_echo ? 1 : 0), start_irc);
        return servers;
    };

    RunPlan single;
    single.post_limit = SINGLE_CLIENT_POSTS;
    if (only.empty() || only == "single")
        scenario("1 client, 2000 posts one after another", single,
                 {tick_mode, immediate_mode, immediate_mode_tls, start_echo});

    RunPlan busy;
    busy.clients = MAX_CLIENTS;
    busy.posters = MAX_CLIENTS;
    busy.post_time = BUSY_RUN;
    if (only.empty() || only == "busy")
        scenario("20 clients, each posting as soon as its own post is back, 5 s (ngircd's flood "
                 "control holds each client to a few commands a second)",
                 busy,
                 with_ngircd({tick_mode, immediate_mode, immediate_mode_tls, immediate_lock_1ms,
                              start_echo}));

    RunPlan paced;
    paced.clients = MAX_CLIENTS;
    paced.posters = MAX_CLIENTS;
    paced.post_time = QUIET_RUN;
    paced.post_interval = POST_INTERVAL;
    if (only.empty() || only == "paced")
        scenario("20 clients, each posting every 500 ms, 10 s", paced,
                 with_ngircd({tick_mode, immediate_mode, immediate_mode_tls}));

    RunPlan quiet;
    quiet.clients = MAX_CLIENTS;
    quiet.posters = 1;
    quiet.post_time = QUIET_RUN;
    quiet.post_interval = POST_INTERVAL;
    if (only.empty() || only == "quiet")
        scenario("1 poster (a line every 500 ms, 10 s) and 19 listeners", quiet,
                 with_ngircd({tick_mode, tick_mode_tls, immediate_mode, immediate_mode_tls}));
    if (only.empty() || only == "connections")
        connection_rates();
    return 0;
}
