// chatd as operators and launchers start it: a restart right after a stop, a signal mask left
// blocked by the launcher, standard descriptors closed and others left open, a sandbox that
// refuses what -i needs.
#include <cerrno>
#include <csignal>
#include <cstddef>
#include <fcntl.h>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <unistd.h>

#include "chatd_test_base.h"

namespace {

// The stop closes the logged-in client's connection (the server's side then waits in TIME_WAIT),
// and the silent client's process holds its connection until its idle time-out: neither may keep
// the next server off the port.
TEST_F(ChatdTest, ARestartRightAfterAStopSucceedsWhileClientsAreConnected)
{
    start();
    auto logged_in = connect();
    logged_in->login("255000000", "guest1");
    auto silent = connect_served();

    kill(server->pid(), SIGTERM);
    ASSERT_EQ(server->wait_exit(), 0);
    std::string rest;
    ASSERT_TRUE(logged_in->wait_closed(&rest, FAST_TICK_DEADLINE));
    logged_in->close();

    Chatd restarted(chatd_fast_program(), directory.path(), std::to_string(port), "restarted");
    ASSERT_TRUE(restarted.wait_listening(port, Milliseconds(1000))) << restarted.error_output();
    auto next = connect();
    EXPECT_EQ(next->login("000000255", "guest2"), block(""));

    // A port that a running server listens on is still refused.
    Chatd second(chatd_fast_program(), directory.path(), std::to_string(port), "second");
    EXPECT_EQ(second.wait_exit(), 255);
    EXPECT_EQ(second.error_output(),
              "bind 0.0.0.0:" + std::to_string(port) + ": Address already in use\n");
}

// Some launchers leave signals blocked: the tick (SIGALRM), the reaping (SIGCHLD) and the stop
// (SIGTERM) must work all the same.
TEST_F(ChatdTest, ASignalMaskLeftByTheLauncherIsCleared)
{
    start(chatd_fast_program(), {}, [] {
        sigset_t blocked;
        sigemptyset(&blocked);
        sigaddset(&blocked, SIGALRM);
        sigaddset(&blocked, SIGTERM);
        sigaddset(&blocked, SIGCHLD);
        sigprocmask(SIG_BLOCK, &blocked, nullptr);
    });
    const Milliseconds tick_deadline = FAST_TICK_DEADLINE;
    auto a = connect();
    a->login("255000000", "alice");
    auto b = connect();
    b->login("000000255", "bob");

    a->send(RELOAD_LINE);
    EXPECT_EQ(a->read_until(END_LINE, Milliseconds(1000)),
              block(notice("000000255", "bob", LOGIN_NOTICE_FORMAT)))
        << "RELD";
    b->send("SEND hello\r\n");
    b->read_until(END_LINE);
    EXPECT_EQ(a->read_until(END_LINE, tick_deadline), block(record("000000255", "bob", "hello")))
        << "the tick";

    auto leaving = connect_served();
    leaving->close();
    EXPECT_TRUE(wait_until([&] { return server->connection_processes().size() == 2; },
                           Milliseconds(3000)))
        << "the ended connection process was not reaped";

    kill(server->pid(), SIGTERM);
    EXPECT_EQ(server->wait_exit(), 0);
    std::string rest;
    EXPECT_TRUE(a->wait_closed(&rest, tick_deadline));
    EXPECT_EQ(rest, SERVER_STOPPED_REPLY);
}

// Started with 0 to 2 closed, chat.dat and the sockets would take them, and a diagnostic would be
// written into a client's stream; a descriptor of the launcher would reach every connection.
TEST_F(ChatdTest, ClosedStandardDescriptorsAndLauncherDescriptorsReachNoClient)
{
    const int launcher_descriptor = 251;
    start(chatd_fast_program(), {}, [] {
        int ends[2];
        if (pipe(ends) == -1 || dup2(ends[1], launcher_descriptor) == -1)
            _exit(126);
        close(STDIN_FILENO);
        close(STDOUT_FILENO);
        close(STDERR_FILENO);
    });
    auto client = connect();
    client->login("255000000", "guest");
    pid_t process = server->process_serving(client->fd());
    ASSERT_NE(process, -1);

    std::map<int, std::string> descriptors = open_descriptors(process);
    int boards = 0;
    int sockets = 0;
    for (const auto &[fd, target] : descriptors) {
        if (fd <= STDERR_FILENO) {
            EXPECT_EQ(target, "/dev/null") << fd;
            continue;
        }
        boards += target.size() > 9 && target.compare(target.size() - 9, 9, "/chat.dat") == 0;
        sockets += target.rfind("socket:", 0) == 0;
    }
    EXPECT_EQ(descriptors.size(), 5u) << "the standard three, chat.dat and the client's socket";
    EXPECT_EQ(boards, 1);
    EXPECT_EQ(sockets, 1);

    // A shortened board is told on stderr once per process: never to the client.
    ASSERT_EQ(truncate(board_path().c_str(), 0), 0);
    client->send("SEND after\r\n");
    EXPECT_EQ(client->read_exactly(BUSY_REPLY_LENGTH), BUSY_REPLY);
    client->send("X\r\n");
    EXPECT_EQ(client->read_exactly(BAD_COMMAND_REPLY_LENGTH), BAD_COMMAND_REPLY);
}

// -i needs the kernel's eventfd and epoll, which a sandbox may refuse (a system call filter, as
// systemd's): chatd then does not start, and says why in one line, rather than serve clients that
// no post would ever wake. Here a filter refuses epoll_create1 to the process that becomes chatd.
TEST_F(ChatdTest, ImmediateDeliveryThatCannotBeHadEndsStartUpWithOneLine)
{
    Chatd refused(chatd_fast_program(), directory.path(), {"-i", std::to_string(free_port())},
                  "refused", [] {
                      struct sock_filter refuse_epoll[] = {
                          BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(struct seccomp_data, nr)),
                          BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, SYS_epoll_create1, 0, 1),
                          BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ERRNO | EPERM),
                          BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
                      };
                      struct sock_fprog program = {sizeof refuse_epoll / sizeof refuse_epoll[0],
                                                   refuse_epoll};
                      if (prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) == -1 ||
                          prctl(PR_SET_SECCOMP, SECCOMP_MODE_FILTER, &program) == -1)
                          _exit(126);
                  });
    EXPECT_EQ(refused.wait_exit(), 255);
    EXPECT_EQ(refused.error_output(),
              "chatd: -i cannot be served: epoll_create1: Operation not permitted\n");
}

}  // namespace
