/*
 * Turns an alarm written as text into tables that say for each of the 256 codes whether it lies
 * beyond the limit and whether it clears the alarm. parse_alarm() runs two steps:
 * parse_alarm_words() splits the text and checks its form without knowing the inputs, then
 * make_alarm() finds the input, converts the codes to the limit's unit and fills the tables. The
 * inner helpers give a bare reason; each of the two steps puts the quoted alarm text before it.
 * `error` is written without a null check, so callers must pass a string.
 */
#include "host/events/alarm_words.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>

#include "host/common/duration.h"
#include "host/common/input_scale.h"
#include "host/common/words.h"

namespace host {

namespace {

constexpr std::string_view kAlarmForm = "INPUT>LIMIT or INPUT<LIMIT (e.g. ch1>4.5V)";
constexpr std::string_view kSettings = "band=AMOUNT or for=DURATION";

// A number and the unit written right after it: "4.5V", "-2degC", "200code".
std::optional<AlarmAmount> parse_amount(std::string_view text, std::string* error) {
    AlarmAmount amount;
    const char* end = text.data() + text.size();
    // from_chars ignores the locale and takes neither a leading blank nor a '+'. It stops at the
    // first character that is no part of the number: "4.5V" gives 4.5 and leaves `ptr` at the "V".
    const auto [ptr, ec] = std::from_chars(text.data(), end, amount.number);
    // from_chars also reads "inf" and "nan", hence the isfinite test; a number too large for a
    // double comes back in `ec`.
    if (text.empty() || ec != std::errc{} || !std::isfinite(amount.number)) {
        *error = "'" + std::string(text) + "' is no number and unit (e.g. 4.5V)";
        return std::nullopt;
    }
    // The unit may be empty and is not checked here: parse_words() refuses a limit without one,
    // and make_alarm() decides whether it fits the input.
    amount.unit = std::string(trim(std::string_view(ptr, static_cast<std::size_t>(end - ptr))));
    return amount;
}

// Digits after the point in the shortest form of `value`.
int decimals_of(double value) {
    const std::string text = format_number(value);
    const std::size_t point = text.find('.');
    // "4.25" has its point at 1 and 4 characters, so 4 - 1 - 1 = 2. With an exponent the
    // characters after the point are not all decimals, so such a number counts as 0.
    return point == std::string::npos || text.find('e') != std::string::npos
               ? 0
               : static_cast<int>(text.size() - point - 1);
}

std::string fixed(double value, int decimals) {
    char text[64];
    std::snprintf(text, sizeof text, "%.*f", decimals, value);
    return text;
}

// The board's own units have a fixed scale; the input's unit is the one it was given.
std::optional<std::array<double, 256>> values_in(const std::string& unit, const AlarmInput& input) {
    // An input's own volts (range=) come before the board's.
    const bool own_volts = input.unit == "V";
    InputScale scale{0, 0};
    // The order of the cases matters: an input whose own unit is "V" is matched here before the
    // board's "V" below. With at_0v = 0 and at_5v = 10 in V, a limit in mV is then measured on
    // 0..10000, while an input in degC still gets the board's volts for "V" and "mV".
    if (!input.unit.empty() && unit == input.unit) {
        scale = {input.at_0v, input.at_5v};
    } else if (own_volts && unit == "mV") {
        scale = {input.at_0v * 1000, input.at_5v * 1000};
    } else if (unit == "V") {
        scale = kBoardScale;
    } else if (unit == "mV") {
        scale = {kBoardScale.low_volts * 1000, kBoardScale.high_volts * 1000};
    } else if (unit == "code") {
        // Codes go through the same conversion as the other units, on a scale that ends at the top
        // code.
        scale = {0, kCodeMax};
    } else {
        return std::nullopt;
    }
    std::array<double, 256> values{};
    for (std::size_t code = 0; code < values.size(); ++code) {
        // Despite its name, volts() gives the value in the unit of the scale's two ends.
        values[code] = scale.volts(static_cast<std::uint8_t>(code));
    }
    return values;
}

std::optional<std::size_t> find_input(const std::string& word, const AlarmInputs& inputs) {
    // "ch1" gives index 0 and "ch8" index 7. This comes before the names, so an input named "ch3"
    // cannot hide the third channel; "ch9" is no channel and is looked up as a name.
    if (word.size() == 3 && word.starts_with("ch") && word[2] >= '1' && word[2] <= '8') {
        return static_cast<std::size_t>(word[2] - '1');
    }
    // The first input wins when two share a name. Unnamed inputs are passed over, so an empty word
    // finds nothing.
    for (std::size_t n = 0; n < inputs.size(); ++n) {
        if (!inputs[n].name.empty() && inputs[n].name == word) {
            return n;
        }
    }
    return std::nullopt;
}

// Takes one `key=value` after the limit into `words`.
bool take_setting(std::string_view field, AlarmWords& words, bool& band_seen, bool& for_seen,
                  std::string* error) {
    const std::size_t equals = field.find('=');
    const std::string_view key = field.substr(0, equals);
    // Without an '=' the key is the whole field. The value needs its own case then, because npos +
    // 1 wraps to 0 and would give the whole field again.
    const std::string_view value = equals == std::string_view::npos ? "" : field.substr(equals + 1);
    // Reached by a comma with nothing after it, as in "ch1>4V," or "ch1>4V,,for=1s".
    if (field.empty()) {
        *error = "an empty setting after ','";
        return false;
    }
    if (equals == std::string_view::npos || (key != "band" && key != "for")) {
        *error =
            "'" + std::string(field) + "' is no alarm setting (" + std::string(kSettings) + ")";
        return false;
    }
    // A reference to the flag of this key, so one test refuses a repeat of either setting instead
    // of letting the later one win.
    bool& seen = key == "band" ? band_seen : for_seen;
    if (seen) {
        *error = std::string(key) + "= is given twice";
        return false;
    }
    seen = true;
    std::string reason;
    if (key == "for") {
        const std::optional<machine::Duration> delay = parse_duration(value, &reason);
        if (!delay) {
            *error = "for=" + std::string(value) + ": " + reason;
            return false;
        }
        words.delay = *delay;
        return true;
    }
    // The reason from parse_amount() already quotes the value, so the message adds only the key;
    // the one for `for` above has to add the value too.
    const std::optional<AlarmAmount> band = parse_amount(value, &reason);
    if (!band) {
        *error = "band=: " + reason;
        return false;
    }
    // A negative band would put the clearing point beyond the limit: ch1>4V with a band of -1V
    // would clear at 5 V or less, so 4.5 V would both raise and clear it.
    if (band->number < 0) {
        *error = "band=" + std::string(value) + ": the dead band is 0 or more";
        return false;
    }
    words.band = band;
    return true;
}

std::optional<AlarmWords> parse_words(std::string_view text, std::string* error) {
    AlarmWords words;
    words.text = std::string(text);
    // Only the part before the first comma is searched for '<' and '>'; without a comma that is
    // the whole text.
    const std::string_view head = text.substr(0, text.find(','));
    const std::size_t side = head.find_first_of("<>");
    if (text.empty() || side == std::string_view::npos) {
        *error = "no limit: " + std::string(kAlarmForm);
        return std::nullopt;
    }
    // Refuses a range such as "ch1>1V<4V", which takes two alarms.
    if (head.find_first_of("<>", side + 1) != std::string_view::npos) {
        *error = "one limit to an alarm: " + std::string(kAlarmForm);
        return std::nullopt;
    }
    // In "ch1>4.5V" `side` is 3: the input is "ch1" and the limit is read from "4.5V".
    words.side = head[side] == '>' ? AlarmWords::Side::above : AlarmWords::Side::below;
    words.input = std::string(trim(head.substr(0, side)));
    if (words.input.empty()) {
        *error = "no input before '" + std::string(1, head[side]) + "' (ch1..ch8 or a name)";
        return std::nullopt;
    }
    const std::optional<AlarmAmount> limit = parse_amount(trim(head.substr(side + 1)), error);
    if (!limit) {
        return std::nullopt;
    }
    words.limit = *limit;
    // A bare number could be volts, millivolts or a code, so the limit must name its unit. A band
    // without one is let through and takes the limit's.
    if (words.limit.unit.empty()) {
        *error = "the limit " + format_number(limit->number) +
                 " has no unit (V, mV, code or the input's unit)";
        return std::nullopt;
    }
    bool band_seen = false;
    bool for_seen = false;
    // `start` stands on the comma before a setting, or at the end of the text when none is left.
    // In "ch1>4.5V,band=0.1V,for=200ms" it is 8, and the next comma at 18 gives "band=0.1V"; then
    // it is 18, and the end at 28 gives "for=200ms".
    std::size_t start = head.size();
    while (start < text.size()) {
        const std::size_t next = std::min(text.find(',', start + 1), text.size());
        if (!take_setting(trim(text.substr(start + 1, next - start - 1)), words, band_seen,
                          for_seen, error)) {
            return std::nullopt;
        }
        start = next;
    }
    return words;
}

// "0.00..5.00 V": what the alarm's input can read.
std::string reach_text(const Alarm& alarm) {
    // Searched by value because a scale may fall as the codes rise, which makes code 0 the highest
    // reading. The distance from begin() turns each iterator back into a code for value_text().
    const auto [low, high] =
        std::minmax_element(alarm.value_of_code.begin(), alarm.value_of_code.end());
    return alarm.input_name + " reads " +
           alarm.value_text(static_cast<std::uint8_t>(low - alarm.value_of_code.begin())) + ".." +
           alarm.value_text(static_cast<std::uint8_t>(high - alarm.value_of_code.begin()));
}

}  // namespace

std::optional<AlarmWords> parse_alarm_words(std::string_view text, std::string* error) {
    text = trim(text);
    std::string reason;
    std::optional<AlarmWords> words = parse_words(text, &reason);
    if (!words) {
        *error = "'" + std::string(text) + "': " + reason;
    }
    return words;
}

std::string Alarm::limit_text() const {
    return input_name + (side == AlarmWords::Side::above ? " > " : " < ") + fixed(limit, decimals) +
           " " + unit;
}

std::string Alarm::value_text(std::uint8_t code) const {
    // `code` is eight bits wide, so it cannot index past the 256 values.
    return fixed(value_of_code[code], decimals) + " " + unit;
}

std::optional<Alarm> make_alarm(const AlarmWords& words, const AlarmInputs& inputs,
                                std::string* error) {
    // Returns std::nullopt itself, which converts to the method's optional at each `return
    // fail(...)`.
    const auto fail = [&](const std::string& reason) {
        *error = "'" + words.text + "': " + reason;
        return std::nullopt;
    };
    const std::optional<std::size_t> input = find_input(words.input, inputs);
    if (!input) {
        return fail("no input is called '" + words.input + "' (ch1..ch8 or an input's name)");
    }
    Alarm alarm;
    alarm.text = words.text;
    alarm.input = *input;
    alarm.input_name =
        inputs[*input].name.empty() ? "ch" + std::to_string(*input + 1) : inputs[*input].name;
    alarm.side = words.side;
    alarm.limit = words.limit.number;
    alarm.unit = words.limit.unit;
    // Codes and millivolts are whole numbers; volts and the input's units show hundredths.
    const bool whole = alarm.unit == "code" || alarm.unit == "mV";
    // 4.5V shows 2 decimals, 4.125V shows 3 and 20code none, so a finely written limit is not
    // rounded in messages.
    alarm.decimals = std::max(whole ? 0 : 2, decimals_of(alarm.limit));
    alarm.delay = words.delay;
    const std::optional<std::array<double, 256>> values = values_in(alarm.unit, inputs[*input]);
    if (!values) {
        const std::string own = inputs[*input].unit.empty() ? "" : " or " + inputs[*input].unit;
        return fail("'" + alarm.unit + "' is no unit of " + alarm.input_name + " (V, mV, code" +
                    own + ")");
    }
    // The name, unit, decimals and values must be set before the checks below, since reach_text()
    // reads them for its messages.
    alarm.value_of_code = *values;
    if (words.band) {
        // Units are compared as text and not converted: "ch1>4.5V,band=100mV" is refused,
        // "band=0.1V" and "band=0.1" are taken.
        if (!words.band->unit.empty() && words.band->unit != alarm.unit) {
            return fail("the band is in " + words.band->unit + ", the limit in " + alarm.unit);
        }
        alarm.band = words.band->number;
    }
    const bool above = alarm.side == AlarmWords::Side::above;
    // ch1>4.5V with a band of 0.1 clears at 4.4 V or below; ch3<20code with a band of 5 clears at
    // code 25 or above.
    const double clear_at = above ? alarm.limit - alarm.band : alarm.limit + alarm.band;
    for (std::size_t code = 0; code < 256; ++code) {
        const double v = alarm.value_of_code[code];
        // Beyond is strict and clearing includes its bound, so with no band a code is in one table
        // or the other and a reading equal to the limit clears. With a band the codes between are
        // in neither: 4.45 V for ch1>4.5V,band=0.1V.
        alarm.beyond[code] = above ? v > alarm.limit : v < alarm.limit;
        alarm.clears[code] = above ? v <= clear_at : v >= clear_at;
    }
    const auto any = [](const std::array<bool, 256>& codes) {
        return std::find(codes.begin(), codes.end(), true) != codes.end();
    };
    // For example ch1>5V on the board's 0..5 V: the top code reads 5 V, which is not above the
    // limit.
    if (!any(alarm.beyond)) {
        return fail("the limit is never crossed: " + reach_text(alarm));
    }
    // For example ch1>0.5V,band=1V, which would clear at -0.5 V, below what the board can read.
    if (!any(alarm.clears)) {
        return fail("the alarm would never clear: " + reach_text(alarm) + ", it clears " +
                    (above ? "at or below " : "at or above ") + fixed(clear_at, alarm.decimals) +
                    " " + alarm.unit);
    }
    return alarm;
}

std::optional<Alarm> parse_alarm(std::string_view text, const AlarmInputs& inputs,
                                 std::string* error) {
    const std::optional<AlarmWords> words = parse_alarm_words(text, error);
    // make_alarm() runs only on words that parsed, so the reason of a failed first step stays in
    // `error`.
    return words ? make_alarm(*words, inputs, error) : std::nullopt;
}

}  // namespace host
