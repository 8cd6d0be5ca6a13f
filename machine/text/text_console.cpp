#include "machine/text/text_console.h"

#include <nlohmann/json.hpp>

namespace machine {

void TextConsole::attach(Machine& /*machine*/, const TextConsoleConfig& /*config*/) {}

nlohmann::json TextConsole::state() const { return nlohmann::json::object(); }

}  // namespace machine
