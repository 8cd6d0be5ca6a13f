#include "machine/dos/dos.h"

#include <nlohmann/json.hpp>

namespace machine {

void Dos::attach(Machine& /*machine*/, const DosConfig& /*config*/) {}

nlohmann::json Dos::state() const { return nlohmann::json::object(); }

}  // namespace machine
