// Load generator for chatd, on 127.0.0.1 only, bounded in time (about three minutes).
//
// Reports, for the shipped chatd, for builds that retry the board lock once a second and every
// millisecond, and for a minimal forking echo server (the floor):
//   - own-delivery latency: SEND to the end of the delivery block that carries it, at the sender;
//   - the latest arrival of each line at the other clients, and lines that never arrived;
//   - posts per second with 20 clients, each posting as soon as its own block is back;
//   - private memory per connection process (smaps_rollup).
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
#include <poll.h>
#include <string>
#include <sys/socket.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include "echo_server.h"
#include "server_fixture.h"
#include "protocol.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr int MAX_CLIENTS = 20;
constexpr int MAX_POSTS_PER_CLIENT = 100000;
constexpr int SINGLE_CLIENT_POSTS = 2000;
const auto BUSY_RUN = std::chrono::seconds(5);
const auto QUIET_RUN = std::chrono::seconds(10);
const auto QUIET_POST_INTERVAL = std::chrono::milliseconds(500);
const auto PACED_POST_INTERVAL = std::chrono::milliseconds(500);
const auto DRAIN = std::chrono::seconds(TICK_SECONDS + 3);  // one tick and a margin
// A post whose own record was pushed off the 20 slots before its delivery never comes back.
const auto OWN_WAIT = std::chrono::seconds(TICK_SECONDS + 3);
const char FILLER[] = " a chat line of a usual length, with some words";

long long now_ns()
{
    return std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now().time_since_epoch())
        .count();
}

// ---------------------------------------------------------------------------------------------
// Servers

// A server under test: chatd in a temporary directory of its own, or the echo floor.
struct Server {
    std::string name;
    int port = 0;
    bool chat = true;  // chatd: ticks and deliveries to others; the echo server has neither
    std::unique_ptr<TempDirectory> directory;
    std::unique_ptr<Chatd> chatd;
    pid_t echo_pid = -1;

    pid_t pid() const { return chatd ? chatd->pid() : echo_pid; }
};

Server start_chatd(const std::string &name, const std::string &program)
{
    Server server;
    server.name = name;
    server.directory = std::make_unique<TempDirectory>();
    server.port = free_port();
    server.chatd = std::make_unique<Chatd>(program, server.directory->path(),
                                           std::to_string(server.port));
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
    server.chat = false;
    int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address = {};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bind(fd, reinterpret_cast<sockaddr *>(&address), sizeof address);
    socklen_t length = sizeof address;
    getsockname(fd, reinterpret_cast<sockaddr *>(&address), &length);
    listen(fd, 64);
    server.port = ntohs(address.sin_port);
    server.echo_pid = start_echo_server(fd);
    setpgid(server.echo_pid, server.echo_pid);
    return server;
}

// Ends the server and its connection processes; chatd's fixture also removes its directory.
void stop(Server &server)
{
    if (server.echo_pid != -1) {
        kill(-server.echo_pid, SIGKILL);  // its own group: it and its connection processes
        kill(server.echo_pid, SIGKILL);
        waitpid(server.echo_pid, nullptr, 0);
    }
    server.chatd.reset();
    server.directory.reset();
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

// ---------------------------------------------------------------------------------------------
// Clients

class Connection {
public:
    explicit Connection(int port)
    {
        fd_ = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address = {};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        address.sin_port = htons(port);
        if (connect(fd_, reinterpret_cast<sockaddr *>(&address), sizeof address) == -1) {
            perror("connect");
            std::exit(1);
        }
    }
    ~Connection() { close(fd_); }

    void send(const std::string &bytes) { ::send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL); }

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
            if (poll(&readable, 1, static_cast<int>(left.count()) + 1) <= 0)
                return false;
            char chunk[16384];
            ssize_t count = recv(fd_, chunk, sizeof chunk, 0);
            if (count <= 0)
                return false;
            buffer_.append(chunk, count);
        }
    }

private:
    int fd_ = -1;
    std::string buffer_;
};

// What every client of one run shares: when each line was sent, who has seen it, how late.
struct LineLedger {
    std::vector<std::atomic<long long>> sent_ns;
    std::vector<std::atomic<int>> seen_by;
    std::vector<std::atomic<long long>> latest_ns;
    std::atomic<int> posted[MAX_CLIENTS];

    LineLedger()
        : sent_ns(MAX_CLIENTS * MAX_POSTS_PER_CLIENT),
          seen_by(MAX_CLIENTS * MAX_POSTS_PER_CLIENT),
          latest_ns(MAX_CLIENTS * MAX_POSTS_PER_CLIENT)
    {
        for (auto &count : posted)
            count = 0;
    }
    static int index(int client, int sequence) { return client * MAX_POSTS_PER_CLIENT + sequence; }

    void arrived(int client, int sequence, long long at_ns)
    {
        int i = index(client, sequence);
        seen_by[i] += 1;
        long long delay = at_ns - sent_ns[i];
        long long latest = latest_ns[i];
        while (delay > latest && !latest_ns[i].compare_exchange_weak(latest, delay)) {
        }
    }
};

