// chatd's command line: its options, and the port in the bases the protocol allows.
#include <algorithm>
#include <arpa/inet.h>
#include <cstdio>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include "chatd_test_base.h"

namespace {

// One free port number is written in each of the four forms and given as the only argument; chatd
// must then listen on that very number and answer a login there. Port 8080, for instance, goes in
// as 8080, 0x1f90, 0X1F90 or 017620.
TEST_F(ChatdTest, APortIsReadInDecimalHexadecimalOrOctal)
{
    for (const char *format : {"%d", "0x%x", "0X%X", "0%o"}) {
        bool served = false;
        // Each try draws a new number, so a port lost to another process costs one try. A form
        // that chatd read as some other number would fail all five, and the check after the loop
        // then names the format.
        for (int attempt = 0; attempt < 5 && !served; ++attempt) {
            int wanted = free_port();
            // The longest form is the octal one: 65535 becomes 0177777, seven characters and the
            // terminating null.
            char argument[32];
            std::snprintf(argument, sizeof argument, format, wanted);
            Chatd chatd(chatd_fast_program(), directory.path(), argument);
            if (!chatd.wait_listening(wanted))
                continue;  // taken by a test beside this one in the meantime
            // connect() is given no port, so the fixture's member has to hold the number before
            // the call.
            port = wanted;
            auto client = connect();
            EXPECT_EQ(client->login("000000000", "guest"), block("")) << argument;
            served = true;
        }
        EXPECT_TRUE(served) << format;
    }
}

// Whether a server could bind port now (with the option chatd sets, so that connections of an
// earlier run waiting out their TIME_WAIT do not count).
bool port_is_free(int port)
{
    // If no socket can be made, fd is -1, the bind below fails as well and the port counts as
    // taken.
    int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    int reuse = 1;
    setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &reuse, sizeof reuse);
    struct sockaddr_in address = {};
    address.sin_family = AF_INET;
    // Binding to every local address also fails when a listener holds the port on just one of
    // them, such as 127.0.0.1.
    address.sin_addr.s_addr = htonl(INADDR_ANY);
    address.sin_port = htons(port);
    // The port is only bound, never listened on, and the close gives it up again. The answer holds
    // for the moment of the call: another process can still take the port before chatd starts.
    bool bound = bind(fd, reinterpret_cast<sockaddr *>(&address), sizeof address) == 0;
    close(fd);
    return bound;
}

// The number is fixed here, so there is no second try with another one: a port already in use
// skips the test instead of failing it.
TEST_F(ChatdTest, WithoutAPortTheServerListensOn12345)
{
    if (!port_is_free(DEFAULT_PORT))
        GTEST_SKIP() << "port " << DEFAULT_PORT << " is taken on this machine";
    Chatd chatd(chatd_fast_program(), directory.path(), std::vector<std::string>{});
    ASSERT_TRUE(chatd.wait_listening(DEFAULT_PORT)) << chatd.error_output();
    port = DEFAULT_PORT;
    auto client = connect();
    EXPECT_EQ(client->login("000000000", "guest"), block(""));
}

// Refused before anything is opened: no port the kernel picks, none cut to 16 bits.
TEST_F(ChatdTest, AnArgumentThatIsNoPortIsRefusedWithTheUsage)
{
    // Several of these would become valid ports if they were cut short: 99999 to 34463 and -1 to
    // 65535 in 16 bits, 4294967297 to 1 in 32 bits. 0x has a prefix but no digit, and the leading
    // 0 of 08 makes it octal, where 8 is no digit.
    for (const char *argument :
         {"abc", "12345x", "99999", "65536", "4294967297", "0", "-1", "+123", " 123", "0x", "08",
          ""}) {
        Chatd chatd(chatd_fast_program(), directory.path(), argument);
        // 255 is how an exit status of -1 reaches the parent, which sees only its low eight bits.
        EXPECT_EQ(chatd.wait_exit(), 255) << '"' << argument << '"';
        std::string errors = chatd.error_output();
        EXPECT_NE(errors.find("usage: chatd"), std::string::npos) << errors;
        struct stat status;
        // stat() has to fail, which shows that no board was created. The path is the same for all
        // the arguments, so a file left by one would fail the later ones too.
        EXPECT_NE(stat(board_path().c_str(), &status), 0) << "chat.dat made for " << argument;
    }
}

