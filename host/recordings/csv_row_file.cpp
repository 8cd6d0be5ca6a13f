/*
 * Holds CSV rows in memory and writes them at explicit file offsets, in pieces that stop at
 * 4096-byte block ends. add pads the row before with zeros when a new row would cross such an end,
 * so that the new one starts on the block. chunk_offset_ is the file position of the chunk's first
 * byte, and the ends in rows_ count from there, so both change whenever the chunk does. The first
 * write error is kept and ends all later writing.
 */
#include "host/recordings/csv_row_file.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace host {

namespace {

constexpr std::size_t kChunkBytes = 64 * 1024;
constexpr std::uint64_t kBlockBytes = 4096;
// Room kept for the rows of one millisecond, which must wait for the next write.
constexpr std::size_t kHeadroomBytes = 8 * 1024;

}  // namespace

// The space beyond kChunkBytes leaves room for a row and its padding.
CsvRowFile::CsvRowFile(std::unique_ptr<OutputFile> file, std::string header)
    : file_(std::move(file)), header_(std::move(header)), chunk_(kChunkBytes + 2 * kLongestRow) {
    start_file();
}

// Used for the first file and for each later one. Held rows move up by the header's length, and so
// do their ends.
void CsvRowFile::start_file() {
    // The header before whatever rows are held.
    std::memmove(chunk_.data() + header_.size(), chunk_.data(), held_);
    std::memcpy(chunk_.data(), header_.data(), header_.size());
    held_ += header_.size();
    for (HeldRow& row : rows_) {
        row.end += header_.size();
    }
    // Marked `again`, the header goes out whatever the cut is and adds no conversions.
    rows_.insert(rows_.begin(), HeldRow{header_.size(), {}, 0, true});
    chunk_offset_ = 0;
    // Stops the next add from padding a row that lies in the file before.
    last_row_size_ = 0;
    written_bytes_ = 0;
}

// add does no bounds check, so room has to be made before it is called.
bool CsvRowFile::has_room() const {
    return held_ + kHeadroomBytes + 2 * kLongestRow <= kChunkBytes;
}

void CsvRowFile::add(const char* row, std::size_t size, machine::MachineTime due,
                     std::uint64_t conversions) {
    const std::uint64_t at = chunk_offset_ + held_;
    const std::uint64_t block_end = (at / kBlockBytes + 1) * kBlockBytes;
    // With `at` 4080, a 30-byte row would end at 4110: the last row gets 16 zeros and the new one
    // starts at 4096. A 16-byte row just fits and pads nothing.
    if (at + size > block_end && last_row_size_ > 0) {
        pad_last_row(block_end - at);
    }
    std::memcpy(chunk_.data() + held_, row, size);
    held_ += size;
    rows_.push_back({held_, due, conversions, false});
    // Kept apart from the chunk, because the row may have been written out by the time it needs
    // padding.
    std::memcpy(last_row_.data(), row, size);
    last_row_size_ = size;
    last_row_offset_ = chunk_offset_ + held_ - size;
}

// The last row, `zeros` longer, ending where the next would have crossed a block's end.
void CsvRowFile::pad_last_row(std::uint64_t zeros) {
    const auto pad = static_cast<std::size_t>(zeros);
    if (rows_.empty() || rows_.back().end != held_ || rows_.back().again) {
        // The row is out already (the chunk is empty): it goes again, padded, into its place.
        std::memset(chunk_.data(), '0', pad);
        std::memcpy(chunk_.data() + pad, last_row_.data(), last_row_size_);
        held_ = pad + last_row_size_;
        rows_.assign(1, HeldRow{held_, {}, 0, true});
        // Steps back to where the row began, so the next write covers the old copy. `again` keeps
        // its conversions from being counted twice.
        chunk_offset_ = last_row_offset_;
    } else {
        char* const start = chunk_.data() + held_ - last_row_size_;
        std::memmove(start + pad, start, last_row_size_);
        std::memset(start, '0', pad);
        held_ += pad;
        rows_.back().end = held_;
    }
    std::memmove(last_row_.data() + pad, last_row_.data(), last_row_size_);
    std::memset(last_row_.data(), '0', pad);
    last_row_size_ += pad;
}

// Takes rows from the front up to the first whose `due` is not before `cut`; one due exactly at
// `cut` waits. `all` takes everything.
bool CsvRowFile::write_out(machine::MachineTime cut, bool all) {
    if (!error_.empty()) {
        return false;
    }
    std::size_t rows = 0;
    while (rows < rows_.size() && (all || rows_[rows].again || rows_[rows].due < cut)) {
        ++rows;
    }
    const std::size_t bytes = rows == 0 ? 0 : rows_[rows - 1].end;
    std::size_t done = 0;
    int reason = 0;
    while (done < bytes) {
        const std::uint64_t at = chunk_offset_ + done;
        // From offset 4000, 5000 bytes go out as 96, 4096 and 808.
        const auto piece = static_cast<std::size_t>(
            std::min<std::uint64_t>(bytes - done, (at / kBlockBytes + 1) * kBlockBytes - at));
        const ssize_t n =
            ::pwrite(file_->fd(), chunk_.data() + done, piece, static_cast<off_t>(at));
        if (n < 0 && errno == EINTR) {
            continue;
        }
        // A write that takes nothing is treated as a full disk, since repeating it could loop
        // forever.
        if (n <= 0) {
            reason = n == 0 ? ENOSPC : errno;
            break;
        }
        done += static_cast<std::size_t>(n);
    }
    // What went out whole: the rows up to the last line end written.
    std::size_t whole_rows = 0;
    // Runs after a failure too, so the counts cover the rows that did get out whole.
    for (; whole_rows < rows && rows_[whole_rows].end <= done; ++whole_rows) {
        const HeldRow& row = rows_[whole_rows];
        if (!row.again) {
            written_conversions_ += row.conversions;
            last_written_due_ = row.due;
        }
        written_bytes_ = chunk_offset_ + row.end;
    }
    if (reason != 0) {
        // A row cut by the full disk is taken off again.
        if (::ftruncate(file_->fd(), static_cast<off_t>(written_bytes_)) != 0) {
            // The cut row could not be removed, so the size includes its part.
            written_bytes_ = chunk_offset_ + done;
        }
        error_ = std::strerror(reason);
        return false;
    }
    // The rows not yet due move to the front, and offset and ends shift by the same amount to keep
    // their file positions.
    std::memmove(chunk_.data(), chunk_.data() + bytes, held_ - bytes);
    held_ -= bytes;
    chunk_offset_ += bytes;
    rows_.erase(rows_.begin(), rows_.begin() + static_cast<std::ptrdiff_t>(rows));
    for (HeldRow& row : rows_) {
        row.end -= bytes;
    }
    return true;
}

// Rows still held go to the new file behind a fresh header. written_bytes_ starts again from 0,
// while written_conversions_ runs on.
void CsvRowFile::continue_in(std::unique_ptr<OutputFile> file) {
    file_ = std::move(file);
    start_file();
}

}  // namespace host
