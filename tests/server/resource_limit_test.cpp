// chatd when the system refuses it resources for a while: accept() without a free descriptor,
// fork() beyond the process limit. Either costs at most the one client, never the server.
#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <pwd.h>
#include <sstream>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "chatd_test_base.h"

namespace {

// Sets the soft limit of pid (0: this process), at most to its hard limit.
void set_soft_limit(pid_t pid, __rlimit_resource resource, rlim_t value)
{
    struct rlimit limit;
    prlimit(pid, resource, nullptr, &limit);
    limit.rlim_cur = std::min(value, limit.rlim_max);
    prlimit(pid, resource, &limit, nullptr);
}

// Descriptors 0 to 4: the standard three, chat.dat and the one listening socket (IPv4 alone).
// None is left for accept() until the test raises the limit.
TEST_F(ChatdTest, AcceptWithoutAFreeDescriptorKeepsTheServerGoing)
{
    start(chatd_fast_program(), {"--listen", "127.0.0.1"},
          [] { set_soft_limit(0, RLIMIT_NOFILE, 5); });
    auto client = connect();
    client->send("X\r\n");
    ASSERT_TRUE(wait_until(
        [&] { return server->error_output().find("accept: Too many open files\n") == 0; },
        Milliseconds(5000)));
    EXPECT_EQ(server->wait_exit(Milliseconds(300)), -1) << "the listener must go on";

    set_soft_limit(server->pid(), RLIMIT_NOFILE, 64);
    EXPECT_EQ(client->read_exactly(BAD_COMMAND_REPLY_LENGTH), BAD_COMMAND_REPLY);
}

// Whether any process on the machine runs as uid (real, effective, saved or file system uid).
bool any_process_runs_as(uid_t uid)
{
    std::error_code error;
    for (const auto &entry : std::filesystem::directory_iterator("/proc", error)) {
        std::ifstream status(entry.path() / "status");
        std::string line;
        while (std::getline(status, line)) {
            if (line.rfind("Uid:", 0) != 0)
                continue;
            std::istringstream ids(line.substr(4));
            uid_t id;
            while (ids >> id)
                if (id == uid)
                    return true;
            break;
        }
    }
    return false;
}

// A uid that no account has and no process runs as: RLIMIT_NPROC counts every process of a uid,
// so on a shared one (nobody's) a busy machine could make the fork fail before the test means it
// to. Below 65536, so that a container's user namespace maps it.
uid_t unused_uid()
{
    constexpr uid_t FIRST = 64000;
    for (uid_t uid = FIRST + getpid() % 1000;; uid = uid + 1 < 65534 ? uid + 1 : FIRST)
        if (getpwuid(uid) == nullptr && !any_process_runs_as(uid))
            return uid;
}

// What the listener runs as in the fork test: a user that RLIMIT_NPROC binds (root is not bound),
// allowed two processes: the listener and one connection process. As root, a uid of its own;
// otherwise the test's own, which only an otherwise idle user can spare.
struct UnprivilegedUser {
    static constexpr rlim_t PROCESSES = 2;
    uid_t uid = getuid();
    gid_t gid = getgid();

    UnprivilegedUser()
    {
        if (getuid() == 0) {
            uid = unused_uid();
            gid = uid;
        }
    }
    bool become() const
    {
        if (getuid() != uid && (setgid(gid) == -1 || setuid(uid) == -1))
            return false;
        prctl(PR_SET_PDEATHSIG, SIGTERM);  // cleared by the change of user
        set_soft_limit(0, RLIMIT_NPROC, PROCESSES);
        return true;
    }
    // Whether a first fork() succeeds there and a second one fails, as the test needs.
    bool limits_fork() const
    {
        pid_t probe = fork();
        if (probe == 0) {
            if (!become())
                _exit(1);
            pid_t first = fork();
            if (first == 0) {
                pause();
                _exit(0);
            }
            pid_t second = fork();
            if (second == 0)
                _exit(0);
            bool limited = first != -1 && second == -1 && errno == EAGAIN;
            if (first != -1) {
                kill(first, SIGKILL);
                waitpid(first, nullptr, 0);  // a zombie would still count against the limit
            }
            _exit(limited ? 0 : 1);
        }
        int status = 1;
        waitpid(probe, &status, 0);
        return WIFEXITED(status) && WEXITSTATUS(status) == 0;
    }
};

// The second client meets a fork() that fails: it is refused, and once the first has left the
// next one is served.
TEST_F(ChatdTest, ForkFailingRefusesThatClientAndServesTheNext)
{
    UnprivilegedUser user;
    if (!wait_until([&] { return user.limits_fork(); }, Milliseconds(3000))) {
        std::string reason = "RLIMIT_NPROC does not make fork() fail for uid " +
                             std::to_string(user.uid) + " on this machine";
        // CI runs the tests as root, where the test always has a uid of its own: a skip there
        // would hide a fault.
        const char *ci = std::getenv("CI");
        if (ci != nullptr && std::string(ci) == "true")
            FAIL() << reason << " (in CI, where this test must run)";
        GTEST_SKIP() << reason;
    }
    chmod(directory.path().c_str(), 0777);  // where the unprivileged listener creates chat.dat
    start(chatd_fast_program(), {}, [&] {
        if (!user.become())
            _exit(126);
    });

    auto first = connect_served();
    auto refused = connect();
    std::string rest;
    EXPECT_TRUE(refused->wait_closed(&rest));
    EXPECT_EQ(rest, MAX_CONNECTIONS_REPLY);
    EXPECT_EQ(server->error_output(), "fork: Resource temporarily unavailable\n");
    EXPECT_EQ(server->wait_exit(Milliseconds(300)), -1) << "the listener must go on";

    first->close();
    ASSERT_TRUE(wait_until([&] { return server->connection_processes().empty(); },
                           Milliseconds(5000)));
    auto next = connect_served();
}

}  // namespace
