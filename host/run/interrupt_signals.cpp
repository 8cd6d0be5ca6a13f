#include "host/run/interrupt_signals.h"

#include <atomic>
#include <csignal>

namespace host {

namespace {

std::atomic<bool> g_received{false};
static_assert(std::atomic<bool>::is_always_lock_free, "set from a signal handler");

struct sigaction g_previous_int {};
struct sigaction g_previous_term {};
struct sigaction g_previous_hup {};
struct sigaction g_previous_pipe {};

extern "C" void on_signal(int /*signal*/) {
    g_received.store(true);
}

}  // namespace

InterruptSignals::InterruptSignals() {
    g_received.store(false);
    struct sigaction action {};
    action.sa_handler = on_signal;
    sigemptyset(&action.sa_mask);
    // The handler is taken down by the first signal: a second one ends the process.
    action.sa_flags = static_cast<int>(SA_RESETHAND);
    sigaction(SIGINT, &action, &g_previous_int);
    sigaction(SIGTERM, &action, &g_previous_term);
    // A closed terminal stops the run the same way, so the outputs are still written.
    sigaction(SIGHUP, &action, &g_previous_hup);
    // A reader of standard output that went away (`| head`) must not end the run unwritten.
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    sigaction(SIGPIPE, &ignore, &g_previous_pipe);
}

InterruptSignals::~InterruptSignals() {
    sigaction(SIGINT, &g_previous_int, nullptr);
    sigaction(SIGTERM, &g_previous_term, nullptr);
    sigaction(SIGHUP, &g_previous_hup, nullptr);
    sigaction(SIGPIPE, &g_previous_pipe, nullptr);
}

bool InterruptSignals::received() {
    return g_received.load();
}

}  // namespace host
