/*
 * Works out how a CSV recording is laid out and turns its rows into times and values. Lines go to
 * read_preamble_line until it reports the header; comments met on the way may supply a sample rate
 * and channel names, so they have to come before read_header uses them. The header fixes the
 * delimiter, the time column and its unit, and the value columns, or else the recorder's form with
 * one input and code per row. After that, find_column maps a caller's choice to an index, and
 * read_row fills a Row under the same indices.
 */
#include "host/sources/csv_layout.h"

#include <algorithm>
#include <cmath>

#include "host/common/duration.h"
#include "host/common/words.h"
#include "host/sources/sigrok_rate.h"

namespace host {

namespace {

// Two times a row can hold are at most the machine's whole clock apart, so their difference and
// a shift of one onto the other cannot overflow.
constexpr std::int64_t kLatestTimePs = 4'000'000'000'000'000'000;
// Used only to word the error for a time out of range: 4e18 ps divided by this is 46 whole days.
constexpr std::int64_t kPsPerDay = 86'400'000'000'000'000;

struct TimeUnit {
    std::string_view word;  // a name's suffix, a unit in brackets, or sigrok-cli's label
    std::string_view unit;  // in the duration grammar
    double picoseconds;
};
// The order and the word lengths matter: time_unit_of takes entry 4 as seconds, and tells labels
// from suffixes by whether the word is longer than three bytes. The micro sign takes two bytes in
// UTF-8, so that unit is exactly three.
constexpr TimeUnit kTimeUnits[] = {{"ns", "ns", 1e3},
                                   {"us", "us", 1e6},
                                   {"\xC2\xB5s", "us", 1e6},
                                   {"ms", "ms", 1e9},
                                   {"s", "s", 1e12},
                                   {"nanoseconds", "ns", 1e3},
                                   {"microseconds", "us", 1e6},
                                   {"milliseconds", "ms", 1e9},
                                   {"seconds", "s", 1e12}};

struct VoltUnit {
    std::string_view word;
    double volts;
};
// Matched with case kept, unlike the time names.
constexpr VoltUnit kVoltUnits[] = {
    {"V", 1.0}, {"mV", 1e-3}, {"uV", 1e-6}, {"\xC2\xB5V", 1e-6}, {"kV", 1e3}};

std::string lower(std::string_view text) {
    std::string out(text);
    // Changes ASCII letters only, whatever the locale, so the bytes of a UTF-8 character pass
    // through unharmed.
    std::transform(out.begin(), out.end(), out.begin(), [](unsigned char c) {
        return static_cast<char>(c >= 'A' && c <= 'Z' ? c + 32 : c);
    });
    return out;
}

std::string_view unquoted(std::string_view field) {
    field = trim(field);
    // Takes off one pair of quotes and trims again inside it; a quote at one end only stays part
    // of the field.
    if (field.size() >= 2 && field.front() == '"' && field.back() == '"') {
        field = trim(field.substr(1, field.size() - 2));
    }
    return field;
}

bool is_letter(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

// "CH1 [V]" as "CH1" and "V"; "Time (ms)" as "Time" and "ms".
void split_unit(std::string_view label, std::string& name, std::string& unit) {
    // The bracket must close at the very end of the label, and its last opening counts: "Out (A)
    // [mV]" gives the name "Out (A)" and the unit "mV".
    for (const auto& [open, close] : {std::pair{'[', ']'}, std::pair{'(', ')'}}) {
        const std::size_t start = label.rfind(open);
        if (!label.empty() && label.back() == close && start != std::string_view::npos) {
            name = std::string(trim(label.substr(0, start)));
            unit = std::string(trim(label.substr(start + 1, label.size() - start - 2)));
            return;
        }
    }
    name = std::string(label);
    unit.clear();
}

// The volts of a unit's first word ("mV DC"), if it is one.
std::optional<double> volts_of_unit(std::string_view unit) {
    const std::string_view first = unit.substr(0, unit.find(' '));
    for (const VoltUnit& v : kVoltUnits) {
        if (first == v.word) {
            return v.volts;
        }
    }
    return std::nullopt;
}

// A long label such as "milliseconds" is enough by itself. Otherwise the name must begin with
// "time", and the unit comes from the brackets or, without them, from a suffix: "time_ms" and
// "Time [ms]" both give milliseconds, a plain "Time" seconds.
const TimeUnit* time_unit_of(const std::string& name, const std::string& unit) {
    const std::string low = lower(name);
    for (const TimeUnit& t : kTimeUnits) {
        if (t.word.size() > 3 && low == t.word) {
            return &t;  // sigrok-cli's label
        }
    }
    if (!low.starts_with("time")) {
        return nullptr;
    }
    for (const TimeUnit& t : kTimeUnits) {
        if (t.word.size() <= 3 &&
            (unit.empty() ? low.ends_with("_" + std::string(t.word)) : unit == t.word)) {
            return &t;
        }
    }
    return &kTimeUnits[4];  // seconds
}

}  // namespace

// sigrok-cli's "A0: -10.0000 V DC": it writes samples so, before its header and among its rows.
bool sigrok_sample_line(std::string_view line) {
    // The test for delimiters keeps a header or row that merely has a colon in one of its fields
    // from being passed over as a sample.
    return !line.empty() && is_letter(line[0]) && line.find(": ") != std::string_view::npos &&
           line.find_first_of(",;\t") == std::string_view::npos;
}

// Without the byte-order mark a spreadsheet may write first.
std::string_view without_mark(std::string_view line) {
    constexpr std::string_view kMark = "\xEF\xBB\xBF";
    return line.starts_with(kMark) ? line.substr(kMark.size()) : line;
}

bool looks_like_csv_start(std::string_view line) {
    line = trim(without_mark(line));
    if (line.empty() ||
        !(is_letter(line[0]) || line[0] == ';' || line[0] == '#' || line[0] == '"')) {
        return false;
    }
    // Control bytes other than a tab mark the line as binary data. Bytes from 0x80 up pass, as
    // UTF-8 names and units need them.
    return std::all_of(line.begin(), line.end(), [](char c) {
        const auto byte = static_cast<unsigned char>(c);
        return byte >= 0x20 || c == '\t';
    });
}

void CsvLayout::read_comment(std::string_view comment) {
    comment = trim(comment);
    if (comment.starts_with("Samplerate:")) {
        const std::optional<double> hz = parse_rate_hz(trim(comment.substr(11)));
        // A rate that cannot be read or is not positive clears an earlier one, so a later division
        // by the comment's rate cannot be by zero.
        comment_rate_hz_ = hz && *hz > 0 ? hz : std::nullopt;
    } else if (comment.starts_with("Channels") && comment.find("): ") != std::string_view::npos) {
        // "Channels (2/2): CH1, CH2" gives CH1 and CH2; a later line of this kind replaces the
        // names rather than adding to them.
        comment_names_.clear();
        for (const std::string_view name :
             split_fields(comment.substr(comment.find("): ") + 3), ',')) {
            comment_names_.emplace_back(trim(name));
        }
    }
}

CsvLayout::Step CsvLayout::read_preamble_line(std::string_view line, std::string* error) {
    line = trim(lines_before_header_ == 0 ? without_mark(line) : line);
    // Tested before the count, so a long run of samples ahead of the header does not use up the
    // limit.
    if (sigrok_sample_line(line)) {
        return Step::more;
    }
    // Blank lines and comments count, and so does the header itself, which must be within the
    // first kMaxLinesBeforeHeader counted lines.
    if (++lines_before_header_ > kMaxLinesBeforeHeader) {
        *error = "no header in its first " + std::to_string(kMaxLinesBeforeHeader) + " lines";
        return Step::bad;
    }
    if (line.empty()) {
        return Step::more;
    }
    if (line[0] == ';' || line[0] == '#') {
        read_comment(line.substr(1));
        return Step::more;
    }
    if (!looks_like_csv_start(line)) {
        *error = "its first line \"" + std::string(line.substr(0, 40)) +
                 "\" is no header (the columns' names)";
        return Step::bad;
    }
    return read_header(line, error) ? Step::header : Step::bad;
}

// Meant to run once for a layout, as it appends to columns_ and value_fields_ without clearing
// them.
bool CsvLayout::read_header(std::string_view line, std::string* error) {
    header_ = std::string(line);
    const auto count = [line](char c) { return std::count(line.begin(), line.end(), c); };
    // The most frequent of the three wins, and a tie keeps the earlier choice. "time;CH1;CH2" has
    // two semicolons and no comma, so it is split at semicolons.
    delimiter_ = ',';
    if (count(';') > count(delimiter_)) {
        delimiter_ = ';';
    }
    if (count('\t') > count(delimiter_)) {
        delimiter_ = '\t';
    }
    // Once commas do not separate fields, a comma inside a number can be read as its decimal
    // point.
    decimal_comma_ = delimiter_ != ',';
    const std::vector<std::string_view> labels = split_fields(line, delimiter_);
    std::optional<std::size_t> code_field;
    for (std::size_t n = 0; n < labels.size(); ++n) {
        const std::string_view label = unquoted(labels[n]);
        CsvColumn column;
        split_unit(label, column.name, column.unit);
        if (label.empty() && n + 1 == labels.size()) {
            break;  // a delimiter at the end of the line
        }
        // Only the first time column sets the clock; a later one is treated like the other
        // columns.
        if (!time_column_) {
            if (const TimeUnit* unit = time_unit_of(column.name, column.unit)) {
                time_column_ = n;
                time_unit_ps_ = unit->picoseconds;
                time_unit_ = unit->unit;
                continue;
            }
        }
        if (column.name == "input") {
            input_column_ = n;
            continue;
        }
        if (column.unit.empty() && volts_of_unit(column.name)) {
            // A label that is a unit alone: the name comes from the comments.
            column.unit = column.name;
            // Counts value columns only, as the comment's names do: in "nanoseconds,V,mV" the V
            // column is 0 and mV is 1.
            const std::size_t index = columns_.size();
            column.name =
                index < comment_names_.size() ? comment_names_[index] : "#" + std::to_string(index);
        }
        // An unknown or absent unit leaves the numbers as they are.
        column.factor = volts_of_unit(column.unit).value_or(1.0);
        column.code =
            column.name == "code" || column.name.ends_with("_code") || column.unit == "code";
        if (column.name == "code") {
            code_field = n;
        }
        // value_fields_ and columns_ grow together, so one index serves both: "CH1,time_s,CH2"
        // gives the fields 0 and 2 for columns 0 and 1. Columns past the limit are left out
        // without an error.
        if (columns_.size() < kMaxColumns) {
            value_fields_.push_back(n);
            columns_.push_back(std::move(column));
        }
    }
    // The recorder's form needs both columns. From here on a set input_column_ implies a set
    // code_column_, which read_row relies on when it dereferences the latter.
    if (input_column_ && !code_field) {
        input_column_.reset();
    }
    code_column_ = code_field;
    // Without a time column rows are timed by their number, so read_row needs a rate and
    // dereferences it unchecked.
    if (!time_column_ && !rate_hz()) {
        *error = "its header \"" + header_ +
                 "\" names no time column (time_s, time_ms, time_us or time_ns) and no rate is "
                 "given";
        return false;
    }
    has_header_ = true;
    return true;
}

std::optional<double> CsvLayout::rate_hz() const {
    // A rate given by the caller wins over the one in the comments.
    return given_rate_hz_ ? given_rate_hz_ : comment_rate_hz_;
}

std::optional<std::size_t> CsvLayout::find_column(const ColumnChoice& choice,
                                                  std::string* error) const {
    // In this form the result is the input's number, not an index into columns_, and it matches
    // the bit that read_row sets. A choice by name, or without a number, is refused.
    if (input_column_) {
        if (choice.number && *choice.number < 8 && choice.name.empty()) {
            return *choice.number;
        }
        *error = "its rows are the recorder's, by input: #0..#7";
        return std::nullopt;
    }
    if (!choice.name.empty()) {
        // Exact names are tried over all columns first, so "a" and "A" can be told apart; case is
        // ignored only when none fits.
        for (const bool exact : {true, false}) {
            for (std::size_t n = 0; n < columns_.size(); ++n) {
                if (exact ? columns_[n].name == choice.name
                          : lower(columns_[n].name) == lower(choice.name)) {
                    return n;
                }
            }
        }
        *error = "its header \"" + header_ + "\" has no column \"" + choice.name + "\"";
        return std::nullopt;
    }
    // Numbers count value columns alone, without the time column, and no choice at all means the
    // first.
    const unsigned wanted = choice.number.value_or(0);
    if (wanted >= columns_.size()) {
        *error = "its header \"" + header_ + "\" has " + std::to_string(columns_.size()) +
                 " value column(s), none #" + std::to_string(wanted);
        return std::nullopt;
    }
    return wanted;
}

bool CsvLayout::column_is_code(std::size_t column) const {
    return input_column_ ? true : columns_.at(column).code;
}

std::optional<double> CsvLayout::number(std::string_view field) const {
    field = unquoted(field);
    if (decimal_comma_ && field.find(',') != std::string_view::npos) {
        std::string text(field);
        std::replace(text.begin(), text.end(), ',', '.');
        return parse_number(text);
    }
    return parse_number(field);
}

CsvLayout::Outcome CsvLayout::read_row(std::string_view line, Row& row, std::string* error) {
    // A tab at either end may be an empty field's.
    line = delimiter_ == '\t' ? line.substr(0, line.find_last_not_of("\r") + 1) : trim(line);
    // Such lines leave rows_ alone, so they take up no time when rows are timed by the rate.
    if (line.empty() || line[0] == ';' || line[0] == '#' || sigrok_sample_line(line)) {
        return Outcome::blank;
    }
    const std::vector<std::string_view> fields = split_fields(line, delimiter_);
    const auto field = [&fields](std::size_t n) {
        // A row shorter than the header yields empty fields, which count as no value in the value
        // columns.
        return n < fields.size() ? unquoted(fields[n]) : std::string_view{};
    };
    // Only the flags are cleared. row.values may still hold numbers of an earlier row, so a caller
    // must read just those whose bit is set.
    row.present.reset();
    if (input_column_) {
        const std::optional<std::uint64_t> input = parse_unsigned(field(*input_column_));
        const std::optional<double> code = number(field(*code_column_));
        // Checked before it is used as an index into row.values.
        if (!input || *input >= kMaxColumns) {
            *error = "the input \"" + std::string(field(*input_column_)) + "\" is no input";
            return Outcome::bad;
        }
        if (!code) {
            *error = "the value \"" + std::string(field(*code_column_)) + "\" is no number";
            return Outcome::bad;
        }
        row.present.set(*input);
        row.values[*input] = *code;
    } else {
        for (std::size_t n = 0; n < value_fields_.size(); ++n) {
            const std::string_view text = field(value_fields_[n]);
            if (text.empty()) {
                continue;  // no value here: the input holds its last
            }
            const std::optional<double> value = number(text);
            if (!value) {
                *error = "the value \"" + std::string(text) + "\" is no number";
                return Outcome::bad;
            }
            row.present.set(n);
            // The factor brings the number to volts: 250 in an mV column becomes 0.25.
            row.values[n] = *value * columns_[n].factor;
        }
    }
    if (time_column_) {
        std::string text(field(*time_column_));
        if (decimal_comma_) {
            std::replace(text.begin(), text.end(), ',', '.');
        }
        const std::optional<double> seconds = parse_number(text);
        if (!seconds) {
            *error = "the time \"" + text + "\" is no time";
            return Outcome::bad;
        }
        // Written as a negated comparison so that a NaN, for which each comparison is false, is
        // refused too. The bound also keeps llround below within 64 bits.
        if (!(std::fabs(*seconds * time_unit_ps_) <= static_cast<double>(kLatestTimePs))) {
            *error = "the time \"" + text + "\" is further than " +
                     std::to_string(kLatestTimePs / kPsPerDay) + " days from zero";
            return Outcome::bad;
        }
        // Exact for plain decimals (the recorder's microseconds); other numbers through a double.
        const std::optional<machine::Duration> exact =
            parse_duration(text + std::string(time_unit_), nullptr);
        // With a time in microseconds, "1250" is parsed as "1250us" and gives 1,250,000,000 ps;
        // the fallback multiplies 1250 by 1e6.
        row.time_ps = exact ? exact->count() : std::llround(*seconds * time_unit_ps_);
    } else {
        // The first row is at zero; at 1 MHz the row numbered 3 is at 3e12 / 1e6 = 3,000,000 ps.
        row.time_ps = std::llround(static_cast<double>(rows_) * 1e12 / *rate_hz());
    }
    // Reached only by a good row, so a refused one does not shift the times of those after it.
    ++rows_;
    return Outcome::row;
}

}  // namespace host
