// Ports that the model decodes on purpose and does nothing with: a read gives 0xFF, as the open
// bus would, a write changes nothing, and neither shows in the log of unmapped accesses. Every
// other port that nothing decodes is logged once, so a port the model lacks stands out.
#pragma once

#include <array>
#include <cstdint>

#include "machine/io_bus.h"

namespace machine {

struct IgnoredPort {
    std::uint16_t port = 0;
    const char* why = "";
};

inline constexpr std::array<IgnoredPort, 2> kIgnoredPorts{{
    {0x00A4, "graphic display page: the model has one page of planes, always shown"},
    {0x00A6, "graphic drawing page: the model has one page of planes, always drawn on"},
}};

class IgnoredPorts final : public IoDevice {
  public:
    std::uint8_t read(std::uint16_t /*port*/) override { return 0xFF; }
    void write(std::uint16_t /*port*/, std::uint8_t /*value*/) override {}

    void map(IoBus& io) {
        for (const IgnoredPort& ignored : kIgnoredPorts) {
            io.map(ignored.port, this);
        }
    }
};

}  // namespace machine
