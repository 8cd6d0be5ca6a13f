// Ctrl-C (SIGINT), SIGTERM and SIGHUP on the host end a run the way closing the window does: the
// machine stops at its next boundary and the outputs are still written. A second signal ends the
// host process at once.
#pragma once

namespace host {

// Installs the handlers for the lifetime of the object; the previous ones come back after it.
class InterruptSignals {
  public:
    InterruptSignals();
    ~InterruptSignals();
    InterruptSignals(const InterruptSignals&) = delete;
    InterruptSignals& operator=(const InterruptSignals&) = delete;

    // Whether a signal asked the run to stop.
    [[nodiscard]] static bool received();
};

}  // namespace host
