// Socket addresses as chatd reads them from its command line (--listen) and shows them in its
// lines: 127.0.0.1:12345, [::1]:12345, [fe80::1%eth0]:12345, and an IPv4-mapped IPv6 address as
// the IPv4 address that it is.
#pragma once

#include <cstddef>
#include <net/if.h>
#include <netinet/in.h>
#include <sys/socket.h>

// Room for the longest: brackets, an IPv6 address, its zone, a colon and a port.
constexpr std::size_t ADDRESS_TEXT_SIZE = INET6_ADDRSTRLEN + IF_NAMESIZE + 10;

// A numeric IPv4 or IPv6 address (IPv6 also in brackets, and with a zone: fe80::1%eth0) and port
// into *address. Returns whether text is such an address.
bool read_address(const char *text, unsigned short port, struct sockaddr_storage *address);

void describe_address(const struct sockaddr_storage &address, char (&text)[ADDRESS_TEXT_SIZE]);
