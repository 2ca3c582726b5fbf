// chatd over TLS (--tls-cert and the options with it), with throwaway certificates made by the
// openssl command: the same bytes as in the clear, plain and TLS clients together, client
// certificates, handshakes that fail or never end, the time-outs, a storm of delivery signals,
// OpenSSL's own s_client as a client, and start-up files that are no good.
#include <algorithm>
#include <arpa/inet.h>
#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdint>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <netinet/in.h>
#include <poll.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

#include "chatd_test_base.h"
#include "tls_client.h"

namespace {

using Clock = std::chrono::steady_clock;

class TlsTest : public ChatdTest {
protected:
    static void SetUpTestSuite() { certificates = new TestCertificates(); }
    static void TearDownTestSuite()
    {
        delete certificates;
        certificates = nullptr;
    }
    void SetUp() override
    {
        ASSERT_TRUE(certificates->made()) << "the openssl command made no certificates: "
                                          << read_file(certificates->path("make.log"));
    }

    // chatd_fast with TLS on a free port, beside a plain one unless plain is false; with the
    // test's server certificate and key unless others are given.
    void start_tls(const std::vector<std::string> &options = {}, bool plain = true,
                   std::string certificate = "", std::string key = "")
    {
        if (certificate.empty()) {
            certificate = certificates->server_certificate();
            key = certificates->server_key();
        }
        for (int attempt = 0; attempt < 5; ++attempt) {
            tls_port = free_port();
            port = plain ? free_port() : 0;
            if (port == tls_port)
                continue;
            std::vector<std::string> arguments = options;
            for (const std::string &argument :
                 {std::string("--tls-cert"), certificate, std::string("--tls-key"), key,
                  std::string("--tls-port"), std::to_string(tls_port)})
                arguments.push_back(argument);
            if (plain)
                arguments.push_back(std::to_string(port));
            server = std::make_unique<Chatd>(chatd_fast_program(), directory.path(), arguments);
            if (server->wait_listening(tls_port) && (!plain || server->wait_listening(port)))
                return;
        }
        FAIL() << "chatd did not start: " << server->error_output();
    }

    std::unique_ptr<TlsClient> connect_tls(bool with_certificate = false,
                                           int receive_buffer_size = 0,
                                           const std::string &source = "")
    {
        TlsClientOptions options = {certificates->ca(), "", "", source};
        if (with_certificate) {
            options.certificate = certificates->client_certificate();
            options.key = certificates->client_key();
        }
        return std::make_unique<TlsClient>(tls_port, options, receive_buffer_size);
    }

