// CSV as other tools write it, from a file or a stream: the lines before the data read one at a
// time until the header, then one row a line.
//   - comment lines (`;` or `#` first, up to 64) before the header; sigrok-cli's own (";
//   Samplerate:
//     200 kHz", "; Channels (2/13): A0, A1") give the rate and the columns' names, and the
//     "A0: -10.0000 V DC" lines it writes before its header and among its rows (libsigrok 0.5.2
//     writes each sample so, and leaves some out of its rows) are passed over
//   - the delimiter is the header's `;`, tab or `,` (the one it holds most of); with `;` or a tab
//     a decimal comma reads as a point ("1,25")
//   - a unit in brackets or parentheses after a name ("CH1 [V]", "Time (ms)"); a label that is a
//     unit alone ("V DC", as sigrok-cli labels its columns) takes its name from the comments
//   - the time column: the first named time..., seconds, milliseconds, microseconds or
//     nanoseconds, its unit from the name's suffix (time_ms) or its brackets; seconds otherwise.
//     Without one the rows follow each other at the rate: given, or the comments', or 1000 Hz
//   - the recorder's own rows (time_s,input,code,volts: one per conversion) are picked by input
//   - value columns: in volts (a unit mV, uV or kV scaled to volts), or codes 0..255 for a column
//     named code or ..._code; any other unit's values are taken as they are
#pragma once

#include <array>
#include <bitset>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace host {

struct CsvColumn {
    std::string name;     // without its unit
    std::string unit;     // as written in brackets, or sigrok-cli's label
    double factor = 1.0;  // the values in volts (or as they are)
    bool code = false;    // codes 0..255
};

// Which value column an input takes: #N, or #NAME.
struct ColumnChoice {
    std::optional<unsigned> number;
    std::string name;
};

class CsvLayout {
  public:
    static constexpr std::size_t kMaxColumns = 16;
    static constexpr std::size_t kMaxLinesBeforeHeader = 64;

    struct Row {
        std::int64_t time_ps = 0;
        std::bitset<kMaxColumns> present;  // the recorder's rows: one input's; else every column's
        std::array<double, kMaxColumns> values{};
    };
    enum class Step : std::uint8_t { more, header, bad };
    enum class Outcome : std::uint8_t { row, blank, bad };

    // `rate_hz`: the rows' rate when there is no time column and the comments give none.
    explicit CsvLayout(std::optional<double> rate_hz) : given_rate_hz_(rate_hz) {}

    // A line before the data; `header` once the header is read, `bad` with the reason.
    Step read_preamble_line(std::string_view line, std::string* error);
    [[nodiscard]] bool has_header() const { return has_header_; }

    // The column an input takes: its index in a Row's values, or nullopt with the reason.
    [[nodiscard]] std::optional<std::size_t> find_column(const ColumnChoice& choice,
                                                         std::string* error) const;
    // The column's values as codes 0..255 unless told otherwise.
    [[nodiscard]] bool column_is_code(std::size_t column) const;
    [[nodiscard]] bool has_time_column() const { return time_column_.has_value(); }
    [[nodiscard]] bool rows_by_input() const { return input_column_.has_value(); }
    // Rows a second by the comments or the caller when there is no time column.
    [[nodiscard]] std::optional<double> rate_hz() const;
    [[nodiscard]] const std::string& header() const { return header_; }

    // One line after the header.
    Outcome read_row(std::string_view line, Row& row, std::string* error);

  private:
    bool read_header(std::string_view line, std::string* error);
    void read_comment(std::string_view comment);
    [[nodiscard]] std::optional<double> number(std::string_view field) const;

    std::optional<double> given_rate_hz_;
    std::optional<double> comment_rate_hz_;
    std::vector<std::string> comment_names_;
    std::size_t lines_before_header_ = 0;
    bool has_header_ = false;
    std::string header_;
    char delimiter_ = ',';
    bool decimal_comma_ = false;
    std::optional<std::size_t> time_column_;
    double time_unit_ps_ = 1e12;
    std::string_view time_unit_ = "s";         // in the duration grammar
    std::optional<std::size_t> input_column_;  // the recorder's rows
    std::optional<std::size_t> code_column_;   // with them
    std::vector<std::size_t> value_fields_;    // the fields of the value columns
    std::vector<CsvColumn> columns_;
    std::int64_t rows_ = 0;
};

// Whether `line` can begin CSV text: a header, a comment, or sigrok-cli's lines before its
// header. A stream whose first line is none of these is raw bytes.
bool looks_like_csv_start(std::string_view line);
// sigrok-cli's "A0: -10.0000 V DC".
bool sigrok_sample_line(std::string_view line);

}  // namespace host
