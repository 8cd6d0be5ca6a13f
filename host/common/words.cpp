/*
 * Parses and formats the short texts the host reads: numbers, port addresses, separated fields and
 * input assignments. The parsers are strict: they take the whole text or give an empty optional,
 * and leave the wording of an error to the caller. Trimming is a separate step, so a number with
 * blanks around it fails unless the caller trims it first. The functions that return string views
 * copy nothing, so the caller's text must outlive the results.
 */
#include "host/common/words.h"

#include <charconv>
#include <cmath>
#include <system_error>

namespace host {

bool fail_with(std::string* error, std::string message) {
    if (error != nullptr) {
        *error = std::move(message);
    }
    return false;
}

std::string_view trim(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) {
        text.remove_prefix(1);
    }
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\r')) {
        text.remove_suffix(1);
    }
    return text;
}

std::optional<std::uint64_t> parse_unsigned(std::string_view text) {
    std::uint64_t value = 0;
    const char* end = text.data() + text.size();
    const auto [ptr, ec] = std::from_chars(text.data(), end, value);
    // from_chars stops at the first character it cannot use, so "12x" leaves ptr short of end and
    // is refused; a sign, a leading blank or a value above 64 bits sets ec.
    if (text.empty() || ec != std::errc{} || ptr != end) {
        return std::nullopt;
    }
    return value;
}

std::optional<double> parse_number(std::string_view text) {
    double value = 0;
    const char* end = text.data() + text.size();
    const auto [ptr, ec] = std::from_chars(text.data(), end, value);
    // from_chars also reads "inf" and "nan", which the isfinite test turns away.
    if (text.empty() || ec != std::errc{} || ptr != end || !std::isfinite(value)) {
        return std::nullopt;
    }
    return value;
}

std::string format_number(double value) {
    char text[32];
    const auto [end, ec] = std::to_chars(text, text + sizeof text, value);
    return ec == std::errc{} ? std::string(text, end) : std::to_string(value);
}

std::optional<std::uint16_t> parse_hex16(std::string_view text) {
    // from_chars takes no 0x prefix in base 16, so it is removed here. A bare "0x" keeps its
    // prefix and fails below, where parsing stops at the x.
    if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
        text.remove_prefix(2);
    }
    // At most four digits means at most FFFF, so the cast at the end loses nothing.
    if (text.empty() || text.size() > 4) {
        return std::nullopt;
    }
    unsigned value = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value, 16);
    if (ec != std::errc{} || end != text.data() + text.size()) {
        return std::nullopt;
    }
    return static_cast<std::uint16_t>(value);
}

std::optional<std::uint16_t> parse_board_base(std::string_view text) {
    // FFF9 + 6 is FFFF, the last port.
    constexpr std::uint16_t kHighestBase = 0xFFF9;
    const std::optional<std::uint16_t> base = parse_hex16(text);
    if (!base.has_value() || *base > kHighestBase) {
        return std::nullopt;
    }
    return base;
}

std::vector<std::string_view> split_fields(std::string_view text, char separator) {
    std::vector<std::string_view> fields;
    std::size_t start = 0;
    for (;;) {
        const std::size_t end = text.find(separator, start);
        if (end == std::string_view::npos) {
            // The rest after the last separator is a field even when empty: "" gives one empty
            // field and "a:" gives two.
            fields.push_back(text.substr(start));
            return fields;
        }
        fields.push_back(text.substr(start, end - start));
        start = end + 1;
    }
}

std::optional<InputAssignment> parse_input_assignment(std::string_view text) {
    // The first '=' splits, so the source may contain more of them. The source may also be empty
    // here: "3=" gives input 3 and no words.
    const std::size_t equals = text.find('=');
    if (equals == std::string_view::npos) {
        return std::nullopt;
    }
    const std::optional<std::uint64_t> input = parse_unsigned(trim(text.substr(0, equals)));
    if (!input.has_value() || *input > 7) {
        return std::nullopt;
    }
    return InputAssignment{static_cast<int>(*input), trim(text.substr(equals + 1))};
}

}  // namespace host
