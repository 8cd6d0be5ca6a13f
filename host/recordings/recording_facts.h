// What every recording says of itself: when it began (the wall clock in UTC and the machine time
// then), what ran (the program, the board's address, the 8253's tick) and what fed each input
// (its source word, name and unit), each format in its own way.
#pragma once

#include <array>
#include <chrono>
#include <cstdint>
#include <string>

#include "machine/machine.h"
#include "machine/machine_time.h"

namespace host {

struct InputFacts {
    std::string source;  // the source word of --input, "default" when none was given
    std::string name;    // "AD3" unless named
    std::string unit;    // of the volts the board sees: "V"
};

struct RecordingFacts {
    static constexpr std::size_t kInputs = 8;

    std::string program;  // "TOVA" or "boardtest"
    std::uint16_t board_address = 0;
    std::array<InputFacts, kInputs> inputs;
    std::chrono::system_clock::time_point start_utc;
    machine::MachineTime start{};  // the machine time at start_utc
};

// Frames of the WAV and the session: one a millisecond of machine time.
inline constexpr std::int64_t kFrameRateHz = 1000;
inline constexpr machine::Duration kFramePeriod = machine::milliseconds(1);

// The start of the millisecond of machine time that `t` lies in: where every recording is
// written up to at each write, so that all tell the same.
inline machine::MachineTime millisecond_of(machine::MachineTime t) {
    return machine::kPowerOn + (t - machine::kPowerOn) / kFramePeriod * kFramePeriod;
}

// The facts with `program`, the board's address and the inputs as named; the start is the caller's.
RecordingFacts default_facts(std::string program, std::uint16_t board_address);

// "2026-12-20T16:43:00.123Z".
std::string iso8601_utc(std::chrono::system_clock::time_point when);
// Machine time since power-on in seconds, to the microsecond: "12.345678".
std::string machine_seconds(machine::MachineTime when);
// The 8253's tick in Hz, to a millionth ("999.837240"); "none" while counter 0 does not run.
std::string tick_rate_text(machine::Machine& machine);
// One line: "TOVA at board 00D0, started 2026-12-20T16:43:00.123Z at machine time 0.000000 s".
std::string facts_summary(const RecordingFacts& facts);
// "0=sine:5 (AD0, V); 1=default (AD1, V); ..."
std::string inputs_summary(const RecordingFacts& facts);

// The companion FILE.json of a CSV: the facts, the tick, the columns and what a row is.
std::string facts_json(const RecordingFacts& facts, machine::Machine& machine,
                       const std::string& layout);

}  // namespace host
