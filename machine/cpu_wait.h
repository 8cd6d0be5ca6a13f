// The CPU waiting inside a BIOS or DOS routine (a printer busy line, a keyboard poll that found
// nothing): machine time runs on to the next timed event, whose interrupts are delivered meanwhile.
#pragma once

#include "machine/machine_time.h"

namespace machine {

class CpuWait {
  public:
    virtual ~CpuWait() = default;
    [[nodiscard]] virtual MachineTime now() const = 0;
    // Time runs on to the next timed event, never past `limit`.
    virtual void idle_until_next_event(MachineTime limit) = 0;
};

}  // namespace machine
