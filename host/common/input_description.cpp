/*
 * Reads the range=, name= and scale= fields at the end of a source's words, writes them back in a
 * fixed order, and turns board volts or codes into the value and unit an input shows.
 * take_description_fields works from the right, cutting off one field a turn and handing it to
 * take_description_option, which checks it and fills the InputDescription. describe_input and
 * without_description share one split, so the description and the words left over agree. The
 * conversions all take their span from quantity().
 */
#include "host/common/input_description.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <system_error>
#include <vector>

#include "host/common/input_scale.h"
#include "host/common/words.h"

namespace host {

namespace {

constexpr double kBoardVolts = 5.0;
constexpr std::size_t kMaxUnitLength = 8;

// A finite number at the start of `text`, taken off it.
std::optional<double> take_number(std::string_view& text) {
    double value = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    // from_chars also reads "inf" and "nan", which the finite test refuses. On failure the text is
    // left as it was.
    if (ec != std::errc{} || !std::isfinite(value)) {
        return std::nullopt;
    }
    text.remove_prefix(static_cast<std::size_t>(end - text.data()));
    return value;
}

// LOW..HIGH, and what follows HIGH in `rest`.
std::optional<ValueSpan> parse_span(std::string_view text, std::string_view& rest) {
    // For "0..500degC" the low end is "0", the high end 500 and rest "degC". Without dots rest is
    // not set, so callers test the result before they use it.
    const std::size_t dots = text.find("..");
    if (dots == std::string_view::npos) {
        return std::nullopt;
    }
    const std::optional<double> low = parse_number(text.substr(0, dots));
    rest = text.substr(dots + 2);
    const std::optional<double> high = take_number(rest);
    if (!low || !high) {
        return std::nullopt;
    }
    return ValueSpan{*low, *high};
}

// ':', '#' and '=' are what the parsing below splits on, so a unit holding one could not be read
// back. Bytes outside ASCII fail one of the first two tests whether char is signed or not.
bool unit_character(char c) {
    return c > ' ' && c < 0x7F && c != ':' && c != '#' && c != '=' && c != ',' && c != ';';
}

bool name_character(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' ||
           c == '-' || c == '.';
}

OptionTaken bad_option(std::string* error, std::string message) {
    fail_with(error, std::move(message));
    return OptionTaken::bad;
}

}  // namespace

ValueSpan InputDescription::quantity() const {
    return scale ? *scale : range.value_or(ValueSpan{0.0, kBoardVolts});
}

std::string InputDescription::quantity_unit() const {
    // A scale without a unit gives "", not "V": the number then stands bare.
    return scale ? unit : "V";
}

OptionTaken take_description_option(std::string_view key, std::string_view value,
                                    InputDescription& description, std::string* error) {
    const auto twice = [&] { return bad_option(error, std::string(key) + "= is given twice"); };
    std::string_view rest;
    if (key == "range") {
        const std::optional<ValueSpan> span = parse_span(value, rest);
        // Nothing may follow HIGH here, so "0..5V" is refused, while scale= takes such a rest as
        // its unit. The negated comparison also refuses a NaN.
        if (!span || !rest.empty() || !(span->high > span->low)) {
            return bad_option(error, "range \"" + std::string(value) +
                                         "\" is no LOW..HIGH with HIGH above LOW (the source's "
                                         "values that give 0 V and 5 V)");
        }
        if (description.range) {
            return twice();
        }
        description.range = span;
        return OptionTaken::taken;
    }
    if (key == "scale") {
        const std::optional<ValueSpan> span = parse_span(value, rest);
        // A unit may not begin with a point: "0..1.2.3" reads 1.2 as HIGH and would otherwise
        // leave ".3" as the unit.
        const bool unit_reads = rest.size() <= kMaxUnitLength &&
                                std::all_of(rest.begin(), rest.end(), unit_character) &&
                                (rest.empty() || rest.front() != '.');
        // A falling scale such as 500..0 is allowed. Equal ends are not, since value_text takes
        // the logarithm of the span.
        if (!span || !unit_reads || span->high == span->low) {
            return bad_option(error, "scale \"" + std::string(value) +
                                         "\" is no LOW..HIGH[UNIT] (what 0 V and 5 V mean, as in "
                                         "0..500degC; a unit of up to 8 characters)");
        }
        if (description.scale) {
            return twice();
        }
        description.scale = span;
        description.unit = std::string(rest);
        return OptionTaken::taken;
    }
    if (key == "name") {
        if (value.empty() || value.size() > kMaxInputNameLength ||
            !std::all_of(value.begin(), value.end(), name_character)) {
            return bad_option(error,
                              "name \"" + std::string(value) +
                                  "\" is no name of up to 12 letters, digits, '_', '-' or '.'");
        }
        // An empty name can stand for "none given" because the check above refuses an empty value.
        if (!description.name.empty()) {
            return twice();
        }
        description.name = std::string(value);
        return OptionTaken::taken;
    }
    return OptionTaken::other;
}

bool take_description_fields(std::string_view& text, InputDescription& description,
                             std::string* error) {
    // "sine:1:name=oven:scale=0..500degC" loses the scale, then the name, and stops at "1",
    // leaving "sine:1". Each field taken shortens the text, so the loop ends.
    for (;;) {
        std::size_t colon = text.rfind(':');
        // The first word has no colon before it and so is not taken as a field, whatever it holds.
        if (colon == std::string_view::npos) {
            return true;
        }
        std::string field(text.substr(colon + 1));
        if (field.find('=') == std::string::npos) {
            // "scale=0..500:degC": the unit as a field of its own.
            const std::size_t before =
                colon == 0 ? std::string_view::npos : text.rfind(':', colon - 1);
            // With no colon further left, previous is empty and the unit is not joined to
            // anything.
            const std::string_view previous = before == std::string_view::npos
                                                  ? std::string_view{}
                                                  : text.substr(before + 1, colon - before - 1);
            std::string_view rest;
            // A field that starts like a number is not taken as a unit, so a source's own numeric
            // field stays in place.
            const bool unit =
                !field.empty() && std::all_of(field.begin(), field.end(), unit_character) &&
                std::string_view("0123456789.+-").find(field[0]) == std::string_view::npos;
            if (!unit || !previous.starts_with("scale=") || !parse_span(previous.substr(6), rest) ||
                !rest.empty()) {
                return true;
            }
            // "scale=0..500" and "degC" become "scale=0..500degC", and moving colon to the earlier
            // one cuts both off in one step.
            field = std::string(previous) + field;
            colon = before;
        }
        const std::size_t equals = field.find('=');
        switch (take_description_option(std::string_view(field).substr(0, equals),
                                        std::string_view(field).substr(equals + 1), description,
                                        error)) {
            case OptionTaken::taken:
                text = text.substr(0, colon);
                // Leaves the switch only; the loop goes on with the field to the left.
                break;
            case OptionTaken::other:
                return true;
            case OptionTaken::bad:
                // Fields taken in earlier turns are already gone from text and stored in
                // description, so after false both are partly changed.
                return false;
        }
    }
}

std::string description_text(const InputDescription& description) {
    const auto span_text = [](const ValueSpan& span) {
        return format_number(span.low) + ".." + format_number(span.high);
    };
    std::string text;
    if (description.range) {
        text += ":range=" + span_text(*description.range);
    }
    if (!description.name.empty()) {
        text += ":name=" + description.name;
    }
    if (description.scale) {
        text += ":scale=" + span_text(*description.scale) + description.unit;
    }
    return text;
}

namespace {

// The description at the end of `source_text`, and where it begins.
InputDescription split_description(std::string_view source_text, std::size_t& begins) {
    InputDescription description;
    // Fields are looked for only after the last '#', so a colon in a path before it cannot start
    // one. Neither a name nor a unit can hold '#', so the last one is not part of a description.
    const std::size_t hash = source_text.rfind('#');
    const std::size_t from = hash == std::string_view::npos ? 0 : hash;
    std::string_view tail = source_text.substr(from);
    // One bad field voids the whole description: all the words then count as the source's, and the
    // fields already read are dropped.
    if (!take_description_fields(tail, description, nullptr)) {
        begins = source_text.size();
        return {};
    }
    // The tail is cut only at its end, so what remains of it ends where the description begins: 6
    // for "sine:1:name=oven".
    begins = from + tail.size();
    return description;
}

}  // namespace

InputDescription describe_input(std::string_view source_text) {
    std::size_t begins = 0;
    return split_description(source_text, begins);
}

std::string_view without_description(std::string_view source_text) {
    std::size_t begins = 0;
    split_description(source_text, begins);
    // The result is a view into the caller's text and lives no longer than it.
    return source_text.substr(0, begins);
}

double value_of_volts(const InputDescription& description, double board_volts) {
    const ValueSpan span = description.quantity();
    // With 0..500degC, 2.5 V gives 250. Volts outside 0..5 are carried on along the same line, not
    // held.
    return span.low + (span.high - span.low) * board_volts / kBoardVolts;
}

double value_of_code(const InputDescription& description, std::uint8_t code) {
    const ValueSpan span = description.quantity();
    // InputScale speaks of volts but is plain linear arithmetic, so it serves any unit: code 51 of
    // 0..500 gives 100.
    return InputScale{span.low, span.high}.volts(code);
}

std::string value_text(const InputDescription& description, double value) {
    const ValueSpan span = description.quantity();
    // On 0..5 a step is about 0.0196, whose negated logarithm 1.71 rounds up to 2 decimals; on
    // 0..500 it is about 1.96, which gives none. The absolute value lets a falling scale work too.
    const double step = std::abs(span.high - span.low) / 255.0;
    const int decimals = std::clamp(static_cast<int>(std::ceil(-std::log10(step))), 0, 6);
    char text[48];
    std::snprintf(text, sizeof text, "%.*f", decimals, value);
    std::string unit = description.quantity_unit();
    return unit.empty() ? std::string(text) : std::string(text) + " " + unit;
}

}  // namespace host
