// chatd on IPv6 beside IPv4: clients of both chat together, --listen chooses the addresses, and
// the lines of the log and the failures name IPv6 peers as [address]:port.
#include <csignal>
#include <string>
#include <vector>

#include "chatd_test_base.h"

namespace {

class AddressesTest : public ChatdTest {
protected:
    void SetUp() override
    {
        if (!has_ipv6_loopback())
            GTEST_SKIP() << "this machine has no IPv6 loopback address (::1)";
    }

    // Once the start is logged, every socket listens.
    void start_logged(const std::vector<std::string> &options)
    {
        std::vector<std::string> arguments = options;
        arguments.push_back("--log");
        start(chatd_fast_program(), arguments);
        ASSERT_TRUE(wait_until(
            [&] { return server->error_output().find("chatd: started: ") == 0; },
            Milliseconds(5000)));
    }
};

// Without --listen: every address, IPv4 and IPv6. The per-address limit tells ::1 and 127.0.0.1
// apart and counts each whole.
TEST_F(AddressesTest, AClientOnIpv6ChatsWithOneOnIpv4)
{
    start_logged({"--max-per-address", "1"});
    const std::string started = server->error_output();
    EXPECT_NE(started.find("plain on 0.0.0.0:" + std::to_string(port) + " [::]:" +
                           std::to_string(port) + ","),
              std::string::npos)
        << started;

    Client six(port, 0, "", "::1");
    Client four(port, 0, "", "127.0.0.1");
    EXPECT_EQ(six.login("255000000", "six"), block(""));
    EXPECT_EQ(four.login("000000255", "four"), block(""));
    Client second_six(port, 0, "", "::1");
    std::string rest;
    EXPECT_TRUE(second_six.wait_closed(&rest));
    EXPECT_EQ(rest, MAX_CONNECTIONS_REPLY);

    std::string line = record("255000000", "six", "IPv6 から");
    six.send("SEND IPv6 から\r\n");
    four.read_until(line, FAST_TICK_DEADLINE);
    line = record("000000255", "four", "IPv4 から");
    four.send("SEND IPv4 から\r\n");
    six.read_until(line, FAST_TICK_DEADLINE);

    std::string log = server->error_output();
    for (const std::string &expected :
         {"chatd: " + local_address(six.fd()) + ": login six\n",
          "chatd: " + local_address(four.fd()) + ": login four\n",
          "chatd: " + local_address(second_six.fd()) +
              ": refused: its address holds --max-per-address 1\n"})
        EXPECT_NE(log.find(expected), std::string::npos) << expected << "in:\n" << log;
    EXPECT_EQ(local_address(six.fd()).rfind("[::1]:", 0), 0u);
}

// Each address given is listened on, and no other: "::" is IPv6 alone, so that it can stand
// beside "0.0.0.0". An address that is not this machine's fails to bind, named.
TEST_F(AddressesTest, ListenChoosesTheAddressesAndNoOthers)
{
    struct Case {
        std::vector<std::string> addresses;
        bool ipv4_served;
        bool ipv6_served;
    } cases[] = {
        {{"127.0.0.1"}, true, false},
        {{"::1"}, false, true},
        {{"[::1]", "127.0.0.1"}, true, true},
        {{"::"}, false, true},
        {{"0.0.0.0"}, true, false},
    };
    for (const Case &c : cases) {
        std::vector<std::string> options;
        for (const std::string &address : c.addresses) {
            options.push_back("--listen");
            options.push_back(address);
        }
        start_logged(options);
        std::string shown = c.addresses[0];
        for (const auto &[destination, served] :
             {std::pair<std::string, bool>{"127.0.0.1", c.ipv4_served}, {"::1", c.ipv6_served}}) {
            int fd = connect_to(port, "", 0, destination);
            EXPECT_EQ(fd != -1, served) << shown << " from " << destination;
            if (fd != -1)
                close(fd);
        }
    }

    Chatd elsewhere(chatd_fast_program(), directory.path(),
                    std::vector<std::string>{"--listen", "192.0.2.1", std::to_string(port)},
                    "elsewhere");
    EXPECT_EQ(elsewhere.wait_exit(), 255);
    EXPECT_EQ(elsewhere.error_output(),
              "bind 192.0.2.1:" + std::to_string(port) + ": Cannot assign requested address\n");
}

}  // namespace
