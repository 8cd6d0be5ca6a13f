// Graphic planes, GRCG, GDC, 16-colour mode (placeholder).
#pragma once

#include <nlohmann/json_fwd.hpp>

namespace machine {

class Machine;

struct GraphicsConfig {};

class Graphics {
public:
    // Puts the device into its power-on state and maps its ports on the machine's bus.
    void attach(Machine& machine, const GraphicsConfig& config);
    [[nodiscard]] nlohmann::json state() const;
};

}  // namespace machine
