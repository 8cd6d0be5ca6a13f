// Alarm limits, as `--alarm WORD` and the script line `alarm WORD` write them:
//
//   INPUT>LIMIT[,band=AMOUNT][,for=DURATION]   raised above LIMIT
//   INPUT<LIMIT[,band=AMOUNT][,for=DURATION]   raised below LIMIT
//
// INPUT is a pen's channel, ch1..ch8 (board inputs 0..7), or an input's name (name=). LIMIT and
// AMOUNT are a number and a unit: the input's own unit (scale=), V or mV (the input's volts when
// it has a range=, else the board's 0..5 V) or code (0..255).
// `band` is the dead band: a high alarm clears at or below LIMIT - band, a low one at or above
// LIMIT + band (0 when left out; in the limit's unit when it has none). `for` is how long the
// input must stay beyond the limit before the alarm is raised (0 when left out).
//
//   ch1>4.5V,band=0.1V,for=200ms    ch3<20code    flow>12.5l/min,band=0.5
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "machine/machine_time.h"

namespace host {

// A number and the unit it was written with ("" when none).
struct AlarmAmount {
    double number = 0;
    std::string unit;
};

// One alarm word as written, its parts not yet matched to an input.
struct AlarmWords {
    enum class Side : std::uint8_t { above, below };
    std::string text;   // the whole word, for messages and the event log
    std::string input;  // "ch1" or a name
    Side side = Side::above;
    AlarmAmount limit;
    std::optional<AlarmAmount> band;
    machine::Duration delay{};
};

// nullopt with a one-line reason when `text` is no alarm word.
std::optional<AlarmWords> parse_alarm_words(std::string_view text, std::string* error);

// What an alarm needs to know of a board input: its name and, when it measures something of its
// own (range= or scale=), the quantity its board volts stand for (0 V reads `at_0v`, 5 V reads
// `at_5v`) and its unit.
struct AlarmInput {
    std::string name;  // empty: known by its channel only
    std::string unit;  // empty: none
    double at_0v = 0;
    double at_5v = 0;
};
using AlarmInputs = std::array<AlarmInput, 8>;

// An alarm matched to its input: for every code the board can give, whether it lies beyond the
// limit and whether it clears a raised alarm. Both are decided here once, so the check of a
// conversion is a look-up and the same codes give the same alarms on every run.
struct Alarm {
    std::string text;
    std::size_t input = 0;   // the board's input, 0..7
    std::string input_name;  // "ch1" or the input's name
    AlarmWords::Side side = AlarmWords::Side::above;
    double limit = 0;  // in `unit`
    double band = 0;
    std::string unit;  // "V", "mV", "code" or the input's unit
    int decimals = 2;  // of values in messages: 2 or as many as the limit was written with
    machine::Duration delay{};
    std::array<double, 256> value_of_code{};  // each code in `unit`
    std::array<bool, 256> beyond{};
    std::array<bool, 256> clears{};

    // "ch1 > 4.50 V", as messages say it.
    [[nodiscard]] std::string limit_text() const;
    // "4.62 V": a value in the alarm's unit.
    [[nodiscard]] std::string value_text(std::uint8_t code) const;
};

// The alarm `words` on `inputs`; nullopt with a one-line reason when the input is unknown, a
// unit does not fit it, or the limit could never be crossed or the alarm never clear.
std::optional<Alarm> make_alarm(const AlarmWords& words, const AlarmInputs& inputs,
                                std::string* error);

// Both steps in one, as the command line takes an alarm.
std::optional<Alarm> parse_alarm(std::string_view text, const AlarmInputs& inputs,
                                 std::string* error);

}  // namespace host
