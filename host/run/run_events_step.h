// The run's alarms, marks and event log as a step of the run: listening to the board's
// conversions beside the recordings from the start, told of the sources' notices, and closed
// with the run's end.
#pragma once

#include <memory>
#include <string>

#include "host/cli/options.h"
#include "host/common/exit_codes.h"
#include "host/events/conversion_fanout.h"
#include "host/events/run_events.h"
#include "host/recordings/recording.h"
#include "machine/machine.h"

namespace host {

class EventsStep {
  public:
    // The events started and the board's one listener set: `recorder` (may be null) first, then
    // the alarms. nullptr with a one-line reason when the log cannot be made.
    static std::unique_ptr<EventsStep> attach(const HostOptions& options, machine::Machine& machine,
                                              Recorder* recorder, const std::string& program_name,
                                              std::string* error);
    // The board and the notices no longer reach the events.
    ~EventsStep();
    EventsStep(const EventsStep&) = delete;
    EventsStep& operator=(const EventsStep&) = delete;

    [[nodiscard]] RunEvents& events() { return *events_; }

    // Once the recordings are finished: their last lines and the run's end. False when the log
    // could not be written, with a one-line reason unless it was told as it happened.
    bool finish(const Recorder* recorder, const RunOutcome& outcome, std::string* error);

  private:
    EventsStep(machine::Machine& machine, std::unique_ptr<RunEvents> events, Recorder* recorder)
        : machine_(machine), events_(std::move(events)), recorder_(recorder) {}
    // The board calls only who listens: the recordings, and the alarms once there are any (a
    // run without either spends nothing on a conversion's end).
    void listen();
    void detach();

    machine::Machine& machine_;
    std::unique_ptr<RunEvents> events_;
    Recorder* recorder_;
    ConversionFanout listeners_;
};

}  // namespace host
