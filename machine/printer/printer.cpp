#include "machine/printer/printer.h"

#include <nlohmann/json.hpp>

namespace machine {

void Printer::attach(Machine& /*machine*/, const PrinterConfig& /*config*/) {}

nlohmann::json Printer::state() const { return nlohmann::json::object(); }

}  // namespace machine
