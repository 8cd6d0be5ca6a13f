// The rows of a CSV recording on their way into the file, whatever the layout.
//
// No row is ever cut, even by a kill in the middle of a write: rows are written a block of the
// file (4 KiB) at a time, each write within one block, and no row crosses a block's end. Where
// the next row would, the row before is made to end at the block's end by leading zeros in its
// first field, the time ("0000012.345678", the same number to a spreadsheet and to float()),
// written again in its block when it is already out. A write error keeps the whole rows only.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "host/outputs/output_file.h"
#include "machine/machine_time.h"

namespace host {

class CsvRowFile {
  public:
    static constexpr std::size_t kLongestRow = 1024;

    // Starts with `header` (a line); `companion` (FILE.json) is written with the first rows.
    CsvRowFile(std::unique_ptr<OutputFile> file, std::string header);

    // Room for another row before write_out() must make some.
    [[nodiscard]] bool has_room() const;
    // A row (ending in '\n', at most kLongestRow bytes) standing for `conversions` conversions,
    // to be written once a write_out() comes at or after `due`.
    void add(const char* row, std::size_t size, machine::MachineTime due,
             std::uint64_t conversions);
    // Writes the rows due before `cut` (every row when `all`). False with `error()` on a write
    // error; the file then ends with its last whole row.
    bool write_out(machine::MachineTime cut, bool all);
    // Goes on in `file`: the rows not yet written go there, after the header.
    void continue_in(std::unique_ptr<OutputFile> file);

    [[nodiscard]] const std::string& path() const { return file_->path(); }
    [[nodiscard]] std::uint64_t written_bytes() const { return written_bytes_; }
    [[nodiscard]] std::uint64_t written_conversions() const { return written_conversions_; }
    [[nodiscard]] machine::MachineTime last_written_due() const { return last_written_due_; }
    [[nodiscard]] std::uint64_t size_so_far() const { return chunk_offset_ + held_; }
    [[nodiscard]] const std::string& error() const { return error_; }

  private:
    struct HeldRow {
        std::size_t end = 0;  // in the chunk
        machine::MachineTime due{};
        std::uint64_t conversions = 0;
        bool again = false;  // a row written before, padded
    };

    void start_file();
    void pad_last_row(std::uint64_t zeros);

    std::unique_ptr<OutputFile> file_;
    std::string header_;
    std::vector<char> chunk_;
    std::size_t held_ = 0;
    std::uint64_t chunk_offset_ = 0;  // where the chunk's first byte goes in the file
    std::vector<HeldRow> rows_;
    std::array<char, 2 * kLongestRow> last_row_{};
    std::size_t last_row_size_ = 0;  // 0: the last row is the header, never padded
    std::uint64_t last_row_offset_ = 0;
    std::uint64_t written_bytes_ = 0;
    std::uint64_t written_conversions_ = 0;
    machine::MachineTime last_written_due_{};
    std::string error_;
};

}  // namespace host