// Each row of the table is one run of chatd that must end by itself. Help wins over a bad port
// after it (-i --help 70000 exits with 0), and of several surplus ports the first is the one
// named.
TEST_F(ChatdTest, OptionsAnswerOrAreRefusedWithTheUsage)
{
    // The same text is expected at the start of standard output when help is asked for and at the
    // end of standard error after a refusal, so a changed usage is updated here once.
    const std::string usage =
        "usage: chatd [-i] [--log] [--listen ADDRESS]... [--login-time SECONDS]\n"
        "             [--max-per-address N] [--flood-limit BURST/RATE]\n"
        "             [--tls-cert FILE --tls-key FILE [--tls-port PORT] [--tls-only]\n"
        "             [--tls-client-ca FILE]] [port]\n";
    std::vector<std::string> nine_addresses;
    for (int i = 1; i <= 9; ++i) {
        nine_addresses.push_back("--listen");
        nine_addresses.push_back("127.0.0." + std::to_string(i));
    }
    // output_begins is compared with the start of standard output and errors_end with the end of
    // standard error; an empty string in either holds for any text.
    struct Case {
        std::vector<std::string> arguments;
        int status;
        std::string output_begins;
        std::string errors_end;
    } cases[] = {
        {{"-h"}, 0, usage, ""},
        {{"--help"}, 0, usage, ""},
        {{"-i", "--help", "70000"}, 0, usage, ""},
        {{"-V"}, 0, "chatd " CHATD_VERSION "\n", ""},
        {{"--version"}, 0, "chatd " CHATD_VERSION "\n", ""},
        {{"-x"}, 255, "", "invalid option -- 'x'\n" + usage},
        {{"--immediately"}, 255, "", "unrecognized option '--immediately'\n" + usage},
        {{"-i", "abc"}, 255, "", "chatd: not a port from 1 to 65535: abc\n" + usage},
        // One port at most: a second one would be ignored without a word.
        {{"31267", "31268"}, 255, "", "chatd: more than one port: 31268\n" + usage},
        {{"-i", "31267", "31268", "31269"}, 255, "", "chatd: more than one port: 31268\n" + usage},
        // Addresses in digits only: a name would depend on the resolver at every start.
        {{"--listen", "localhost"}, 255, "",
         "chatd: --listen takes an IPv4 or IPv6 address in digits: localhost\n" + usage},
        {{"--listen", "127.0.0.1:2000"}, 255, "",
         "chatd: --listen takes an IPv4 or IPv6 address in digits: 127.0.0.1:2000\n" + usage},
        {{"--listen", "[::1"}, 255, "",
         "chatd: --listen takes an IPv4 or IPv6 address in digits: [::1\n" + usage},
        {nine_addresses, 255, "", "chatd: --listen is given more than 8 times: 127.0.0.9\n" + usage},
        {{"--log", "--listen", "::1", "--listen", "[::1]", "--help"}, 0, usage, ""},
        // The limits take whole numbers from 1.
        {{"--login-time", "0"}, 255, "",
         "chatd: --login-time takes seconds from 1 to 86400: 0\n" + usage},
        {{"--login-time", "30s"}, 255, "",
         "chatd: --login-time takes seconds from 1 to 86400: 30s\n" + usage},
        {{"--login-time", " 30"}, 255, "",
         "chatd: --login-time takes seconds from 1 to 86400:  30\n" + usage},
        {{"--login-time"}, 255, "", "option '--login-time' requires an argument\n" + usage},
        {{"--max-per-address", "21"}, 255, "",
         "chatd: --max-per-address takes a number from 1 to 20: 21\n" + usage},
        {{"--max-per-address", "-5"}, 255, "",
         "chatd: --max-per-address takes a number from 1 to 20: -5\n" + usage},
        {{"--flood-limit", "10"}, 255, "",
         "chatd: --flood-limit takes BURST/RATE, two whole numbers from 1: 10\n" + usage},
        {{"--flood-limit", "10/0"}, 255, "",
         "chatd: --flood-limit takes BURST/RATE, two whole numbers from 1: 10/0\n" + usage},
        {{"--flood-limit", "0/5"}, 255, "",
         "chatd: --flood-limit takes BURST/RATE, two whole numbers from 1: 0/5\n" + usage},
        {{"--flood-limit", "10/5/"}, 255, "",
         "chatd: --flood-limit takes BURST/RATE, two whole numbers from 1: 10/5/\n" + usage},
        {{"--flood-limit", "10/+5"}, 255, "",
         "chatd: --flood-limit takes BURST/RATE, two whole numbers from 1: 10/+5\n" + usage},
        {{"--login-time", "30", "--max-per-address", "5", "--flood-limit", "10/2", "--help"}, 0,
         usage, ""},
        // TLS options make sense only with a certificate and its key, and need no plain port.
        {{"--tls-cert", "c.pem"}, 255, "", "chatd: --tls-cert and --tls-key go together\n" + usage},
        {{"--tls-key", "k.pem"}, 255, "", "chatd: --tls-cert and --tls-key go together\n" + usage},
        {{"--tls-only"}, 255, "",
         "chatd: --tls-port, --tls-only and --tls-client-ca need --tls-cert and --tls-key\n" +
             usage},
        {{"--tls-port", "2000"}, 255, "",
         "chatd: --tls-port, --tls-only and --tls-client-ca need --tls-cert and --tls-key\n" +
             usage},
        {{"--tls-cert", "c.pem", "--tls-key", "k.pem", "--tls-only", "2000"}, 255, "",
         "chatd: --tls-only serves no plain port: give the TLS port with --tls-port\n" + usage},
        {{"--tls-cert", "c.pem", "--tls-key", "k.pem", "--tls-port", "2000", "2000"}, 255, "",
         "chatd: the TLS port is the plain port: 2000\n" + usage},
        {{"--tls-cert", "c.pem", "--tls-key", "k.pem", "--tls-port", "0"}, 255, "",
         "chatd: not a port from 1 to 65535: 0\n" + usage},
    };
    for (const Case &c : cases) {
        Chatd chatd(chatd_fast_program(), directory.path(), c.arguments);
        // The arguments joined by blanks, to tell in a failure message which row it was.
        std::string shown;
        for (const std::string &argument : c.arguments)
            shown += argument + " ";
        EXPECT_EQ(chatd.wait_exit(), c.status) << shown;
        // Output shorter than expected is compared as it is and simply differs; substr() from 0
        // cannot throw.
        EXPECT_EQ(chatd.output().substr(0, c.output_begins.size()), c.output_begins) << shown;
        std::string errors = chatd.error_output();
        EXPECT_GE(errors.size(), c.errors_end.size()) << shown;
        // Only the end is compared, since getopt puts the program's name before its own messages.
        // The minimum keeps the unsigned subtraction from wrapping: with 10 bytes received and 300
        // expected, the start is 10 - 10 = 0 and the whole text is compared, where 10 - 300 would
        // give a huge offset and make substr() throw. This matters because the size check above
        // does not stop the test.
        EXPECT_EQ(errors.substr(errors.size() - std::min(errors.size(), c.errors_end.size())),
                  c.errors_end)
            << shown;
    }
}

}  // namespace
