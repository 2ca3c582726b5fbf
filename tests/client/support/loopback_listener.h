// A TCP listener on 127.0.0.1, on a port the system picks: what the scripted servers of the
// client's tests and of its benchmark listen on.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

// The listening socket (SOCK_CLOEXEC, with further socket flags such as SOCK_NONBLOCK) and, in
// *address, the address it is bound to; -1 when it could not be made.
inline int listenOnLoopback(int backlog, sockaddr_in* address, int flags = 0)
{
    const int listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | flags, 0);
    *address = sockaddr_in{};
    address->sin_family = AF_INET;
    address->sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof *address;
    if (listener < 0 || ::bind(listener, reinterpret_cast<sockaddr*>(address), length) != 0 ||
        ::listen(listener, backlog) != 0 ||
        ::getsockname(listener, reinterpret_cast<sockaddr*>(address), &length) != 0) {
        if (listener >= 0)
            ::close(listener);
        return -1;
    }
    return listener;
}
