// CSV: one row per conversion, "time_s,input,code,volts", written in whole rows so that a file cut
// short anywhere still ends with a full row.
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>

#include "host/common/input_scale.h"
#include "host/recordings/recording_formats.h"

namespace host {

namespace {

constexpr std::string_view kHeader = "time_s,input,code,volts\n";
// The longest row: 14 digits of whole seconds fit any machine time.
constexpr std::size_t kLongestRow = 48;
constexpr std::size_t kChunkBytes = 64 * 1024;

// Writes `value` in decimal, at least `min_digits` digits, ending before `end`; returns the start.
char* put_decimal(char* end, std::uint64_t value, int min_digits) {
    int digits = 0;
    do {
        *--end = static_cast<char>('0' + value % 10);
        value /= 10;
        ++digits;
    } while (value != 0 || digits < min_digits);
    return end;
}

class CsvRecording final : public Recording {
  public:
    CsvRecording(std::unique_ptr<OutputFile> file, machine::MachineTime start)
        : Recording(file->path(), start), file_(std::move(file)), fd_(file_->fd()) {
        std::memcpy(chunk_.data(), kHeader.data(), kHeader.size());
        held_ = kHeader.size();
    }
    ~CsvRecording() override = default;
    CsvRecording(const CsvRecording&) = delete;
    CsvRecording& operator=(const CsvRecording&) = delete;

    void add(const machine::Conversion& conversion, machine::MachineTime now) override {
        if (failed()) {
            return;
        }
        if (chunk_.size() - held_ < kLongestRow) {
            write_out();
        }
        held_ += format_row(conversion, chunk_.data() + held_);
        ++rows_held_;
        note_time(now);
    }

    void write_held(machine::MachineTime now, bool /*finishing*/) override {
        if (!failed()) {
            note_time(now);
            write_out();
        }
    }

  private:
    // "12.345678,3,128,2.50\n": the time rounded to the microsecond, the voltage truncated to
    // hundredths as boardtest shows it.
    static std::size_t format_row(const machine::Conversion& c, char* out) {
        std::array<char, kLongestRow> row{};
        char* const end = row.data() + row.size();
        char* p = end;
        const unsigned hundredths = static_cast<unsigned>(kBoardScale.hundredths(c.code));
        *--p = '\n';
        p = put_decimal(p, hundredths % 100, 2);
        *--p = '.';
        p = put_decimal(p, hundredths / 100, 1);
        *--p = ',';
        p = put_decimal(p, c.code, 1);
        *--p = ',';
        p = put_decimal(p, c.input, 1);
        *--p = ',';
        const auto us = static_cast<std::uint64_t>(
            (machine::picoseconds_since_power_on(c.sampled_at) + 500'000) / 1'000'000);
        p = put_decimal(p, us % 1'000'000, 6);
        *--p = '.';
        p = put_decimal(p, us / 1'000'000, 1);
        const auto size = static_cast<std::size_t>(end - p);
        std::memcpy(out, p, size);
        return size;
    }

    void write_out() {
        if (held_ == 0) {
            return;
        }
        const std::size_t written = write_fully(fd_, chunk_.data(), held_);
        if (written < held_) {
            const int reason = errno;
            // Only whole rows stay: a row cut by the full disk is taken off again.
            std::size_t whole = written;
            while (whole > 0 && chunk_[whole - 1] != '\n') {
                --whole;
            }
            status_.bytes += whole;
            if (::ftruncate(fd_, static_cast<off_t>(status_.bytes)) != 0) {
                status_.bytes += written - whole;
            }
            const auto rows = std::count(chunk_.data(), chunk_.data() + whole, '\n');
            status_.conversions += static_cast<std::uint64_t>(rows) - (header_held_ ? 1 : 0);
            fail(std::strerror(reason));
            held_ = 0;
            return;
        }
        status_.bytes += held_;
        status_.conversions += rows_held_;
        held_ = 0;
        rows_held_ = 0;
        header_held_ = false;
    }

    std::unique_ptr<OutputFile> file_;
    int fd_;
    std::array<char, kChunkBytes> chunk_{};
    std::size_t held_ = 0;
    std::uint64_t rows_held_ = 0;  // conversions in the chunk
    bool header_held_ = true;      // the header is in the chunk
};

}  // namespace

std::unique_ptr<Recording> make_csv_recording(std::unique_ptr<OutputFile> file,
                                              machine::MachineTime start) {
    return std::make_unique<CsvRecording>(std::move(file), start);
}

}  // namespace host
