// CSV: one row per conversion, "time_s,input,code,volts", the facts in FILE.json beside it.
//
// No row is ever cut, even by a kill in the middle of a write: rows are written a block of the
// file (4 KiB) at a time, each write within one block, and no row crosses a block's end. Where
// the next row would, the row before is made to end at the block's end by leading zeros in its
// time ("0000012.345678", the same number to a spreadsheet and to float()), written again in its
// block when it is already out.
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>

#include "host/recordings/recording_formats.h"

namespace host {

namespace {

constexpr std::string_view kHeader = "time_s,input,code,volts\n";
constexpr std::string_view kLayout =
    "one row per conversion: time_s = machine time since power-on in seconds at which the board "
    "took the input, input = 0..7, code = 0..255, volts = code x 500 / 255 hundredths, truncated";
// The longest row: 14 digits of whole seconds fit any machine time.
constexpr std::size_t kLongestRow = 48;
constexpr std::size_t kChunkBytes = 64 * 1024;
constexpr std::uint64_t kBlockBytes = 4096;
// Room for the rows of one millisecond, more than the board converts in one.
constexpr std::size_t kHeadroomBytes = 8192;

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

// "12.345678,3,128,2.50\n": the time rounded to the microsecond, the voltage truncated to
// hundredths as boardtest shows it (code * 500 / 255).
std::size_t format_row(const machine::Conversion& c, char* out) {
    std::array<char, kLongestRow> row{};
    char* const end = row.data() + row.size();
    char* p = end;
    const unsigned hundredths = static_cast<unsigned>(c.code) * 500U / 255U;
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

class CsvRecording final : public Recording {
  public:
    CsvRecording(std::unique_ptr<OutputFile> file, machine::Machine& machine,
                 const RecordingFacts& facts, bool replace)
        : Recording(file->path(), facts.start),
          file_(std::move(file)),
          fd_(file_->fd()),
          machine_(machine),
          facts_(facts),
          replace_(replace) {
        std::memcpy(chunk_.data(), kHeader.data(), kHeader.size());
        held_ = kHeader.size();
        rows_.push_back({held_, facts.start, false});
    }

    void add(const machine::Conversion& conversion, machine::MachineTime now) override {
        if (failed()) {
            return;
        }
        if (chunk_.size() - held_ < kHeadroomBytes) {
            // Only what the next write_held() would write too, so that the figures agree.
            write_out(millisecond_of(now), false);
            if (failed()) {
                return;
            }
        }
        char row[kLongestRow];
        const std::size_t size = format_row(conversion, row);
        const std::uint64_t at = chunk_offset_ + held_;
        const std::uint64_t block_end = (at / kBlockBytes + 1) * kBlockBytes;
        if (at + size > block_end) {
            pad_row_before(block_end - at);
        }
        std::memcpy(chunk_.data() + held_, row, size);
        held_ += size;
        rows_.push_back({held_, now, true});
        std::memcpy(last_row_.data(), row, size);
        last_row_size_ = size;
        last_row_offset_ = chunk_offset_ + held_ - size;
    }

    void write_held(machine::MachineTime cut, bool finishing) override {
        if (failed()) {
            return;
        }
        write_out(cut, finishing);
        if (!failed()) {
            tell_written();
            note_time(cut);
        }
    }

  private:
    struct HeldRow {
        std::size_t end = 0;  // in the chunk
        machine::MachineTime reported{};
        bool conversion = true;  // not the header nor a row written again
    };

    // The last row, `zeros` longer, ending where the next would have crossed a block's end.
    void pad_row_before(std::uint64_t zeros) {
        if (rows_.empty() || rows_.back().end != held_ || !rows_.back().conversion) {
            // The row is out already: it goes again, padded, into its own place.
            std::memmove(chunk_.data() + last_row_size_ + zeros, chunk_.data(), held_);
            for (HeldRow& row : rows_) {
                row.end += last_row_size_ + zeros;
            }
            std::memset(chunk_.data(), '0', zeros);
            std::memcpy(chunk_.data() + zeros, last_row_.data(), last_row_size_);
            rows_.insert(rows_.begin(), {last_row_size_ + zeros, rows_before_, false});
            held_ += last_row_size_ + zeros;
            chunk_offset_ = last_row_offset_;
        } else {
            char* const start = chunk_.data() + held_ - last_row_size_;
            std::memmove(start + zeros, start, last_row_size_);
            std::memset(start, '0', zeros);
            held_ += zeros;
            rows_.back().end = held_;
        }
        std::memmove(last_row_.data() + zeros, last_row_.data(), last_row_size_);
        std::memset(last_row_.data(), '0', zeros);
        last_row_size_ += zeros;
    }

    // Writes the rows reported before `cut` (all when finishing), each write within a block.
    void write_out(machine::MachineTime cut, bool finishing) {
        if (!companion_written_ && !write_companion()) {
            return;
        }
        std::size_t rows = 0;
        while (rows < rows_.size() &&
               (finishing || !rows_[rows].conversion || rows_[rows].reported < cut)) {
            ++rows;
        }
        const std::size_t bytes = rows == 0 ? 0 : rows_[rows - 1].end;
        std::size_t done = 0;
        int reason = 0;
        while (done < bytes) {
            const std::uint64_t at = chunk_offset_ + done;
            const std::size_t piece = static_cast<std::size_t>(
                std::min<std::uint64_t>(bytes - done, (at / kBlockBytes + 1) * kBlockBytes - at));
            const ssize_t n = ::pwrite(fd_, chunk_.data() + done, piece, static_cast<off_t>(at));
            if (n < 0 && errno == EINTR) {
                continue;
            }
            if (n <= 0) {
                reason = n == 0 ? ENOSPC : errno;
                break;
            }
            done += static_cast<std::size_t>(n);
        }
        // What went out whole: rows up to the last line end written.
        std::size_t whole_rows = 0;
        while (whole_rows < rows && rows_[whole_rows].end <= done) {
            const HeldRow& row = rows_[whole_rows];
            if (row.conversion) {
                ++written_conversions_;
                rows_before_ = row.reported;
            }
            ++whole_rows;
        }
        const std::size_t whole = whole_rows == 0 ? 0 : rows_[whole_rows - 1].end;
        if (whole_rows > 0) {
            written_bytes_ = chunk_offset_ + whole;
        }
        if (reason != 0) {
            // A row cut by the full disk is taken off again.
            if (::ftruncate(fd_, static_cast<off_t>(written_bytes_)) != 0) {
                written_bytes_ = chunk_offset_ + done;
            }
            tell_written();
            note_time(rows_before_);
            fail(std::strerror(reason));
            return;
        }
        std::memmove(chunk_.data(), chunk_.data() + bytes, held_ - bytes);
        held_ -= bytes;
        chunk_offset_ += bytes;
        rows_.erase(rows_.begin(), rows_.begin() + static_cast<std::ptrdiff_t>(rows));
        for (HeldRow& row : rows_) {
            row.end -= bytes;
        }
    }

    void tell_written() {
        status_.conversions = written_conversions_;
        status_.bytes = written_bytes_;
    }

    bool write_companion() {
        companion_written_ = true;
        std::string error;
        const std::string path = status_.path + ".json";
        std::unique_ptr<OutputFile> companion = create_recording_file(path, replace_, &error);
        const std::string text = facts_json(facts_, machine_, std::string(kLayout));
        if (!companion || write_fully(companion->fd(), text.data(), text.size()) < text.size()) {
            fail(companion ? std::strerror(errno) : error);
            return false;
        }
        return true;
    }

    std::unique_ptr<OutputFile> file_;
    int fd_;
    machine::Machine& machine_;
    RecordingFacts facts_;
    bool replace_;
    bool companion_written_ = false;
    std::array<char, kChunkBytes> chunk_{};
    std::size_t held_ = 0;
    std::uint64_t chunk_offset_ = 0;  // where the chunk's first byte goes in the file
    std::vector<HeldRow> rows_;
    std::array<char, 2 * kLongestRow> last_row_{};
    std::size_t last_row_size_ = 0;
    std::uint64_t last_row_offset_ = 0;
    machine::MachineTime rows_before_{};  // the report of the last row written
    std::uint64_t written_conversions_ = 0;
    std::uint64_t written_bytes_ = 0;
};

}  // namespace

std::unique_ptr<Recording> make_csv_recording(std::unique_ptr<OutputFile> file,
                                              machine::Machine& machine,
                                              const RecordingFacts& facts, bool replace) {
    return std::make_unique<CsvRecording>(std::move(file), machine, facts, replace);
}

}  // namespace host
