#include "machine/graphics/graphics.h"

#include <nlohmann/json.hpp>

namespace machine {

void Graphics::attach(Machine& /*machine*/, const GraphicsConfig& /*config*/) {}

nlohmann::json Graphics::state() const { return nlohmann::json::object(); }

}  // namespace machine
