/*
 * Makes a state's JSON texts by building the shared facts once and splicing the event lines in as
 * text. served_texts dumps the facts, then with_member adds "events" for one text and "log" for
 * the other. The older lines arrive already made into JSON by lines_json, so they are not parsed
 * or escaped again.
 */
#include "host/serve/served_state.h"

#include <nlohmann/json.hpp>

namespace host {

namespace {

template <typename T>
nlohmann::json or_null(const std::optional<T>& value) {
    return value ? nlohmann::json(*value) : nlohmann::json(nullptr);
}

// Bytes that are not valid UTF-8 are replaced; the default handler would throw on them.
std::string text_of(const nlohmann::json& json) {
    return json.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

// `object` (a JSON object's text, not empty) with one more member, last.
std::string with_member(std::string_view object, std::string_view name, std::string_view value) {
    // Drops the closing brace and puts it back after the member: {"a":1} with "log" and ["x"]
    // becomes {"a":1,"log":["x"]}. The comma needs a member before it, and `value` must be JSON
    // already, as nothing is escaped here.
    std::string out(object.substr(0, object.size() - 1));
    out += ",\"";
    out += name;
    out += "\":";
    out += value;
    out += '}';
    return out;
}

}  // namespace

ServedTexts served_texts(const ServedState& state) {
    nlohmann::json inputs = nlohmann::json::array();
    for (const ServedInput& input : state.inputs) {
        // "value" follows `code`: null until the first conversion, whatever the string holds.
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
    const std::string facts = text_of(json);
    ServedTexts texts;
    texts.news = state.new_events.empty()
                     ? facts
                     : with_member(facts, "log", text_of(nlohmann::json(state.new_events)));
    // `events_json` goes in unchecked, so it must hold a JSON value; for no lines lines_json gives
    // [].
    texts.whole = with_member(facts, "events", state.events_json);
    return texts;
}

std::string lines_json(const std::deque<std::string>& lines) {
    return text_of(nlohmann::json(lines));
}

}  // namespace host
