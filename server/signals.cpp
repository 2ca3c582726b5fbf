#include "signals.h"

#include <cerrno>
#include <initializer_list>
#include <sys/wait.h>
#include <unistd.h>

#include "listener.h"
#include "seats.h"
#include "server_state.h"

namespace {

// Whether SIGCHLD was let in when hold_back_reaping held it back.
bool reaping_was_let_in = false;

void install(int signal_number, void (*handler)(int), const sigset_t &mask)
{
    struct sigaction action = {};
    action.sa_handler = handler;
    action.sa_mask = mask;
    action.sa_flags = 0;  // no SA_RESTART: every signal interrupts the wait it falls into
    if (sigaction(signal_number, &action, nullptr) == -1)
        exit_server(-1, "sigaction");
}

sigset_t signal_set(int signal_number)
{
    sigset_t set;
    sigemptyset(&set);
    if (signal_number != 0)
        sigaddset(&set, signal_number);
    return set;
}

sigset_t stop_signals()
{
    sigset_t set = signal_set(SIGINT);
    sigaddset(&set, SIGTERM);
    sigaddset(&set, SIGQUIT);
    return set;
}

void change_mask(int how, const sigset_t &set)
{
    sigprocmask(how, &set, nullptr);
}

}  // namespace

void install_signal_handlers()
{
    sigset_t stop_mask = stop_signals();
    install(SIGINT, stop_handler, stop_mask);
    install(SIGTERM, stop_handler, stop_mask);
    install(SIGQUIT, stop_handler, stop_mask);
    install(SIGHUP, reload_handler, signal_set(SIGHUP));
    install(SIGALRM, tick_handler, signal_set(SIGALRM));
    install(SIGCHLD, reap_handler, signal_set(0));
    install(SIGUSR1, interrupt_only_handler, signal_set(SIGUSR1));
    install(SIGPIPE, SIG_IGN, signal_set(0));
    change_mask(SIG_SETMASK, signal_set(0));
}

void enter_connection_mask()
{
    change_mask(SIG_SETMASK, signal_set(SIGALRM));
}

// In the listener it runs only inside the accept loop's waits. A connection process has closed the
// listening sockets: there it only interrupts the wait.
void stop_handler(int signal_number)
{
    int saved_errno = errno;
    keep_running = 0;
    stop_signal = signal_number;
    close_listening_sockets();
    errno = saved_errno;
}

// The accept loop reads the files at its top. In a connection process it only interrupts the wait.
void reload_handler(int)
{
    reload_requested = 1;
}

// The connection's main flow delivers and re-arms the tick at the top of its wait.
void tick_handler(int)
{
    tick_due = 1;
}

// Every child of the listener is a connection process, which has a seat, or a process that tells
// a refused TLS client why. Counting here rather than on SIGUSR1 keeps the count true when several
// processes end together (their signals coalesce) or one is killed (it sends nothing).
void reap_handler(int)
{
    int saved_errno = errno;
    int status;
    pid_t ended;
    while ((ended = waitpid(-1, &status, WNOHANG)) > 0) {
        if (free_seat_of(ended))
            connection_count -= 1;
        else
            tls_refusal_ended();
    }
    errno = saved_errno;
}

// Connection processes still report their end with SIGUSR1, and with the service status on also
// a login or logout. The count follows reaping, and the status is made at the top of the accept
// loop, so the handler does nothing: it only ends the listener's wait.
void interrupt_only_handler(int)
{
}

// Inside the waits nothing is held back: the process starts from an empty mask.
sigset_t hold_back_listener_signals()
{
    sigset_t held_back = stop_signals();
    for (int signal_number : {SIGHUP, SIGUSR1, SIGCHLD})
        sigaddset(&held_back, signal_number);
    change_mask(SIG_BLOCK, held_back);
    return signal_set(0);
}

void hold_back_reaping()
{
    sigset_t reaping = signal_set(SIGCHLD);
    sigset_t before;
    sigprocmask(SIG_BLOCK, &reaping, &before);
    reaping_was_let_in = !sigismember(&before, SIGCHLD);
}

void let_reaping_in()
{
    if (reaping_was_let_in)
        change_mask(SIG_UNBLOCK, signal_set(SIGCHLD));
}

sigset_t connection_waiting_mask()
{
    return signal_set(0);
}

// Its handler runs as the mask lets it in, before sigprocmask returns.
void take_pending_tick(const sigset_t &waiting_mask)
{
    sigset_t held_back;
    sigprocmask(SIG_SETMASK, &waiting_mask, &held_back);
    sigprocmask(SIG_SETMASK, &held_back, nullptr);
}