struct ClientResult {
    std::vector<double> own_us;
    long busy = 0;
    long own_lost = 0;
    double post_seconds = 0;  // from the start to the end of its last post
};

// Reads "c<client>-<sequence>" from the text of a record line.
bool parse_bench_record(const std::string &line, int *client, int *sequence)
{
    std::size_t first = line.find('\t');
    std::size_t second = first == std::string::npos ? first : line.find('\t', first + 1);
    if (second == std::string::npos)
        return false;
    return std::sscanf(line.c_str() + second + 1, "c%d-%d", client, sequence) == 2;
}

enum class Role { POSTER, READER };

struct RunPlan {
    int clients = 1;
    int posters = 1;                       // the first ones post, the others only read
    int post_limit = MAX_POSTS_PER_CLIENT;  // per poster
    Clock::duration post_time = std::chrono::hours(1);
    Clock::duration post_interval = Clock::duration::zero();
    Clock::duration drain = Clock::duration::zero();
};

void run_client(const Server &server, const RunPlan &plan, int id, LineLedger &ledger,
                std::atomic<int> &ready, ClientResult &result,
                std::atomic<long long> &start_ns)
{
    Connection connection(server.port);
    std::string line;
    char login[64];
    std::snprintf(login, sizeof login, "LGIN 000000000 b%02d\r\n", id);
    connection.send(login);
    while (connection.read_line(line, Clock::now() + std::chrono::seconds(10)) &&
           line != END_LINE) {
    }
    ready += 1;
    while (start_ns == 0)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));

    auto start = Clock::time_point(std::chrono::nanoseconds(start_ns.load()));
    auto stop_posting = start + plan.post_time;
    auto stop_reading = stop_posting + plan.drain;
    Role role = id < plan.posters ? Role::POSTER : Role::READER;

    // Takes one line; notes lines of others. Returns true at the END of a block.
    auto take = [&](const std::string &got, bool *own_seen, int own_sequence) {
        int client, sequence;
        if (got == END_LINE)
            return true;
        if (parse_bench_record(got, &client, &sequence)) {
            if (client == id && sequence == own_sequence)
                *own_seen = true;
            else if (client != id)
                ledger.arrived(client, sequence, now_ns());
        }
        return false;
    };

    int sequence = 0;
    auto next_post = start;
    while (role == Role::POSTER && sequence < plan.post_limit && Clock::now() < stop_posting) {
        if (Clock::now() < next_post) {
            bool own = false;
            if (connection.read_line(line, next_post))
                take(line, &own, -1);
            continue;
        }
        char text[128];
        std::snprintf(text, sizeof text, "SEND c%d-%d%s\r\n", id, sequence, FILLER);
        long long sent = now_ns();
        ledger.sent_ns[LineLedger::index(id, sequence)] = sent;
        ledger.posted[id] += 1;
        connection.send(text);
        bool own_seen = false;
        auto own_deadline = Clock::now() + OWN_WAIT;
        for (;;) {
            if (!connection.read_line(line, own_deadline)) {
                result.own_lost += 1;
                break;
            }
            if (line == ERR_LINE) {
                connection.read_line(line, Clock::now() + std::chrono::seconds(1));
                result.busy += 1;
                break;
            }
            if (take(line, &own_seen, sequence) && own_seen) {
                result.own_us.push_back((now_ns() - sent) / 1000.0);
                break;
            }
        }
        ++sequence;
        next_post = Clock::now() + plan.post_interval;
    }
    result.post_seconds = std::chrono::duration<double>(Clock::now() - start).count();
    // Lines of others still on their way arrive within a tick of the last post.
    if (role == Role::POSTER)
        stop_reading = std::min(stop_reading, Clock::now() + plan.drain);
    bool ignored = false;
    while (server.chat && Clock::now() < stop_reading)
        if (connection.read_line(line, stop_reading))
            take(line, &ignored, -1);
        else
            break;
}

struct RunResult {
    std::vector<double> own_us;
    std::vector<double> latest_others_us;
    long posts = 0;
    long sent = 0;
    long lost = 0;
    long receipts = 0;  // lines times the other clients that should see them
    long own_lost = 0;
    long busy = 0;
    double post_seconds = 0;
    std::vector<long> private_kib;
};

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
    auto start = Clock::now();
    start_ns = std::chrono::duration_cast<std::chrono::nanoseconds>(start.time_since_epoch())
                   .count();

    RunResult result;
    // Memory while every client is connected and the run is going on.
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    for (pid_t child : child_processes(server.pid()))
        result.private_kib.push_back(private_kib(child));

    for (auto &thread : threads)
        thread.join();
    for (auto &client : results)
        result.post_seconds = std::max(result.post_seconds, client.post_seconds);
    for (auto &client : results) {
        result.own_us.insert(result.own_us.end(), client.own_us.begin(), client.own_us.end());
        result.busy += client.busy;
        result.own_lost += client.own_lost;
    }
    result.posts = static_cast<long>(result.own_us.size());
    if (server.chat && plan.clients > 1) {
        for (int client = 0; client < plan.posters; ++client)
            result.sent += ledger->posted[client];
        for (int client = 0; client < plan.posters; ++client)
            for (int sequence = 0; sequence < ledger->posted[client]; ++sequence) {
                int i = LineLedger::index(client, sequence);
                result.lost += plan.clients - 1 - ledger->seen_by[i];
                result.receipts += plan.clients - 1;
                if (ledger->seen_by[i] > 0)
                    result.latest_others_us.push_back(ledger->latest_ns[i] / 1000.0);
            }
    }
    return result;
}

