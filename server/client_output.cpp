#include "client_output.h"

#include <cerrno>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include "monotonic_clock.h"
#include "server_state.h"
#include "transport.h"

namespace {

constexpr long long WRITE_BOUND_MICROSECONDS = WRITE_TIMEOUT_SECONDS * MICROSECONDS_PER_SECOND;

bool output_broken = false;

// Fails only on what is not a socket, where writes never block.
void set_send_time_limit(int fd, long long microseconds)
{
    struct timeval limit = {static_cast<time_t>(microseconds / MICROSECONDS_PER_SECOND),
                            static_cast<suseconds_t>(microseconds % MICROSECONDS_PER_SECOND)};
    setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &limit, sizeof limit);
}

}  // namespace

// Every block and reply goes out in one write already: waiting to join small writes (Nagle) would
// only hold a block back until the client acknowledges the one before, which a client that has
// nothing to send delays by tens of milliseconds.
void set_up_client_socket(int fd)
{
    set_send_time_limit(fd, WRITE_BOUND_MICROSECONDS);
    int at_once = 1;
    setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &at_once, sizeof at_once);
}

// Each block or reply goes out in one write() when the connection takes it, so that the peer sees
// it whole. A blocked write() of the plain socket ends after its send time limit, early on a
// signal, or with the part that went out when the limit ran out in its middle; a TLS write that
// fills the connection waits here for it to take more. Bytes that went out in a call count as
// progress at the call's start, and every wait after the first call is limited to what is left of
// the bound, so that signals arriving again and again cannot stretch it.
void write_to_client(const char *bytes, std::size_t length)
{
    if (client_socket == -1 || client_stalled)
        return;
    long long last_progress = monotonic_microseconds();
    bool limit_cut = false;

    for (bool first_call = true; length > 0; first_call = false) {
        long long call_start = monotonic_microseconds();
        long long left = WRITE_BOUND_MICROSECONDS - (call_start - last_progress);
        if (left <= 0) {
            client_stalled = 1;
            break;
        }
        if (!first_call) {
            set_send_time_limit(client_socket, left);
            limit_cut = true;
        }
        int written = transport_write(bytes, length);
        if (written > 0) {
            bytes += written;
            length -= static_cast<std::size_t>(written);
            last_progress = call_start;
            continue;
        }
        if (written == TRANSPORT_WANTS_READ || written == TRANSPORT_WANTS_WRITE) {
            wait_for_socket(written, left);
            continue;
        }
        if (written == -1 && errno == EINTR)
            continue;
        if (written == -1 && (errno == EAGAIN || errno == EWOULDBLOCK))
            client_stalled = 1;
        else
            output_broken = true;
        break;
    }
    if (limit_cut)
        set_send_time_limit(client_socket, WRITE_BOUND_MICROSECONDS);
}

bool client_output_broken()
{
    return output_broken;
}