    static TestCertificates *certificates;
    int tls_port = 0;
};

TestCertificates *TlsTest::certificates = nullptr;

const char HANDSHAKE_FAILED[] = "chatd: TLS handshake with ";

TEST_F(TlsTest, ATlsClientChatsByteForByteAsAPlainOneAndWithPlainClients)
{
    start_tls();
    auto plain = connect();
    EXPECT_EQ(plain->login("000000255", "plain"), block(""));
    auto tls = connect_tls();
    ASSERT_EQ(tls->handshake_failure(), "");
    EXPECT_EQ(tls->login("255000000", "tls"), block(""));
    EXPECT_EQ(plain->read_until(END_LINE, FAST_TICK_DEADLINE),
              block(notice("255000000", "tls", LOGIN_NOTICE_FORMAT)));

    std::string greeting = record("255000000", "tls", "こんにちは 皆さん");
    tls->send("SEND こんにちは 皆さん\r\n");
    EXPECT_EQ(tls->read_until(END_LINE), block(greeting));
    EXPECT_EQ(plain->read_until(END_LINE, FAST_TICK_DEADLINE), block(greeting));
    std::string answer = record("000000255", "plain", "やあ");
    plain->send("SEND やあ\r\n");
    EXPECT_EQ(plain->read_until(END_LINE), block(answer));
    EXPECT_EQ(tls->read_until(END_LINE, FAST_TICK_DEADLINE), block(answer));

    // Nothing new: RELD writes nothing, so the next bytes are the reply to the next line. A line
    // of 1500 bytes is a cut record and a bad command, as in the clear.
    tls->send("RELD\r\nX\r\n");
    EXPECT_EQ(tls->read_exactly(BAD_COMMAND_REPLY_LENGTH), BAD_COMMAND_REPLY);
    tls->send(std::string(SEND_COMMAND) + std::string(1500 - SEND_COMMAND_LENGTH - 2, 'a') +
              "\r\n");
    std::string cut = record("255000000", "tls", std::string(242 - 3, 'a'));
    EXPECT_EQ(tls->read_until(END_LINE), block(cut));
    EXPECT_EQ(tls->read_exactly(BAD_COMMAND_REPLY_LENGTH), BAD_COMMAND_REPLY);
    EXPECT_EQ(plain->read_until(END_LINE, FAST_TICK_DEADLINE), block(cut));

    // A stop is told at the next tick, over TLS as in the clear.
    kill(server->pid(), SIGTERM);
    EXPECT_EQ(server->wait_exit(), 0);
    for (Client *client : {static_cast<Client *>(plain.get()), static_cast<Client *>(tls.get())}) {
        std::string rest;
        EXPECT_TRUE(client->wait_closed(&rest, FAST_TICK_DEADLINE));
        EXPECT_EQ(rest, SERVER_STOPPED_REPLY);
    }
    EXPECT_EQ(server->error_output(), "");
}

TEST_F(TlsTest, WithAClientCaOnlyClientsWithItsCertificatesAreServed)
{
    start_tls({"--tls-client-ca", certificates->ca()});
    auto without = connect_tls(false);
    std::string peer = local_address(without->fd());
    without->send("LGIN 000000000 guest\r\n");
    std::string rest;
    EXPECT_TRUE(without->wait_closed(&rest));
    EXPECT_EQ(rest, "") << "served without a certificate";
    EXPECT_TRUE(wait_until([&] { return error_lines().size() == 1; }, Milliseconds(3000)));
    EXPECT_EQ(server->error_output().rfind(HANDSHAKE_FAILED + peer + " failed: ", 0), 0u)
        << server->error_output();

    auto with = connect_tls(true);
    EXPECT_EQ(with->handshake_failure(), "");
    EXPECT_EQ(with->login("000000000", "guest"), block(""));
    EXPECT_TRUE(wait_until([&] { return server->connection_processes().size() == 1; },
                           Milliseconds(3000)));
}

// A client that never completes the handshake holds a place meanwhile, and is dropped after the
// handshake's bound; one that speaks the plain protocol to the TLS port fails at once. Each is
// told on stderr with its peer (an IPv6 one in brackets); the listener goes on.
TEST_F(TlsTest, AHandshakeThatFailsOrNeverEndsCostsOnlyItsClient)
{
    start_tls();
    Client stalled(tls_port);
    auto connected_at = Clock::now();
    EXPECT_TRUE(wait_until([&] { return server->connection_processes().size() == 1; },
                           Milliseconds(3000)))
        << "not counted while it shakes hands";
    std::string rest;
    EXPECT_TRUE(stalled.wait_closed(&rest, Milliseconds(FAST_HANDSHAKE_SECONDS * 1000 + 2000)));
    EXPECT_GE(Clock::now() - connected_at, Milliseconds(FAST_HANDSHAKE_SECONDS * 1000 - 100));
    EXPECT_EQ(rest, "");

    std::vector<std::unique_ptr<Client>> confused;
    confused.push_back(std::make_unique<Client>(tls_port));
    if (has_ipv6_loopback())
        confused.push_back(std::make_unique<Client>(tls_port, 0, "", "::1"));
    for (auto &client : confused) {
        client->send("LGIN 000000000 guest\r\n");
        EXPECT_TRUE(client->wait_closed(&rest));
    }

    auto served = connect_tls();
    EXPECT_EQ(served->login("000000000", "guest"), block(""));
    std::vector<std::string> lines = error_lines();
    ASSERT_EQ(lines.size(), 1 + confused.size()) << server->error_output();
    EXPECT_EQ(lines[0], HANDSHAKE_FAILED + local_address(stalled.fd()) + " failed: not completed in time");
    for (std::size_t i = 0; i < confused.size(); ++i)
        EXPECT_EQ(lines[1 + i].rfind(
                      HANDSHAKE_FAILED + local_address(confused[i]->fd()) + " failed: ", 0),
                  0u)
            << lines[1 + i];
    if (confused.size() == 1)
        std::printf("The IPv6 peer was left out: this machine has no IPv6 loopback address.\n");
}

// Handshakes in progress hold at most half the seats, whatever the options: clients that stall in
// theirs (opened again as soon as they are dropped) leave the other half to plain clients and to
// TLS clients that have finished their handshake. The listener learns of each finished handshake:
// eleven TLS clients in a row are all served.
TEST_F(TlsTest, StalledHandshakesHoldAtMostHalfTheSeats)
{
    start_tls();
    std::vector<std::unique_ptr<TlsClient>> finished;
    for (int i = 0; i < MAX_CONNECTIONS / 2 + 1; ++i) {
        finished.push_back(connect_tls());
        ASSERT_EQ(finished.back()->login("255000000", "tls" + std::to_string(i)), block(""))
            << "TLS client " << i;
    }
    finished.resize(3);
    ASSERT_TRUE(wait_until([&] { return server->connection_processes().size() == 3; },
                           Milliseconds(5000)));

    Stallers neighbour(tls_port, "127.0.0.1", MAX_CONNECTIONS);
    ASSERT_TRUE(wait_until([&] { return neighbour.opened() > MAX_CONNECTIONS; },
                           Milliseconds(5000)));
    std::vector<std::unique_ptr<Client>> plain;
    for (int i = 0; i < MAX_CONNECTIONS - 3 - MAX_CONNECTIONS / 2; ++i) {
        plain.push_back(connect(0, "127.0.0.2"));
        EXPECT_EQ(plain.back()->login("000000255", "plain" + std::to_string(i)), block(""))
            << "plain client " << i;
    }
    std::string hello = record("255000000", "tls0", "まだいます");
    finished.front()->send("SEND まだいます\r\n");
    EXPECT_NE(finished.front()->read_until(hello + END_LINE).find(hello), std::string::npos);
    EXPECT_NE(finished.back()->read_until(hello, FAST_TICK_DEADLINE).find(hello),
              std::string::npos);
    EXPECT_NE(plain.back()->read_until(hello, FAST_TICK_DEADLINE).find(hello), std::string::npos);
}

// With the shipped unit's limits, twenty connections from one address that stall, plain and in
// their TLS handshake, leave the seats to users from another address, over TLS and in the clear:
// a handshake counts against the address's limit.
TEST_F(TlsTest, WithTheServicesLimitsStalledHandshakesLeaveRoomForOthers)
{
    start_tls({"--login-time", "30", "--max-per-address", "5", "--flood-limit", "10/2"});
    Stallers tls_neighbour(tls_port, "127.0.0.1", MAX_CONNECTIONS / 2);
    ASSERT_TRUE(wait_until([&] { return tls_neighbour.opened() > MAX_CONNECTIONS; },
                           Milliseconds(5000)))
        << "the handshakes beyond the address's five were not refused";
    Stallers plain_neighbour(port, "127.0.0.1", MAX_CONNECTIONS / 2);
    ASSERT_TRUE(wait_until([&] { return plain_neighbour.opened() > MAX_CONNECTIONS; },
                           Milliseconds(5000)));
    // Five seats of that address, and at most two processes that tell refused TLS clients why.
    const std::size_t most_processes = 5 + 2;
    EXPECT_FALSE(wait_until(
        [&] { return server->connection_processes().size() > most_processes; },
        Milliseconds(1000)))
        << "the address holds more seats than its five";

    auto tls = connect_tls(false, 0, "127.0.0.2");
    ASSERT_EQ(tls->handshake_failure(), "");
    EXPECT_EQ(tls->login("255000000", "tls"), block(""));
    std::vector<std::unique_ptr<Client>> plain;
    for (int i = 0; i < 4; ++i) {
        plain.push_back(connect(0, "127.0.0.2"));
        EXPECT_EQ(plain.back()->login("000000255", "plain" + std::to_string(i)), block(""));
    }
    auto third = connect_tls(false, 0, "127.0.0.3");
    EXPECT_EQ(third->login("000255000", "third"), block(""));
    std::string hello = record("255000000", "tls", "こんにちは");
    tls->send("SEND こんにちは\r\n");
    EXPECT_NE(tls->read_until(hello + END_LINE).find(hello), std::string::npos);
    EXPECT_NE(third->read_until(hello, FAST_TICK_DEADLINE).find(hello), std::string::npos);
}

// The full-server reply comes inside TLS: in the clear it would read as a broken handshake.
TEST_F(TlsTest, ATlsClientRefusedWhenFullIsToldInsideTls)
{
    start_tls();
    std::vector<std::unique_ptr<Client>> clients;
    for (int i = 0; i < MAX_CONNECTIONS; ++i)
        clients.push_back(connect_served());
    auto refused = connect_tls();
    ASSERT_EQ(refused->handshake_failure(), "");
    std::string rest;
    EXPECT_TRUE(refused->wait_closed(&rest));
    EXPECT_EQ(rest, MAX_CONNECTIONS_REPLY);
}

// Whether process waits for its client's connection to take a TLS write.
bool waiting_to_write(pid_t process)
{
    long call = system_call_sleeping_in(process);
    return call == SYS_poll || call == SYS_ppoll;
}

// The idle time-out and the write bound over TLS: a client that says nothing, and one that posts
// without ever reading, are both timed out with their notice for the others.
TEST_F(TlsTest, TlsClientsAreTimedOutAsPlainOnes)
{
    start_tls();
    auto flooder = connect_tls(false, 4096);
    flooder->login("000255000", "flood");
    pid_t flooding = server->process_serving(flooder->fd());

    const std::string flood_line = std::string(SEND_COMMAND) + std::string(200, 'f') + "\r\n";
    std::string pending;
    ASSERT_TRUE(wait_until(
        [&] {
            for (;;) {
                if (pending.empty())
                    pending = flood_line;
                std::size_t sent = flooder->send_without_waiting(pending);
                pending.erase(0, sent);
                if (waiting_to_write(flooding))
                    return true;
                if (sent == 0)
                    return false;
            }
        },
        Milliseconds(20000)));
    auto blocked_at = Clock::now();
    // The others come only now, so that a slow flood cannot time them out before they are watched.
    auto observer = connect();
    observer->login("000000000", "observer");
    auto idle = connect_tls();
    idle->login("123123123", "idle");

    // The observer keeps asking, so that its own idle time-out does not fall first; the idle
    // client's notice may come before the flooder's or after it.
    const Milliseconds bound(FAST_WRITE_TIMEOUT_SECONDS * 1000);
    std::string flood_notice = notice("000255000", "flood", TIMEOUT_NOTICE_FORMAT);
    std::string idle_notice = notice("123123123", "idle", TIMEOUT_NOTICE_FORMAT);
    std::string seen;
    Clock::time_point flood_given_up_at;
    EXPECT_TRUE(wait_until(
        [&] {
            observer->send(RELOAD_LINE);
            seen += observer->read_if_comes(END_LINE, Milliseconds(200));
            bool flood_seen = seen.find(flood_notice) != std::string::npos;
            if (flood_seen && flood_given_up_at == Clock::time_point())
                flood_given_up_at = Clock::now();
            return flood_seen && seen.find(idle_notice) != std::string::npos;
        },
        bound + Milliseconds(FAST_IDLE_SECONDS * 1000) + FAST_TICK_DEADLINE))
        << printable(seen);
    EXPECT_GE(flood_given_up_at - blocked_at, bound - Milliseconds(1000))
        << "given up before the bound";

    std::string rest;
    EXPECT_TRUE(idle->wait_closed(&rest, FAST_TICK_DEADLINE));
    std::string last_block_end = idle_notice + END_LINE;
    ASSERT_GE(rest.size(), last_block_end.size());
    EXPECT_EQ(rest.substr(rest.size() - last_block_end.size()), last_block_end) << "its last block";
    EXPECT_EQ(read_transcript(rest).fault, "");
}

// Ticks and wake-ups arriving as fast as they can be sent, while one TLS client posts and another
// receives: the tick's handler only marks it due, and a wake-up is seen only in a wait, so no
// OpenSSL call is ever cut into; a cut would break the TLS stream, a split block the transcript. (A listener kept from the processors
// for twenty posts may rightly miss the oldest of them: it is checked for order, not for all.)
TEST_F(TlsTest, ASignalStormDuringTlsPostingCorruptsNoRecord)
{
    start_tls({"-i"});
    auto listener = connect_tls();
    listener->login("000000255", "listener");
    auto poster = connect_tls();
    poster->login("255000000", "poster");
    std::vector<pid_t> processes = {server->process_serving(listener->fd()),
                                    server->process_serving(poster->fd())};
    int wake_ups = copy_wake_up_descriptor(processes.front());
    ASSERT_NE(wake_ups, -1);

    std::atomic<bool> storming(true);
    std::thread storm([&] {
        const std::uint64_t one = 1;
        while (storming) {
            for (pid_t process : processes)
                kill(process, SIGALRM);
            if (write(wake_ups, &one, sizeof one) != sizeof one)
                ADD_FAILURE() << "no wake-up could be announced";
            std::this_thread::sleep_for(std::chrono::microseconds(50));
        }
    });
    std::string posted;
    std::string own;
    std::vector<std::string> lines;
    for (int i = 0; i < 150; ++i) {
        std::string text = "line " + std::to_string(i) + " " + std::string(100, 'x');
        lines.push_back(record("255000000", "poster", text));
        poster->send(std::string(SEND_COMMAND) + text + "\r\n");
        own += poster->read_until(lines.back() + END_LINE);
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    std::string heard = listener->read_until(lines.back() + END_LINE, Milliseconds(3000));
    storming = false;
    storm.join();
    close(wake_ups);

    Transcript at_poster = read_transcript(own);
    EXPECT_EQ(at_poster.fault, "");
    EXPECT_EQ(at_poster.records, lines);
    Transcript at_listener = read_transcript(heard);
    EXPECT_EQ(at_listener.fault, "");
    std::vector<std::string> expected = {notice("255000000", "poster", LOGIN_NOTICE_FORMAT)};
    expected.insert(expected.end(), lines.begin(), lines.end());
    auto next = expected.begin();
    for (const std::string &record : at_listener.records) {
        next = std::find(next, expected.end(), record);
        ASSERT_NE(next, expected.end()) << "not posted, or out of order: " << printable(record);
        ++next;
    }
    EXPECT_EQ(next, expected.end()) << "the last line did not come";
}

// OpenSSL's own client, with its standard input and output on pipes.
class SClient {
public:
    SClient(int port, const std::string &ca)
    {
        int input[2];
        int output[2];
        if (pipe(input) == -1 || pipe(output) == -1)
            return;
        pid_ = fork();
        if (pid_ == 0) {
            dup2(input[0], STDIN_FILENO);
            dup2(output[1], STDOUT_FILENO);
            int null = open("/dev/null", O_WRONLY);
            dup2(null, STDERR_FILENO);
            for (int fd = 3; fd < 1024; ++fd)
                ::close(fd);
            std::string address = "127.0.0.1:" + std::to_string(port);
            execlp("openssl", "openssl", "s_client", "-quiet", "-connect", address.c_str(),
                   "-CAfile", ca.c_str(), "-verify_return_error", "-verify_ip", "127.0.0.1",
                   static_cast<char *>(nullptr));
            _exit(127);
        }
        ::close(input[0]);
        ::close(output[1]);
        to_ = input[1];
        from_ = output[0];
    }
    ~SClient()
    {
        if (pid_ > 0) {
            kill(pid_, SIGTERM);
            waitpid(pid_, nullptr, 0);
        }
        ::close(to_);
        ::close(from_);
    }
    void send(const std::string &bytes)
    {
        if (write(to_, bytes.data(), bytes.size()) != static_cast<ssize_t>(bytes.size()))
            ADD_FAILURE() << "s_client took no input";
    }
    // What came up to and including text; empty when it did not come by the deadline.
    std::string read_until(const std::string &text, Milliseconds deadline = Milliseconds(5000))
    {
        Clock::time_point end = Clock::now() + deadline;
        while (received_.find(text) == std::string::npos) {
            auto left = std::chrono::duration_cast<Milliseconds>(end - Clock::now());
            struct pollfd readable = {from_, POLLIN, 0};
            char buffer[4096];
            ssize_t count = 0;
            if (left.count() <= 0 || poll(&readable, 1, static_cast<int>(left.count())) <= 0 ||
                (count = read(from_, buffer, sizeof buffer)) <= 0)
                return "";
            received_.append(buffer, count);
        }
        std::size_t end_of_text = received_.find(text) + text.size();
        std::string head = received_.substr(0, end_of_text);
        received_.erase(0, end_of_text);
        return head;
    }

private:
    pid_t pid_ = -1;
    int to_ = -1;
    int from_ = -1;
    std::string received_;
};

// A client that nobody here wrote, against a server that serves TLS alone.
TEST_F(TlsTest, OpensslSClientChatsWithAServerThatServesTlsOnly)
{
    start_tls({"--tls-only", "--listen", "127.0.0.1"}, false);
    int sockets = 0;
    for (const auto &[fd, target] : open_descriptors(server->pid()))
        sockets += target.rfind("socket:", 0) == 0;
    EXPECT_EQ(sockets, 1) << "a plain listening socket beside the TLS one";

    SClient s_client(tls_port, certificates->ca());
    s_client.send("LGIN 255000000 s_client\r\n");
    EXPECT_EQ(s_client.read_until(END_LINE), block(""));
    auto other = connect_tls();
    EXPECT_EQ(other->login("000000255", "other"), block(""));
    EXPECT_EQ(s_client.read_until(END_LINE, FAST_TICK_DEADLINE),
              block(notice("000000255", "other", LOGIN_NOTICE_FORMAT)));

    std::string hello = record("255000000", "s_client", "こんにちは");
    s_client.send("SEND こんにちは\r\n");
    EXPECT_EQ(s_client.read_until(END_LINE), block(hello));
    EXPECT_EQ(other->read_until(END_LINE, FAST_TICK_DEADLINE), block(hello));
}

// Checked before chat.dat is made: a file that cannot be used is told in one line.
TEST_F(TlsTest, FilesThatCannotBeUsedEndStartUpWithOneLine)
{
    std::string not_pem = directory.path() + "/not.pem";
    std::ofstream(not_pem) << "not a certificate\n";
    std::string missing = directory.path() + "/missing.pem";
    std::string fifo = directory.path() + "/fifo.pem";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    std::string cert = certificates->server_certificate();
    std::string key = certificates->server_key();
    struct Case {
        std::vector<std::string> files;
        std::string line_begins;
    } cases[] = {
        {{"--tls-cert", missing, "--tls-key", key},
         "chatd: --tls-cert " + missing + ": No such file or directory"},
        {{"--tls-cert", not_pem, "--tls-key", key},
         "chatd: --tls-cert " + not_pem + ": no PEM certificate chain: "},
        {{"--tls-cert", cert, "--tls-key", missing},
         "chatd: --tls-key " + missing + ": No such file or directory"},
        {{"--tls-cert", cert, "--tls-key", not_pem},
         "chatd: --tls-key " + not_pem + ": no unencrypted PEM private key: "},
        {{"--tls-cert", cert, "--tls-key", certificates->client_key()},
         "chatd: --tls-key " + certificates->client_key() + ": not the key of the certificate"},
        {{"--tls-cert", cert, "--tls-key", key, "--tls-client-ca", not_pem},
         "chatd: --tls-client-ca " + not_pem + ": no PEM certificate: "},
        // A FIFO would hang the start for as long as nobody writes to it.
        {{"--tls-cert", fifo, "--tls-key", key},
         "chatd: --tls-cert " + fifo + ": a FIFO, not a regular file"},
        {{"--tls-cert", cert, "--tls-key", fifo},
         "chatd: --tls-key " + fifo + ": a FIFO, not a regular file"},
        {{"--tls-cert", cert, "--tls-key", key, "--tls-client-ca", fifo},
         "chatd: --tls-client-ca " + fifo + ": a FIFO, not a regular file"},
        {{"--tls-cert", directory.path(), "--tls-key", key},
         "chatd: --tls-cert " + directory.path() + ": a directory, not a regular file"},
    };
    for (const Case &c : cases) {
        std::vector<std::string> arguments = c.files;
        arguments.push_back(std::to_string(free_port()));
        Chatd chatd(chatd_fast_program(), directory.path(), arguments);
        EXPECT_EQ(chatd.wait_exit(), 255) << c.line_begins;
        std::string errors = chatd.error_output();
        EXPECT_EQ(errors.rfind(c.line_begins, 0), 0u) << errors;
        EXPECT_EQ(errors.find('\n'), errors.size() - 1) << "one line: " << errors;
        struct stat status;
        EXPECT_NE(stat(board_path().c_str(), &status), 0) << "chat.dat made: " << c.line_begins;
    }
}

// What a reload finds in the files, and the line it writes for it. The files are read again from
// the paths given at start.
struct Reload {
    std::string certificate;  // the file to put in place, or empty to leave it
    std::string key;          // the file, or text (not a path) to write as the key
    std::string line;         // what standard error then shows
    std::string served_name;  // the certificate that new clients then see
};

class TlsReloadTest : public TlsTest {
protected:
    void SetUp() override
    {
        TlsTest::SetUp();
        std::filesystem::copy_file(certificates->server_certificate(), certificate_path);
        std::filesystem::copy_file(certificates->server_key(), key_path);
    }

    // Puts the reload's files in place and sends SIGHUP; returns once line has been written.
    void reload(const Reload &r)
    {
        auto put = [](const std::string &from, const std::string &to) {
            if (std::filesystem::exists(from))
                std::filesystem::copy_file(from, to,
                                           std::filesystem::copy_options::overwrite_existing);
            else
                std::ofstream(to) << from;
        };
        if (!r.certificate.empty())
            put(r.certificate, certificate_path);
        put(r.key, key_path);
        std::size_t before = server->error_output().size();
        kill(server->pid(), SIGHUP);
        ASSERT_TRUE(wait_until(
            [&] { return server->error_output().find(r.line, before) != std::string::npos; },
            Milliseconds(5000)))
            << server->error_output();
    }

    const std::string certificate_path = directory.path() + "/tls.crt";
    const std::string key_path = directory.path() + "/tls.key";
};

// SIGHUP reads the certificate and key again: clients that connect from then on see the renewed
// certificate, those connected before (each served by a process of its own) chat on. A file that
// cannot be used leaves the certificate in use, and one line tells why.
TEST_F(TlsReloadTest, SighupRenewsTheCertificateWithoutDisconnectingAnyone)
{
    start_tls({"--log"}, true, certificate_path, key_path);
    auto before = connect_tls();
    ASSERT_EQ(before->handshake_failure(), "");
    EXPECT_EQ(before->server_name(), "chatd test server");
    before->login("255000000", "before");
    auto plain = connect();
    plain->login("000000255", "plain");

    const std::string kept = "; the TLS files read before stay in use";
    const Reload reloads[] = {
        {certificates->renewed_certificate(), certificates->renewed_key(),
         "chatd: reload: TLS files read again; the certificate is valid until ",
         "chatd test renewed"},
        {"", "not a key\n",
         "chatd: reload: --tls-key " + key_path + ": no unencrypted PEM private key: ",
         "chatd test renewed"},
        {"", certificates->server_key(),
         "chatd: reload: --tls-key " + key_path + ": not the key of the certificate" + kept + "\n",
         "chatd test renewed"},
        {certificates->server_certificate(), certificates->server_key(),
         "chatd: reload: TLS files read again", "chatd test server"},
    };
    for (const Reload &r : reloads) {
        reload(r);
        auto after = connect_tls();
        EXPECT_EQ(after->handshake_failure(), "") << r.line;
        EXPECT_EQ(after->server_name(), r.served_name) << r.line;
        EXPECT_EQ(after->login("000255000", "after"), block("")) << r.line;

        // Each reads up to the line (a notice may come before it in the same block).
        std::string line = record("255000000", "before", "still here");
        before->send("SEND still here\r\n");
        before->read_until(line);
        after->read_until(line, FAST_TICK_DEADLINE);
        plain->read_until(line, FAST_TICK_DEADLINE);
        after->send("LGOT\r\n");
        after->read_until(END_LINE);
    }
    EXPECT_EQ(server->error_output().find("failed"), std::string::npos) << server->error_output();
}

// Without --log a reload that works writes nothing, and one that does not writes its one line,
// as a file that cannot be used at start does.
TEST_F(TlsReloadTest, WithoutLogOnlyAFailedReloadIsTold)
{
    start_tls({}, true, certificate_path, key_path);
    std::filesystem::copy_file(certificates->renewed_certificate(), certificate_path,
                               std::filesystem::copy_options::overwrite_existing);
    std::filesystem::copy_file(certificates->renewed_key(), key_path,
                               std::filesystem::copy_options::overwrite_existing);
    kill(server->pid(), SIGHUP);
    EXPECT_TRUE(wait_until([&] { return connect_tls()->server_name() == "chatd test renewed"; },
                           Milliseconds(5000)));
    EXPECT_EQ(server->error_output(), "");

    reload({"", certificates->client_key(),
            "chatd: reload: --tls-key " + key_path +
                ": not the key of the certificate; the TLS files read before stay in use\n",
            ""});
    EXPECT_EQ(connect_tls()->server_name(), "chatd test renewed");
    EXPECT_EQ(error_lines().size(), 1u) << server->error_output();
}

}  // namespace
