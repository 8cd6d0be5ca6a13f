// The printer behind INT 1Ah (placeholder).
#pragma once

#include <nlohmann/json_fwd.hpp>

namespace machine {

class Machine;

struct PrinterConfig {};

class Printer {
public:
    // Puts the device into its power-on state and maps its ports on the machine's bus.
    void attach(Machine& machine, const PrinterConfig& config);
    [[nodiscard]] nlohmann::json state() const;
};

}  // namespace machine
