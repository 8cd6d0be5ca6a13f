#include "host/serve/served_state.h"

#include <nlohmann/json.hpp>

namespace host {

namespace {

template <typename T>
nlohmann::json or_null(const std::optional<T>& value) {
    return value ? nlohmann::json(*value) : nlohmann::json(nullptr);
}

}  // namespace

ServedTexts served_texts(const ServedState& state) {
    nlohmann::json inputs = nlohmann::json::array();
    for (const ServedInput& input : state.inputs) {
        inputs.push_back({{"input", input.input},
                          {"pen", input.pen},
                          {"name", input.name},
                          {"source", input.source},
                          {"code", or_null(input.code)},
                          {"volts", or_null(input.volts)},
                          {"value", input.code ? nlohmann::json(input.value) : nullptr},
                          {"min", or_null(input.lowest)},
                          {"max", or_null(input.highest)},
                          {"aliased", input.aliased}});
    }
    nlohmann::json outputs = nlohmann::json::array();
    for (const ServedOutput& output : state.outputs) {
        outputs.push_back(
            {{"output", output.output}, {"code", output.code}, {"volts", output.volts}});
    }
    nlohmann::json json = {
        {"program", state.program},
        {"state", state.state},
        {"machine_time", state.machine_seconds},
        {"speed", or_null(state.speed)},
        {"control", state.control},
        {"inputs", inputs},
        {"outputs", outputs},
        {"recordings", state.recordings},
        {"alarms", state.alarms},
    };
    const auto text = [&json] {
        return json.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
    };
    ServedTexts texts;
    if (!state.new_events.empty()) {
        json["log"] = state.new_events;
    }
    texts.news = text();
    json.erase("log");
    json["events"] = state.events;
    texts.whole = text();
    return texts;
}

}  // namespace host
