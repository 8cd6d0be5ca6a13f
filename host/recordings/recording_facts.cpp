/*
 * Builds the facts of a recording and renders them as text, either as one-line summaries or as a
 * JSON object. The summary line and the JSON share the same time formatters, so a start reads
 * alike in both. No state is kept between calls. The tick is not part of the stored facts: it is
 * read from the machine when asked for.
 */
#include "host/recordings/recording_facts.h"

#include <cstdio>
#include <ctime>

#include <nlohmann/json.hpp>

namespace host {

// Leaves start_utc at the epoch, so the caller must set both start fields before the facts are
// written out.
RecordingFacts default_facts(std::string program, std::uint16_t board_address) {
    RecordingFacts facts;
    facts.program = std::move(program);
    facts.board_address = board_address;
    for (std::size_t n = 0; n < RecordingFacts::kInputs; ++n) {
        facts.inputs[n] = {"default", "AD" + std::to_string(n), "V"};
    }
    return facts;
}

std::string iso8601_utc(std::chrono::system_clock::time_point when) {
    // The seconds and the fraction both come from this one count, so they cannot disagree: 1500 ms
    // after the epoch gives second 1 and .500.
    const auto ms =
        std::chrono::duration_cast<std::chrono::milliseconds>(when.time_since_epoch()).count();
    const std::time_t seconds = static_cast<std::time_t>(ms / 1000);
    std::tm utc{};
    ::gmtime_r(&seconds, &utc);
    char text[96];
    std::snprintf(text, sizeof text, "%04d-%02d-%02dT%02d:%02d:%02d.%03dZ", utc.tm_year + 1900,
                  utc.tm_mon + 1, utc.tm_mday, utc.tm_hour, utc.tm_min, utc.tm_sec,
                  static_cast<int>(ms % 1000));
    return text;
}

std::string machine_seconds(machine::MachineTime when) {
    // Adding half a microsecond first rounds to the nearest: 1,234,567,890,000 ps becomes
    // 1,234,568 us, printed as 1.234568.
    const std::int64_t us = (machine::picoseconds_since_power_on(when) + 500'000) / 1'000'000;
    char text[32];
    std::snprintf(text, sizeof text, "%lld.%06lld", static_cast<long long>(us / 1'000'000),
                  static_cast<long long>(us % 1'000'000));
    return text;
}

std::string tick_rate_text(machine::Machine& machine) {
    const machine::Pit8253& timer = machine.timer();
    // Also guards the division below against a zero period.
    if (!timer.running0() || timer.period0().count() <= 0) {
        return "none";
    }
    char text[32];
    // The period counts picoseconds, so 1,000,000,000 gives 1000.000000.
    std::snprintf(text, sizeof text, "%.6f", 1e12 / static_cast<double>(timer.period0().count()));
    return text;
}

std::string facts_summary(const RecordingFacts& facts) {
    char address[8];
    std::snprintf(address, sizeof address, "%04X", facts.board_address);
    return facts.program + " at board " + address + ", started " + iso8601_utc(facts.start_utc) +
           " at machine time " + machine_seconds(facts.start) + " s";
}

std::string inputs_summary(const RecordingFacts& facts) {
    std::string text;
    for (std::size_t n = 0; n < RecordingFacts::kInputs; ++n) {
        const InputFacts& input = facts.inputs[n];
        text += (n == 0 ? "" : "; ") + std::to_string(n) + "=" + input.source + " (" + input.name +
                ", " + input.unit + ")";
    }
    return text;
}

std::string facts_json(const RecordingFacts& facts, machine::Machine& machine,
                       const std::string& layout) {
    // The ordered variant keeps keys as inserted; plain json would sort them.
    nlohmann::ordered_json json;
    char address[8];
    std::snprintf(address, sizeof address, "%04X", facts.board_address);
    json["program"] = facts.program;
    json["board_address"] = address;
    json["start_utc"] = iso8601_utc(facts.start_utc);
    json["start_machine_time_s"] = machine_seconds(facts.start);
    // Text rather than a number, since it can be "none".
    json["tick_hz"] = tick_rate_text(machine);
    json["layout"] = layout;
    nlohmann::ordered_json inputs = nlohmann::ordered_json::array();
    for (std::size_t n = 0; n < RecordingFacts::kInputs; ++n) {
        const InputFacts& input = facts.inputs[n];
        inputs.push_back(
            {{"input", n}, {"source", input.source}, {"name", input.name}, {"unit", input.unit}});
    }
    json["inputs"] = inputs;
    return json.dump(2) + "\n";
}

}  // namespace host
