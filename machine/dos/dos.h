// MS-DOS services: files, PSP, environment, time of day (placeholder).
#pragma once

#include <nlohmann/json_fwd.hpp>

namespace machine {

class Machine;

struct DosConfig {};

class Dos {
public:
    // Puts the device into its power-on state and maps its ports on the machine's bus.
    void attach(Machine& machine, const DosConfig& config);
    [[nodiscard]] nlohmann::json state() const;
};

}  // namespace machine
