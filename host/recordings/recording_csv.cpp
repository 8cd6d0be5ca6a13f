// CSV, one row per conversion ("time_s,input,code,volts") or, with --every, one row per interval
// with each input's minimum, mean, maximum and count; the facts in FILE.json beside it.
#include <algorithm>
#include <array>
#include <cstdio>
#include <cstring>
#include <limits>

#include "host/common/input_scale.h"
#include "host/recordings/csv_row_file.h"
#include "host/recordings/recording_formats.h"

namespace host {

namespace {

// The columns stand in the order in which format_row puts its fields; change the two together, and
// the layout text below with them.
constexpr std::string_view kConversionHeader = "time_s,input,code,volts\n";
constexpr std::string_view kConversionLayout =
    "one row per conversion: time_s = machine time since power-on in seconds at which the board "
    "took the input, input = 0..7, code = 0..255, volts = code x 500 / 255 hundredths, truncated";
constexpr std::string_view kIntervalLayout =
    "one row per interval of machine time: time_s = its start (machine time since power-on, s), "
    "then for each input the minimum, mean and maximum volts (code x 5 / 255) of the "
    "conversions reported in it and their count; the last row's interval ends with the run";

// Writes `value` in decimal, at least `min_digits` digits, ending before `end`; returns the start.
char* put_decimal(char* end, std::uint64_t value, int min_digits) {
    int digits = 0;
    // The body runs at least once, so zero still gives a digit. With a minimum of 2, the value 5
    // gives "05".
    do {
        *--end = static_cast<char>('0' + value % 10);
        value /= 10;
        ++digits;
    } while (value != 0 || digits < min_digits);
    return end;
}

// "12.345678,3,128,2.50\n": the time rounded to the microsecond, the voltage truncated to
// hundredths as boardtest shows it.
std::size_t format_row(const machine::Conversion& c, char* out) {
    // The row is built from its last character to its first, because the lengths of the numbers
    // are not known beforehand; only the finished part is copied to `out`.
    std::array<char, 48> row{};
    char* const end = row.data() + row.size();
    char* p = end;
    const auto hundredths = static_cast<unsigned>(kBoardScale.hundredths(c.code));
    *--p = '\n';
    // Two digits at least: 205 hundredths must read 2.05 and not 2.5.
    p = put_decimal(p, hundredths % 100, 2);
    *--p = '.';
    p = put_decimal(p, hundredths / 100, 1);
    *--p = ',';
    p = put_decimal(p, c.code, 1);
    *--p = ',';
    p = put_decimal(p, c.input, 1);
    *--p = ',';
    // Adding half a microsecond in picoseconds makes the whole-number division round:
    // 12345678499999 ps gives 12345678 us, "12.345678", and one picosecond more gives 12.345679.
    // Staying in integers keeps the last digit exact in long runs.
    const auto us = static_cast<std::uint64_t>(
        (machine::picoseconds_since_power_on(c.sampled_at) + 500'000) / 1'000'000);
    p = put_decimal(p, us % 1'000'000, 6);
    *--p = '.';
    p = put_decimal(p, us / 1'000'000, 1);
    const auto size = static_cast<std::size_t>(end - p);
    std::memcpy(out, p, size);
    return size;
}

// Four columns for each input, in the order add_interval_row writes them: minimum, mean, maximum,
// count.
std::string interval_header(const RecordingFacts& facts) {
    std::string header = "time_s";
    for (const InputFacts& input : facts.inputs) {
        const std::string unit = " (" + input.unit + ")";
        header += "," + input.name + " min" + unit + "," + input.name + " mean" + unit + "," +
                  input.name + " max" + unit + "," + input.name + " count";
    }
    return header + "\n";
}

// Without `every_` a conversion becomes a row at once. With it, conversions only add to `sums_`,
// and a row is made when time passes the interval's end. Both kinds wait in `rows_` until
// write_out sends those that are due.
class CsvRecording final : public Recording {
  public:
    // The base class is initialised first, so it reads the file's path before `rows_` takes the
    // file over.
    CsvRecording(std::unique_ptr<OutputFile> file, machine::Machine& machine,
                 const RecordingFacts& facts, bool replace,
                 const std::optional<machine::Duration>& every)
        : Recording(file->path(), facts.start),
          machine_(machine),
          facts_(facts),
          replace_(replace),
          every_(every),
          rows_(std::move(file), every ? interval_header(facts) : std::string(kConversionHeader)),
          interval_start_(millisecond_of(facts.start)) {
        clear_interval();
    }

    void add(const machine::Conversion& conversion, machine::MachineTime now) override {
        if (failed()) {
            return;
        }
        // Room is made before anything is added, since CsvRowFile::add relies on it.
        if (!rows_.has_room() && !write_out(millisecond_of(now), false)) {
            return;
        }
        if (every_) {
            // Earlier intervals are closed first. A conversion exactly on a boundary counts in the
            // new one: with intervals of 100 ms from 0, one at 100 ms closes the first row and
            // goes into the second.
            end_intervals_before(now);
            // The mask keeps the index inside `sums_`, which holds as long as kInputs is a power
            // of two.
            Sums& sums = sums_[conversion.input & (RecordingFacts::kInputs - 1)];
            sums.min = std::min(sums.min, conversion.code);
            sums.max = std::max(sums.max, conversion.code);
            sums.total += conversion.code;
            ++sums.count;
            return;
        }
        char row[CsvRowFile::kLongestRow];
        // The row shows the time the input was sampled, but falls due at `now`, when it was
        // reported; cuts between segments go by the latter.
        rows_.add(row, format_row(conversion, row), now, 1);
    }

    void write_held(machine::MachineTime cut, bool finishing) override {
        if (failed()) {
            return;
        }
        if (every_) {
            end_intervals_before(cut + machine::picoseconds(1));
            // The run may end inside an interval, which then gets a shorter last row: with 1 s
            // intervals from 0 and an end at 2.4 s, the row at 2 covers 0.4 s. An end exactly on a
            // boundary adds no empty row.
            if (finishing && cut > interval_start_) {
                add_interval_row(cut);
            }
        }
        // On failure write_out has already set the status from what reached the file.
        if (write_out(cut, finishing)) {
            status_.conversions = rows_.written_conversions();
            status_.bytes = rows_.written_bytes();
            note_time(cut);
        }
    }

  protected:
    // The new file gets its own companion with its next write. The interval sums are left alone,
    // so an interval that spans the cut appears whole in the new file.
    bool continue_in(std::unique_ptr<OutputFile> file, machine::MachineTime /*cut*/) override {
        rows_.continue_in(std::move(file));
        companion_written_ = false;
        return true;
    }

    std::uint64_t size_so_far() const override { return rows_.size_so_far(); }

  private:
    struct Sums {
        std::uint8_t min = 0;
        std::uint8_t max = 0;
        std::uint64_t total = 0;
        std::uint64_t count = 0;
    };

    void clear_interval() {
        for (Sums& sums : sums_) {
            // The minimum starts at the top and the maximum at the bottom, so the first conversion
            // sets both. A default Sums has a minimum of 0, which no code could lower, hence the
            // call in the constructor.
            sums = Sums{std::numeric_limits<std::uint8_t>::max(), 0, 0, 0};
        }
    }

    // The intervals that end by `now`, each a row.
    void end_intervals_before(machine::MachineTime now) {
        // A gap without conversions still gives a row for each interval, so the times stay evenly
        // spaced. `every_` must be above zero for the loop to end.
        while (now >= interval_start_ + *every_) {
            add_interval_row(interval_start_ + *every_);
        }
    }

    void add_interval_row(machine::MachineTime end) {
        std::string row = machine_seconds(interval_start_);
        std::uint64_t conversions = 0;
        for (const Sums& sums : sums_) {
            conversions += sums.count;
            if (sums.count == 0) {
                // Minimum, mean and maximum stay empty, since zeros would read as measured volts.
                row += ",,,,0";
                continue;
            }
            const double mean_code =
                static_cast<double>(sums.total) / static_cast<double>(sums.count);
            // The mean is taken over the codes and scaled afterwards, without the truncation to
            // hundredths: codes 100 and 101 give 100.5, which is 1.971 V on a scale of 0 to 5 V.
            const double mean =
                kBoardScale.low_volts +
                (kBoardScale.high_volts - kBoardScale.low_volts) * mean_code / kCodeMax;
            char fields[96];
            std::snprintf(fields, sizeof fields, ",%.3f,%.3f,%.3f,%llu",
                          kBoardScale.volts(sums.min), mean, kBoardScale.volts(sums.max),
                          static_cast<unsigned long long>(sums.count));
            row += fields;
        }
        row += '\n';
        // Only rows due before a cut are written, so the row falls due one picosecond before its
        // interval's end. A cut exactly at that end then takes it along, into the old segment when
        // splitting.
        rows_.add(row.data(), row.size(), end - machine::picoseconds(1), conversions);
        interval_start_ = end;
        clear_interval();
    }

    bool write_out(machine::MachineTime cut, bool all) {
        if (!companion_written_) {
            // Set before the attempt: a failure stops the recording, so there is no second try.
            companion_written_ = true;
            std::string error;
            if (!write_csv_companion(rows_.path(), replace_, facts_, machine_,
                                     std::string(every_ ? kIntervalLayout : kConversionLayout),
                                     &error)) {
                fail(error);
                return false;
            }
        }
        if (!rows_.write_out(cut, all)) {
            status_.conversions = rows_.written_conversions();
            status_.bytes = rows_.written_bytes();
            // The recorded time ends with the last row that is whole in the file. When none was
            // written, that time may lie before the start, and the max keeps the duration from
            // going negative.
            note_time(std::max(start_, rows_.last_written_due()));
            fail(rows_.error());
            return false;
        }
        return true;
    }

    machine::Machine& machine_;
    RecordingFacts facts_;
    bool replace_;
    std::optional<machine::Duration> every_;
    CsvRowFile rows_;
    bool companion_written_ = false;
    machine::MachineTime interval_start_{};
    std::array<Sums, RecordingFacts::kInputs> sums_{};
};

}  // namespace

// Gives the same digits as format_row: code 128 is 250 hundredths after truncation, so "2.50".
std::string code_volts_text(std::uint8_t code) {
    const auto hundredths = static_cast<unsigned>(kBoardScale.hundredths(code));
    char text[24];
    std::snprintf(text, sizeof text, "%u.%02u", hundredths / 100, hundredths % 100);
    return text;
}

bool write_csv_companion(const std::string& csv_path, bool replace, const RecordingFacts& facts,
                         machine::Machine& machine, const std::string& layout, std::string* error) {
    std::unique_ptr<OutputFile> companion = create_growing_file(csv_path + ".json", replace, error);
    if (!companion) {
        return false;
    }
    const std::string text = facts_json(facts, machine, layout);
    if (write_fully(companion->fd(), text.data(), text.size()) < text.size()) {
        *error = std::strerror(errno);
        return false;
    }
    return true;
}

std::unique_ptr<Recording> make_csv_recording(std::unique_ptr<OutputFile> file,
                                              machine::Machine& machine,
                                              const RecordingFacts& facts, bool replace,
                                              const RecordingOptions& options) {
    // The wide layout is chosen first, and `options.every` has no effect with it.
    if (options.wide) {
        return make_wide_csv_recording(std::move(file), machine, facts, replace);
    }
    return std::make_unique<CsvRecording>(std::move(file), machine, facts, replace, options.every);
}

}  // namespace host
