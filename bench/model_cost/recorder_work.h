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

// A port and the value a read of it gave on the machine, in the order of the reads.
struct PortRead {
    std::uint16_t port = 0;
    std::uint8_t value = 0;
};

// The stand-in's ports and memory as at boot; its port reads give back, port by port and in
// order, what the machine's gave (so that the program waits for the GDC, reads the board and
// takes its branches as it did there), then what was last written.
void reset_seam(const std::vector<PortRead>& reads);

// The state at program start, then the display set up in `mode` (0 sweep, 1 scroll) at the
// speed index, all eight channels on.
void start_recorder(std::uint8_t mode, std::uint16_t speed_index,
                    const std::vector<PortRead>& reads);
void replay(std::uint8_t mode, const std::vector<Pass>& passes);

}  // namespace bare_run
