// What an A/D input measures, beside what feeds it. The words come last in a source's words,
// each a field of its own, in any order:
//   range=LOW..HIGH        the source's values that reach the board as 0 V and 5 V (codes 0 and
//                          255): volts for an instrument, a session or a CSV column, full scale
//                          (-1..1) for a WAV or a sound card, codes for raw bytes and code columns
//   name=NAME              up to 12 letters, digits, '_', '-' or '.'
//   scale=LOW..HIGH[UNIT]  what the board's 0 V and 5 V mean in the quantity measured:
//                          scale=0..500degC for a thermocouple amplifier's 0..5 V
// Without scale= an input shows volts: the range's when one is given (the source's own volts),
// else the board's 0..5 V. The canonical words put them in the order range, name, scale.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace host {

struct ValueSpan {
    double low = 0.0;
    double high = 5.0;
    bool operator==(const ValueSpan&) const = default;
};

struct InputDescription {
    std::string name;                // empty: none given
    std::optional<ValueSpan> range;  // the source's values onto 0..5 V, as written
    std::optional<ValueSpan> scale;  // the board's 0..5 V in the unit, as written
    std::string unit;                // with scale=

    // What the board's 0 V and 5 V mean, and in which unit.
    [[nodiscard]] ValueSpan quantity() const;
    [[nodiscard]] std::string quantity_unit() const;
    bool operator==(const InputDescription&) const = default;
};

inline constexpr std::size_t kMaxInputNameLength = 12;

// One `KEY=VALUE` of the words above into `description`: `other` for any other key, `bad` with
// a one-line reason when its value does not read or the key is given twice.
enum class OptionTaken : std::uint8_t { taken, other, bad };
OptionTaken take_description_option(std::string_view key, std::string_view value,
                                    InputDescription& description, std::string* error);

// The fields of the words above at the end of `text`, taken off it. False with a one-line
// reason when one of them does not read or is given twice.
bool take_description_fields(std::string_view& text, InputDescription& description,
                             std::string* error);

// ":range=-10..10:name=oven:scale=0..500degC", the fields given, "" for none.
std::string description_text(const InputDescription& description);

// The description at the end of a source's canonical words ("sine:1:name=oven"); nothing for
// words that carry none.
InputDescription describe_input(std::string_view source_text);
// The same words without those fields: "sine:1" of "sine:1:name=oven".
std::string_view without_description(std::string_view source_text);

// The value a level at the board means, in the input's unit (the board's volts of a code are
// kBoardScale's, host/common/input_scale.h).
double value_of_volts(const InputDescription& description, double board_volts);
double value_of_code(const InputDescription& description, std::uint8_t code);
// "250 degC", "-9.61 V": as many decimals as one code's step shows.
std::string value_text(const InputDescription& description, double value);

}  // namespace host
