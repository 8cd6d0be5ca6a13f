#include "machine/board/ad_da_board.h"

#include <nlohmann/json.hpp>

namespace machine {

void AdDaBoard::attach(Machine& /*machine*/, const AdDaBoardConfig& /*config*/) {}

nlohmann::json AdDaBoard::state() const { return nlohmann::json::object(); }

}  // namespace machine
