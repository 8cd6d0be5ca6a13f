// The I/O board: an 8255 with an A/D converter and four D/A outputs (placeholder).
#pragma once

#include <nlohmann/json_fwd.hpp>

namespace machine {

class Machine;

struct AdDaBoardConfig {};

class AdDaBoard {
public:
    // Puts the device into its power-on state and maps its ports on the machine's bus.
    void attach(Machine& machine, const AdDaBoardConfig& config);
    [[nodiscard]] nlohmann::json state() const;
};

}  // namespace machine
