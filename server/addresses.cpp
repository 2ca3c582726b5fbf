/*
 * Converts between text and socket addresses in both directions without ever asking a name server.
 * Reading fills a storage that serves IPv4 and IPv6 alike, with the port already in it; describing
 * picks the layout by the address family, and an unknown family becomes "?".
 */
#include "addresses.h"

#include <arpa/inet.h>
#include <cstdio>
#include <cstring>
#include <netdb.h>

bool read_address(const char *text, unsigned short port, struct sockaddr_storage *address)
{
    char bare[ADDRESS_TEXT_SIZE];
    std::size_t length = std::strlen(text);
    if (length >= sizeof bare)
        return false;
    // "[::1]" has length 5, so the 3 bytes between the brackets are copied and closed with a zero.
    if (length >= 2 && text[0] == '[' && text[length - 1] == ']') {
        std::memcpy(bare, text + 1, length - 2);
        bare[length - 2] = '\0';
    } else {
        std::memcpy(bare, text, length + 1);
    }
    char service[8];
    std::snprintf(service, sizeof service, "%u", static_cast<unsigned>(port));
    struct addrinfo hints = {};
    hints.ai_flags = AI_NUMERICHOST | AI_NUMERICSERV | AI_PASSIVE;
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    struct addrinfo *found = nullptr;
    if (getaddrinfo(bare, service, &hints, &found) != 0)
        return false;
    *address = {};
    // Only the first result is used. Its size depends on the family, so the storage is zeroed
    // before and the bytes behind a shorter address stay zero.
    std::memcpy(address, found->ai_addr, found->ai_addrlen);
    freeaddrinfo(found);
    return true;
}

// An IPv6 zone is its interface's name where it still has one.
void describe_address(const struct sockaddr_storage &address, char (&text)[ADDRESS_TEXT_SIZE])
{
    char host[INET6_ADDRSTRLEN] = "?";
    if (address.ss_family == AF_INET) {
        const auto &ipv4 = reinterpret_cast<const struct sockaddr_in &>(address);
        inet_ntop(AF_INET, &ipv4.sin_addr, host, sizeof host);
        std::snprintf(text, sizeof text, "%s:%u", host, ntohs(ipv4.sin_port));
        return;
    }
    if (address.ss_family != AF_INET6) {
        std::snprintf(text, sizeof text, "?");
        return;
    }
    const auto &ipv6 = reinterpret_cast<const struct sockaddr_in6 &>(address);
    if (IN6_IS_ADDR_V4MAPPED(&ipv6.sin6_addr)) {
        inet_ntop(AF_INET, &ipv6.sin6_addr.s6_addr[12], host, sizeof host);
        std::snprintf(text, sizeof text, "%s:%u", host, ntohs(ipv6.sin6_port));
        return;
    }
    inet_ntop(AF_INET6, &ipv6.sin6_addr, host, sizeof host);
    char zone[IF_NAMESIZE + 12] = "";
    char interface[IF_NAMESIZE];
    // Scope 0 means no zone. An index whose interface is gone is shown as its number, as in
    // fe80::1%3.
    if (ipv6.sin6_scope_id != 0 && if_indextoname(ipv6.sin6_scope_id, interface) != nullptr)
        std::snprintf(zone, sizeof zone, "%%%s", interface);
    else if (ipv6.sin6_scope_id != 0)
        std::snprintf(zone, sizeof zone, "%%%u", ipv6.sin6_scope_id);
    std::snprintf(text, sizeof text, "[%s%s]:%u", host, zone, ntohs(ipv6.sin6_port));
}