// ---------------------------------------------------------------------------------------------
// Report

double percentile(std::vector<double> values, double fraction)
{
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    std::size_t index = static_cast<std::size_t>(fraction * (values.size() - 1) + 0.5);
    return values[index];
}

std::string milliseconds(double us)
{
    char text[32];
    std::snprintf(text, sizeof text, "%.3f", us / 1000.0);
    return text;
}

void print_header(const char *title)
{
    std::printf("\n%s\n", title);
    std::printf("  %-15s %8s %8s %9s %8s %10s %10s %9s %8s %5s %8s\n", "server", "own p50",
                "own p99", "own max", "posts/s", "others p50", "others max", "others", "own",
                "busy", "priv KiB");
    std::printf("  %-15s %8s %8s %9s %8s %10s %10s %9s %8s %5s %8s\n", "", "", "", "", "", "",
                "", "lost", "lost", "", "");
}

void print_row(const Server &server, const RunResult &result)
{
    long memory = 0;
    for (long kib : result.private_kib)
        memory = std::max(memory, kib);
    char others_lost[32] = "-";
    if (result.receipts > 0)
        std::snprintf(others_lost, sizeof others_lost, "%.2f%%",
                      100.0 * result.lost / result.receipts);
    std::printf("  %-15s %8s %8s %9s %8.0f %10s %10s %9s %8ld %5ld %8ld\n", server.name.c_str(),
                milliseconds(percentile(result.own_us, 0.5)).c_str(),
                milliseconds(percentile(result.own_us, 0.99)).c_str(),
                milliseconds(percentile(result.own_us, 1.0)).c_str(),
                result.posts / result.post_seconds,
                result.latest_others_us.empty()
                    ? "-"
                    : milliseconds(percentile(result.latest_others_us, 0.5)).c_str(),
                result.latest_others_us.empty()
                    ? "-"
                    : milliseconds(percentile(result.latest_others_us, 1.0)).c_str(),
                others_lost, result.own_lost, result.busy, memory);
    std::fflush(stdout);
}

using ServerFactory = Server (*)();
Server shipped() { return start_chatd("chatd", chatd_program()); }
Server lock_1s() { return start_chatd("chatd lock 1s", CHATD_LOCK_1S_PROGRAM); }
Server lock_1ms() { return start_chatd("chatd lock 1ms", CHATD_LOCK_1MS_PROGRAM); }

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
    // An optional argument runs one scenario only: single, busy, paced or quiet.
    std::string only = argc > 1 ? argv[1] : "";
    signal(SIGPIPE, SIG_IGN);
    std::printf("chatd benchmark on 127.0.0.1, %u CPUs; tick %d s; times in ms; "
                "priv = largest private memory of a connection process\n",
                std::thread::hardware_concurrency(), TICK_SECONDS);

    RunPlan single;
    single.post_limit = SINGLE_CLIENT_POSTS;
    if (only.empty() || only == "single")
        scenario("1 client, 2000 posts one after another", single, {shipped, lock_1s, start_echo});

    RunPlan busy;
    busy.clients = MAX_CLIENTS;
    busy.posters = MAX_CLIENTS;
    busy.post_time = BUSY_RUN;
    busy.drain = DRAIN;
    if (only.empty() || only == "busy")
        scenario("20 clients, each posting as soon as its own block is back, 5 s", busy,
             {shipped, lock_1ms, lock_1s, start_echo});

    RunPlan paced;
    paced.clients = MAX_CLIENTS;
    paced.posters = MAX_CLIENTS;
    paced.post_time = QUIET_RUN;
    paced.post_interval = PACED_POST_INTERVAL;
    paced.drain = DRAIN;
    if (only.empty() || only == "paced")
        scenario("20 clients, each posting every 500 ms, 10 s", paced,
                 {shipped, lock_1ms, lock_1s});

    RunPlan quiet;
    quiet.clients = MAX_CLIENTS;
    quiet.posters = 1;
    quiet.post_time = QUIET_RUN;
    quiet.post_interval = QUIET_POST_INTERVAL;
    quiet.drain = DRAIN;
    if (only.empty() || only == "quiet")
        scenario("1 poster (a line every 0.5 s, 10 s) and 19 readers: others see lines on the tick",
             quiet, {shipped, lock_1s});
    return 0;
}
