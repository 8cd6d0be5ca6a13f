// The 8253 interval timer (placeholder).
#pragma once

#include <nlohmann/json_fwd.hpp>

namespace machine {

class Machine;

struct Pit8253Config {};

class Pit8253 {
public:
    // Puts the device into its power-on state and maps its ports on the machine's bus.
    void attach(Machine& machine, const Pit8253Config& config);
    [[nodiscard]] nlohmann::json state() const;
};

}  // namespace machine
