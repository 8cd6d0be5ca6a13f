// The recorder's work over the bare stand-in of the seam: the same display passes and sampling
// interrupts that a run on the full machine made, replayed with no time and no devices.
#pragma once

#include <cstdint>
#include <vector>

namespace bare_run {

// One main-loop pass of the display, and the sampling interrupts the machine delivered in it.
struct Pass {
    std::uint16_t interrupts = 0;
};

// The stand-in's ports and memory as at boot.
void reset_seam();

// The state at program start, then the display set up in `mode` (0 sweep, 1 scroll) at the
// speed index, all eight channels on.
void start_recorder(std::uint8_t mode, std::uint16_t speed_index);
void replay(std::uint8_t mode, const std::vector<Pass>& passes);

}  // namespace bare_run
