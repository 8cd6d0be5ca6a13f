/*
 * Reads comma-separated samples for one input: the header settles once which fields hold the time,
 * the input number and the value, and each later line becomes a code with a time in picoseconds.
 * from_header builds the object and read_row relies on the field indexes it stored. The object
 * also counts accepted rows, from which times are made when there is no time column, so rows must
 * be read in file order.
 */
#include "host/sources/csv_samples.h"

#include <cmath>

#include "host/common/duration.h"
#include "host/common/input_scale.h"
#include "host/common/words.h"
#include "host/sources/sample_stream.h"

namespace host {

namespace {

struct TimeUnit {
    std::string_view suffix;  // of the column's name
    std::string_view unit;    // in the duration grammar
    double picoseconds;
};
// The empty suffix has to stay last: every name ends with it, so it stops the search in unit_of
// and makes seconds the default. "time_ms" stops at index 2, "time" at 3.
constexpr TimeUnit kTimeUnits[] = {
    {"_ns", "ns", 1e3}, {"_us", "us", 1e6}, {"_ms", "ms", 1e9}, {"", "s", 1e12}};

std::size_t unit_of(std::string_view name) {
    std::size_t n = 0;
    while (!name.ends_with(kTimeUnits[n].suffix)) {
        ++n;
    }
    return n;
}

}  // namespace

// After trimming, the line must start with an ASCII letter and hold only bytes 0x20 to 0x7E, so a
// tab between columns or a UTF-8 character rules it out.
bool looks_like_csv_header(std::string_view line) {
    line = trim(line);
    if (line.empty() ||
        !((line[0] >= 'a' && line[0] <= 'z') || (line[0] >= 'A' && line[0] <= 'Z'))) {
        return false;
    }
    for (const char c : line) {
        if (static_cast<unsigned char>(c) < 0x20 || static_cast<unsigned char>(c) > 0x7E) {
            return false;
        }
    }
    return true;
}

std::optional<CsvSamples> CsvSamples::from_header(std::string_view header,
                                                  std::optional<unsigned> channel, double rate_hz,
                                                  bool time_required, std::string* error) {
    CsvSamples samples;
    samples.rate_hz_ = rate_hz;
    std::vector<std::size_t> values;
    std::optional<std::size_t> code_column;
    const std::vector<std::string_view> names = split_fields(trim(header), ',');
    for (std::size_t n = 0; n < names.size(); ++n) {
        const std::string_view name = trim(names[n]);
        // Only the first such column is the time; a later one counts as a value column.
        if (!samples.time_column_ && name.starts_with("time")) {
            samples.time_column_ = n;
            samples.time_unit_ = unit_of(name);
        } else if (name == "input") {
            samples.input_column_ = n;
        } else {
            if (name == "code") {
                code_column = n;
            }
            values.push_back(n);
        }
    }
    if (time_required && !samples.time_column_) {
        *error = "its header \"" + std::string(trim(header)) +
                 "\" names no time column (time_s, time_ms, time_us or time_ns)";
        return std::nullopt;
    }
    // Here the channel picks rows, not a column: with "time_s,input,code,volts" and channel 3,
    // field 2 is read from rows whose input is 3.
    if (samples.input_column_ && code_column) {
        samples.wanted_input_ = channel.value_or(0);
        samples.value_column_ = *code_column;
        samples.value_is_code_ = true;
        return samples;
    }
    // Without a code column no rows are filtered, yet "input" still takes no number among the
    // values: in "input,volts", column 0 is volts.
    samples.input_column_.reset();
    const unsigned wanted = channel.value_or(0);
    if (wanted >= values.size()) {
        *error = "its header \"" + std::string(trim(header)) + "\" has " +
                 std::to_string(values.size()) + " value column(s), none #" +
                 std::to_string(wanted);
        return std::nullopt;
    }
    samples.value_column_ = values[wanted];
    const std::string_view name = trim(names[samples.value_column_]);
    samples.value_is_code_ = name == "code" || name.ends_with("_code");
    return samples;
}

// The row is complete only when the outcome is `sample`; its code is already written when a time
// turns out bad.
CsvSamples::Outcome CsvSamples::read_row(std::string_view line, Row& row, std::string* error) {
    const std::vector<std::string_view> fields = split_fields(trim(line), ',');
    const auto field = [&fields](std::size_t n) {
        // A row shorter than the header gives an empty field instead of a read past the end.
        return n < fields.size() ? trim(fields[n]) : std::string_view{};
    };
    if (input_column_) {
        const std::optional<std::uint64_t> input = parse_unsigned(field(*input_column_));
        if (!input) {
            *error = "the input \"" + std::string(field(*input_column_)) + "\" is no number";
            return Outcome::bad;
        }
        if (*input != wanted_input_) {
            return Outcome::other_input;
        }
    }
    const std::optional<double> value = parse_number(field(value_column_));
    if (!value) {
        *error = "the value \"" + std::string(field(value_column_)) + "\" is no number";
        return Outcome::bad;
    }
    row.code = value_is_code_ ? code_of_volts(*value, 0, 255) : kBoardScale.code(*value);
    if (time_column_) {
        const std::string_view text = field(*time_column_);
        const TimeUnit& unit = kTimeUnits[time_unit_];
        // Exact for plain decimals (the recorder's microseconds); other numbers through a double.
        const std::optional<machine::Duration> exact =
            parse_duration(std::string(text) + std::string(unit.unit), nullptr);
        const std::optional<double> number = parse_number(text);
        if (!exact && (!number || *number < 0)) {
            *error = "the time \"" + std::string(text) + "\" is no time";
            return Outcome::bad;
        }
        row.time_ps = exact ? exact->count() : std::llround(*number * unit.picoseconds);
    } else {
        // Worked out from the row count, not by adding steps, so rounding does not build up: at
        // 1000 Hz the third row, rows_ being 2, falls at 2000000000 ps. The rate must not be zero.
        row.time_ps = static_cast<std::int64_t>(static_cast<double>(rows_) * 1e12 / rate_hz_);
    }
    // Reached by accepted rows alone, so bad rows and other inputs' rows take up no time at the
    // fixed rate.
    ++rows_;
    return Outcome::sample;
}

}  // namespace host
