// The script's actions played at their machine times, as one event of the machine's scheduler.
#pragma once

#include <cstddef>

#include "host/cli/script.h"
#include "host/run/output_status.h"
#include "machine/machine.h"

namespace host {

class ScriptPlayer {
  public:
    ScriptPlayer(machine::Machine& machine, const Script& script, OutputStatus& outputs);
    ScriptPlayer(const ScriptPlayer&) = delete;
    ScriptPlayer& operator=(const ScriptPlayer&) = delete;

    // The actions whose time never came.
    [[nodiscard]] std::size_t remaining() const { return script_.actions.size() - next_; }
    [[nodiscard]] int next_line() const {
        return remaining() > 0 ? script_.actions[next_].line : 0;
    }

  private:
    void run_due(machine::MachineTime deadline);
    void perform(const ScriptAction& action);

    machine::Machine& machine_;
    const Script& script_;
    OutputStatus& outputs_;
    machine::MachineTime start_ = machine_.now();
    machine::Scheduler::EventId event_ = 0;
    std::size_t next_ = 0;
};

}  // namespace host
