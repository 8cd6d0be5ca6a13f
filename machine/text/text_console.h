// Text screen, console escape sequences, keyboard type-ahead and function keys (placeholder).
#pragma once

#include <nlohmann/json_fwd.hpp>

namespace machine {

class Machine;

struct TextConsoleConfig {};

class TextConsole {
public:
    // Puts the device into its power-on state and maps its ports on the machine's bus.
    void attach(Machine& machine, const TextConsoleConfig& config);
    [[nodiscard]] nlohmann::json state() const;
};

}  // namespace machine
