// Where a run's time went (--stats): machine time against wall time and the host's CPU, how far a
// live run fell behind the wall clock, and what each recording holds.
#pragma once

#include <chrono>
#include <string>

#include "host/recordings/recording.h"
#include "host/run/live_clock.h"
#include "machine/machine.h"

namespace host {

class RunStats {
  public:
    // Counts from now.
    RunStats();

    // The lines on stderr; `live` and `recorder` nullptr when the run had none.
    void report(const machine::Machine& machine, const LiveClock* live,
                const Recorder* recorder) const;

  private:
    std::chrono::steady_clock::time_point wall_start_;
    double cpu_start_;
};

}  // namespace host
