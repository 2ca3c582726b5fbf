#include "service_notify.h"

#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace {

struct sockaddr_un notify_address = {};
socklen_t notify_address_length = 0;  // 0: nobody to tell

}  // namespace

// A path, or "@" for the abstract namespace. (systemd may also give a vsock address, to a
// virtual machine's service manager; chatd has nothing to tell there.)
bool open_service_notify()
{
    notify_address_length = 0;
    const char *socket_name = std::getenv("NOTIFY_SOCKET");
    if (socket_name == nullptr || (socket_name[0] != '/' && socket_name[0] != '@'))
        return false;
    std::size_t length = std::strlen(socket_name);
    if (length < 2 || length >= sizeof notify_address.sun_path)
        return false;
    notify_address.sun_family = AF_UNIX;
    std::memcpy(notify_address.sun_path, socket_name, length);
    if (socket_name[0] == '@')
        notify_address.sun_path[0] = '\0';
    notify_address_length = static_cast<socklen_t>(offsetof(struct sockaddr_un, sun_path) + length);
    return true;
}

bool service_notify_on()
{
    return notify_address_length != 0;
}

// A socket for each message: no descriptor stays open for connection processes to inherit.
bool notify_service(const char *state)
{
    if (notify_address_length == 0)
        return false;
    int fd = socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (fd == -1)
        return false;
    std::size_t length = std::strlen(state);
    bool sent = sendto(fd, state, length, MSG_NOSIGNAL,
                       reinterpret_cast<const struct sockaddr *>(&notify_address),
                       notify_address_length) == static_cast<ssize_t>(length);
    close(fd);
    return sent;
}
