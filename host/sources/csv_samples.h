// CSV samples, from a file or a stream: a header line, then one row per sample.
//   - the time column is the first whose name begins with "time" (time_s, time_ms, time_us or
//     time_ns give the unit; seconds otherwise). Without one, rows follow each other at the rate.
//   - the recorder's own rows (time_s,input,code,volts: one per conversion) are picked by their
//     input: #N takes the rows of input N and their code, so a replay converts the same codes.
//   - otherwise #N is the N-th column besides the time (from 0): a column named "code" (or
//     ending in "_code") holds codes 0..255, any other volts, 0..5 V giving codes 0..255.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace host {

class CsvSamples {
  public:
    // nullopt with a one-line reason when the header gives no column to read.
    // A file needs a time column (`time_required`); a stream may follow the rate instead.
    static std::optional<CsvSamples> from_header(std::string_view header,
                                                 std::optional<unsigned> channel, double rate_hz,
                                                 bool time_required, std::string* error);

    struct Row {
        std::int64_t time_ps = 0;
        std::uint8_t code = 0;
    };
    enum class Outcome : std::uint8_t { sample, other_input, bad };
    // One line after the header; `bad` with the reason when it does not read.
    Outcome read_row(std::string_view line, Row& row, std::string* error);

  private:
    CsvSamples() = default;

    std::optional<std::size_t> time_column_;
    std::size_t time_unit_ = 0;                // in the table of units
    std::optional<std::size_t> input_column_;  // the recorder's rows
    unsigned wanted_input_ = 0;
    std::size_t value_column_ = 0;
    bool value_is_code_ = false;
    double rate_hz_ = 1000.0;
    std::int64_t rows_ = 0;
};

// Whether `line` looks like a header: printable text that begins with a letter.
bool looks_like_csv_header(std::string_view line);

}  // namespace host
