#include "host/interrupt_signals.h"

#include <atomic>
#include <csignal>

namespace host {

namespace {

std::atomic<bool> g_received{false};
static_assert(std::atomic<bool>::is_always_lock_free, "set from a signal handler");

struct sigaction g_previous_int {};
struct sigaction g_previous_term {};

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
}

InterruptSignals::~InterruptSignals() {
    sigaction(SIGINT, &g_previous_int, nullptr);
    sigaction(SIGTERM, &g_previous_term, nullptr);
}

bool InterruptSignals::received() {
    return g_received.load();
}

}  // namespace host
