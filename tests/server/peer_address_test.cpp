// Addresses as chatd reads, shows and compares them: --listen's forms, peers in the lines of the
// log and of the failures, and the seats' per-address count, which compares whole addresses and
// takes an IPv4 address the same whether it came over IPv4 or IPv4-mapped over IPv6.
#include <arpa/inet.h>
#include <cstring>
#include <gtest/gtest.h>
#include <net/if.h>
#include <string>

#include "addresses.h"
#include "seats.h"

namespace {

// The storage starts zeroed and inet_pton resolves no names, so host must be a dotted number such
// as 127.0.0.1.
struct sockaddr_storage ipv4(const char *host, int port)
{
    struct sockaddr_storage address = {};
    auto &in = reinterpret_cast<struct sockaddr_in &>(address);
    in.sin_family = AF_INET;
    in.sin_port = htons(port);
    inet_pton(AF_INET, host, &in.sin_addr);
    return address;
}

// scope is an interface index, needed where a link-local address such as fe80::1 names no
// interface by itself; 0 means none given.
struct sockaddr_storage ipv6(const char *host, int port, unsigned scope = 0)
{
    struct sockaddr_storage address = {};
    auto &in6 = reinterpret_cast<struct sockaddr_in6 &>(address);
    in6.sin6_family = AF_INET6;
    in6.sin6_port = htons(port);
    in6.sin6_scope_id = scope;
    inet_pton(AF_INET6, host, &in6.sin6_addr);
    return address;
}

// The text is copied into the returned string before the local buffer goes out of scope.
std::string shown(const struct sockaddr_storage &address)
{
    char text[ADDRESS_TEXT_SIZE];
    describe_address(address, text);
    return text;
}

// Compares the bytes that peer_address() draws from each address, the same form for both families,
// so an IPv4 and an IPv6 argument can be compared directly.
bool same_peer(const struct sockaddr_storage &a, const struct sockaddr_storage &b)
{
    PeerAddress first = peer_address(a);
    PeerAddress second = peer_address(b);
    return std::memcmp(&first.bytes, &second.bytes, sizeof first.bytes) == 0;
}

TEST(Addresses, PeersAreShownAsPeopleWriteThem)
{
    // Interface numbers are given out by the system, so the index of lo is looked up; the expected
    // text then has the name, %lo.
    unsigned loopback = if_nametoindex("lo");
    struct Case {
        struct sockaddr_storage address;
        std::string text;
    } cases[] = {
        {ipv4("127.0.0.1", 40000), "127.0.0.1:40000"},
        {ipv4("192.168.1.20", 1), "192.168.1.20:1"},
        {ipv6("::1", 40000), "[::1]:40000"},
        {ipv6("2001:db8::1:0:0:1", 65535), "[2001:db8::1:0:0:1]:65535"},
        {ipv6("::ffff:192.168.1.20", 51000), "192.168.1.20:51000"},  // IPv4-mapped
        {ipv6("::", 12345), "[::]:12345"},
        {ipv6("fe80::1", 12345, loopback), "[fe80::1%lo]:12345"},
        {ipv6("fe80::1", 12345, 999999), "[fe80::1%999999]:12345"},  // no such interface
    };
    for (const Case &c : cases)
        EXPECT_EQ(shown(c.address), c.text);
}

TEST(Addresses, ListenTakesAddressesInDigitsOnly)
{
    struct Case {
        const char *text;
        const char *read_as;  // null: refused
    } cases[] = {
        {"0.0.0.0", "0.0.0.0:12345"},    {"192.168.1.10", "192.168.1.10:12345"},
        {"::", "[::]:12345"},            {"::1", "[::1]:12345"},
        {"[::1]", "[::1]:12345"},        {"fe80::1%lo", "[fe80::1%lo]:12345"},
        {"localhost", nullptr},          {"127.0.0.1:80", nullptr},
        {"[127.0.0.1", nullptr},         {"[::1", nullptr},
        {"", nullptr},                   {"1.2.3.4.5", nullptr},
    };
    for (const Case &c : cases) {
        struct sockaddr_storage address = {};
        bool read = read_address(c.text, 12345, &address);
        EXPECT_EQ(read, c.read_as != nullptr) << c.text;
        // Compares the text only when an address was both read and expected: read_as is null for a
        // refusal and must not reach the string comparison.
        if (read && c.read_as != nullptr) {
            EXPECT_EQ(shown(address), c.read_as) << c.text;
        }
    }
}

TEST(Addresses, TheSeatsCompareWholeAddresses)
{
    // Ports 1 and 2 differ on purpose: two connections from one host must count as the same peer.
    EXPECT_TRUE(same_peer(ipv4("127.0.0.1", 1), ipv4("127.0.0.1", 2)));
    EXPECT_TRUE(same_peer(ipv4("192.168.1.20", 1), ipv6("::ffff:192.168.1.20", 2)));
    EXPECT_TRUE(same_peer(ipv6("2001:db8::1", 1), ipv6("2001:db8::1", 2)));
    EXPECT_FALSE(same_peer(ipv4("127.0.0.1", 1), ipv4("127.0.0.2", 1)));
    // This pair differs in the last byte alone and the next in the fourth (b8 against b9), so
    // comparing just one end of the address would fail one of them.
    EXPECT_FALSE(same_peer(ipv6("2001:db8::1", 1), ipv6("2001:db8::2", 1)));
    EXPECT_FALSE(same_peer(ipv6("2001:db8::1", 1), ipv6("2001:db9::1", 1)));
    EXPECT_FALSE(same_peer(ipv6("::1", 1), ipv4("127.0.0.1", 1)));
    EXPECT_FALSE(same_peer(ipv6("::ffff:0.0.0.1", 1), ipv6("::1", 1)));
}

}  // namespace
