// The machine as most tests want it: built from a configuration, bound as the current machine for
// the platform calls of the code under test, and moved through time only at its own boundaries.
#pragma once

#include <utility>

#include "machine/machine.h"

namespace test_support {

inline machine::MachineConfig without_board() {
    machine::MachineConfig config;
    config.board.reset();
    return config;
}

// Machine time moves to `t` as one instruction boundary: due events run, a pending interrupt is
// delivered.
inline void run_until(machine::Machine& machine, machine::MachineTime t) {
    machine.charge(t > machine.now() ? t - machine.now() : machine::Duration{0});
}

// A machine that the platform calls reach for the fixture's lifetime.
class BoundMachine {
  public:
    explicit BoundMachine(machine::MachineConfig config = without_board())
        : machine_(std::move(config)), bind_(machine_) {}

    machine::Machine& machine() { return machine_; }

  private:
    machine::Machine machine_;
    machine::CurrentMachine bind_;
};

}  // namespace test_support
