#include "platform/quit_signals.h"

#include <signal.h>

#include <atomic>

namespace {

// Read in a signal handler, which may run on any thread: lock-free atomics.
std::atomic<int> request_holders{0};
std::atomic<bool> received{false};
bool installed = false;
static_assert(std::atomic<int>::is_always_lock_free && std::atomic<bool>::is_always_lock_free);

extern "C" void on_quit_signal(int sig) {
    if (request_holders.load() > 0 && !received.exchange(true))
        return;
    // At once, as the default action would: the signal is blocked while
    // this handler runs and is delivered again, undisturbed, when it
    // returns.
    struct sigaction plain {};
    plain.sa_handler = SIG_DFL;
    sigemptyset(&plain.sa_mask);
    sigaction(sig, &plain, nullptr);
    raise(sig);
}

}  // namespace

void install_quit_signals() {
    if (installed)
        return;
    installed = true;
    struct sigaction action {};
    action.sa_handler = on_quit_signal;
    sigemptyset(&action.sa_mask);
    sigaddset(&action.sa_mask, SIGTERM);
    sigaddset(&action.sa_mask, SIGINT);
    action.sa_flags = SA_RESTART;
    sigaction(SIGTERM, &action, nullptr);
    sigaction(SIGINT, &action, nullptr);
}

bool quit_signal_received() { return received.load(); }

void quit_signals_as_requests(bool on) {
    if (on)
        request_holders.fetch_add(1);
    else
        request_holders.fetch_sub(1);
}
