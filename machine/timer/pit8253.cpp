#include "machine/timer/pit8253.h"

#include <nlohmann/json.hpp>

namespace machine {

void Pit8253::attach(Machine& /*machine*/, const Pit8253Config& /*config*/) {}

nlohmann::json Pit8253::state() const { return nlohmann::json::object(); }

}  // namespace machine
