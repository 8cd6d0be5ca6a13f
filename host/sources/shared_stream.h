// One reader per stream (pipe:PATH, -): a thread turns the stream's bytes into rows as they
// come, its form (raw bytes or CSV, host/sources/csv_layout.h) decided once by its first line,
// and the machine's thread plays the rows by one clock (host/sources/timed_ring.h) for every
// input that takes a column of them. A line longer than LineAssembler::kMaxLineBytes is passed
// over and said once; the stream's end is said once, with the code each input holds.
#pragma once

#include <array>
#include <atomic>
#include <bitset>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "host/sources/csv_layout.h"
#include "host/sources/line_assembler.h"
#include "host/sources/timed_ring.h"
#include "machine/machine_time.h"

namespace host {

inline constexpr std::uint8_t kStreamIdleCode = 128;  // before the first row

struct StreamRow {
    std::int64_t time_ps = 0;
    std::bitset<CsvLayout::kMaxColumns> present;
    std::array<float, CsvLayout::kMaxColumns> values{};
};

// An input that takes a column of a shared stream, as the stream's end names it.
class StreamInput {
  public:
    [[nodiscard]] virtual const std::string& text() const = 0;
    // Its code now (the machine's thread).
    virtual std::uint8_t code() = 0;

  protected:
    StreamInput() = default;
    ~StreamInput() = default;
    StreamInput(const StreamInput&) = default;
    StreamInput& operator=(const StreamInput&) = default;
};

// One stream, read once.
class SharedStream {
  public:
    // Reads `fd` from now on, closing it at the end when it `owns_fd`. `name` names the stream
    // in its lines on stderr; `rate_hz` paces raw bytes and CSV rows without a time column.
    SharedStream(int fd, bool owns_fd, std::string name, double rate_hz);
    ~SharedStream();
    SharedStream(const SharedStream&) = delete;
    SharedStream& operator=(const SharedStream&) = delete;

    [[nodiscard]] const std::string& name() const { return name_; }
    [[nodiscard]] double rate_hz() const { return rate_hz_; }
    // Rows a second, from the first two rows' times; nullopt before.
    [[nodiscard]] std::optional<double> row_rate() const {
        const double rate = row_rate_.load(std::memory_order_relaxed);
        return rate > 0 ? std::optional<double>(rate) : std::nullopt;
    }

    // --- the machine's thread ---
    void join(StreamInput* column) { columns_.push_back(column); }
    void leave(StreamInput* column) { std::erase(columns_, column); }
    void advance(machine::MachineTime t);
    // The layout once the stream's form is known: nullptr before, and for raw bytes.
    [[nodiscard]] const CsvLayout* layout() const {
        return form_.load(std::memory_order_acquire) == Form::csv ? &layout_ : nullptr;
    }
    [[nodiscard]] bool raw() const { return form_.load(std::memory_order_acquire) == Form::raw; }
    [[nodiscard]] std::optional<float> value(std::size_t column) const {
        return seen_.test(column) ? std::optional<float>(values_[column]) : std::nullopt;
    }

  private:
    // csv_preamble: CSV, its header not read yet; csv: the layout is the machine's to read too.
    enum class Form : std::uint8_t { undecided, raw, csv_preamble, csv };

    void run();
    bool take(std::string_view bytes, std::string& why);
    bool take_line(std::string_view line, std::string& why);
    void push(const StreamRow& row);
    void tell_end(const std::string& why);

    int fd_;
    bool owns_fd_;
    std::string name_;
    double rate_hz_;
    // The reader's.
    std::string first_bytes_;
    LineAssembler lines_;
    CsvLayout layout_;  // the machine reads it once form_ says csv
    std::uint64_t raw_count_ = 0;
    std::uint64_t rows_pushed_ = 0;
    std::int64_t first_row_ps_ = 0;
    std::atomic<double> row_rate_{0.0};
    std::atomic<Form> form_{Form::undecided};
    TimedRing<StreamRow> ring_;
    std::atomic<bool> stop_{false};
    std::thread thread_;
    // The machine's.
    std::vector<StreamInput*> columns_;
    std::bitset<CsvLayout::kMaxColumns> seen_;
    std::array<float, CsvLayout::kMaxColumns> values_{};
};

}  // namespace host
