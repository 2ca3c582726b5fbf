// Telling systemd (Type=notify) through a socket of the test's own that $NOTIFY_SOCKET names: the
// datagram itself, sent by chatd's own code; and the real chatd, which is ready only once it
// listens, keeps its status (connections, logged-in users) current, and tells its stop.
#include <csignal>
#include <cstdlib>
#include <poll.h>
#include <string>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include "chatd_test_base.h"
#include "service_notify.h"

namespace {

// A datagram socket that receives what a service tells its manager: at a path in directory, or
// in the abstract namespace (the name begins with '@').
class NotifyReceiver {
public:
    NotifyReceiver(const std::string &directory, bool abstract)
        : name_(abstract ? "@chatd-test-" + std::to_string(getpid()) : directory + "/notify")
    {
        fd_ = socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
        struct sockaddr_un address = {};
        address.sun_family = AF_UNIX;
        name_.copy(address.sun_path, sizeof address.sun_path - 1);
        if (abstract)
            address.sun_path[0] = '\0';
        bind(fd_, reinterpret_cast<sockaddr *>(&address),
             static_cast<socklen_t>(offsetof(struct sockaddr_un, sun_path) + name_.size()));
    }
    ~NotifyReceiver() { close(fd_); }

    const std::string &name() const { return name_; }

    // The next datagram, or "" when none has come by the deadline.
    std::string next(Milliseconds deadline = Milliseconds(5000))
    {
        struct pollfd readable = {fd_, POLLIN, 0};
        if (poll(&readable, 1, static_cast<int>(deadline.count())) != 1)
            return "";
        char buffer[4096];
        ssize_t length = recv(fd_, buffer, sizeof buffer, 0);
        return length > 0 ? std::string(buffer, length) : "";
    }

    // Takes datagrams until wanted comes; returns whether it came by the deadline. States that
    // follow each other quickly may reach the manager as the last one alone.
    bool next_is_or_comes(const std::string &wanted, Milliseconds deadline = Milliseconds(5000))
    {
        return wait_until([&] { return next(Milliseconds(100)) == wanted; }, deadline);
    }

private:
    std::string name_;
    int fd_ = -1;
};

TEST(ServiceNotify, AStateGoesAsOneDatagramToTheSocketNamed)
{
    TempDirectory directory;
    for (bool abstract : {false, true}) {
        NotifyReceiver manager(directory.path(), abstract);
        setenv("NOTIFY_SOCKET", manager.name().c_str(), 1);
        ASSERT_TRUE(open_service_notify()) << manager.name();
        EXPECT_TRUE(service_notify_on());
        std::size_t descriptors = open_descriptors(getpid()).size();
        EXPECT_TRUE(notify_service("READY=1\nSTATUS=0 of 20 connections, 0 logged in"));
        EXPECT_EQ(manager.next(), "READY=1\nSTATUS=0 of 20 connections, 0 logged in");
        EXPECT_EQ(open_descriptors(getpid()).size(), descriptors)
            << "the socket of the message stays open";
    }
}

// Started by hand, or by a manager with a socket of another kind: nobody to tell, and nothing sent.
TEST(ServiceNotify, WithoutAUnixSocketNamedNothingIsSent)
{
    const std::string too_long = "/" + std::string(sizeof(sockaddr_un::sun_path), 'x');
    for (const char *name : {static_cast<const char *>(nullptr), "", "relative/notify",
                             "vsock:2:1234", "@", too_long.c_str()}) {
        if (name == nullptr)
            unsetenv("NOTIFY_SOCKET");
        else
            setenv("NOTIFY_SOCKET", name, 1);
        EXPECT_FALSE(open_service_notify()) << (name ? name : "unset");
        EXPECT_FALSE(service_notify_on());
        EXPECT_FALSE(notify_service("READY=1"));
    }
}

// READY=1 once every socket listens, so that systemctl start returns when clients can connect;
// then the status that systemctl status shows, made afresh as clients come, log in, log out and
// go; STOPPING=1 at a stop.
TEST_F(ChatdTest, TheServiceManagerHearsOfReadinessAndOfEveryoneOn)
{
    NotifyReceiver manager(directory.path(), false);
    std::string socket_name = manager.name();
    std::string ready;
    for (int attempt = 0; attempt < 5 && ready.empty(); ++attempt) {
        port = free_port();
        server = std::make_unique<Chatd>(
            chatd_fast_program(), directory.path(), std::vector<std::string>{std::to_string(port)},
            "chatd", [&] { setenv("NOTIFY_SOCKET", socket_name.c_str(), 1); });
        ready = manager.next();
    }
    ASSERT_EQ(ready, "READY=1");
    for (const char *destination : {"127.0.0.1", "::1"}) {
        if (std::string(destination) == "::1" && !has_ipv6_loopback())
            continue;
        int fd = connect_to(port, "", 0, destination);
        EXPECT_NE(fd, -1) << destination << " refused after READY=1";
        close(fd);
    }
    EXPECT_TRUE(manager.next_is_or_comes("STATUS=0 of 20 connections, 0 logged in"));

    auto alice = connect();
    alice->login("255000000", "alice");
    EXPECT_TRUE(manager.next_is_or_comes("STATUS=1 of 20 connections, 1 logged in"));
    auto bob = connect_served();
    EXPECT_TRUE(manager.next_is_or_comes("STATUS=2 of 20 connections, 1 logged in"));
    bob->login("000000255", "bob");
    EXPECT_TRUE(manager.next_is_or_comes("STATUS=2 of 20 connections, 2 logged in"));
    alice->send("LGOT\r\n");
    EXPECT_TRUE(manager.next_is_or_comes("STATUS=2 of 20 connections, 1 logged in"));
    bob->close();
    EXPECT_TRUE(manager.next_is_or_comes("STATUS=1 of 20 connections, 0 logged in"));
    EXPECT_EQ(manager.next(Milliseconds(300)), "") << "a status sent again unchanged";

    kill(server->pid(), SIGTERM);
    EXPECT_EQ(manager.next(), "STOPPING=1");
    EXPECT_EQ(server->wait_exit(), 0);
    EXPECT_EQ(server->error_output(), "");
}

// A start that fails (here: the port is taken) is never reported ready: systemctl start fails.
TEST_F(ChatdTest, AStartThatFailsIsNeverReady)
{
    start();
    NotifyReceiver manager(directory.path(), true);
    std::string socket_name = manager.name();
    Chatd second(chatd_fast_program(), directory.path(),
                 std::vector<std::string>{std::to_string(port)}, "second",
                 [&] { setenv("NOTIFY_SOCKET", socket_name.c_str(), 1); });
    EXPECT_EQ(second.wait_exit(), 255);
    EXPECT_EQ(manager.next(Milliseconds(200)), "");
}

}  // namespace
