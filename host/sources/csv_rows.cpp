/*
 * Turns a CSV recording into parsed rows in two layers. A cursor reads the file by offset in
 * blocks, cuts them into lines and gives these to the layout, so its open has to succeed before
 * next is called. The read-ahead then owns the cursor: its worker alone advances it and queues
 * blocks of rows, while the taking thread swaps in a whole block at a time and returns the used
 * vector for refilling.
 */
#include "host/sources/csv_rows.h"

namespace host {

namespace {

constexpr std::size_t kBlockBytes = 64 * 1024;
// 1024 rows a block, four blocks ahead: about 600 KB of parsed rows however long the file.
constexpr std::size_t kRowsABlock = 1024;
constexpr std::size_t kBlocksAhead = 4;

}  // namespace

// Lines cut from the header's block but not yet used stay in the cursor, so next goes on right
// after the header.
bool CsvCursor::open(std::string* error) {
    std::string line;
    while (next_line(line)) {
        std::string reason;
        switch (layout_.read_preamble_line(line, &reason)) {
            case CsvLayout::Step::more:
                continue;
            case CsvLayout::Step::header:
                return true;
            case CsvLayout::Step::bad:
                *error = where() + reason;
                return false;
        }
    }
    *error = "recording \"" + file_->path() + "\" is no CSV with a header: " +
             (line_number_ == 0 ? std::string("it is empty") : "it has no header");
    return false;
}

CsvCursor::Next CsvCursor::next(CsvLayout::Row& row, std::string* error) {
    std::string line;
    while (next_line(line)) {
        switch (layout_.read_row(line, row, error)) {
            case CsvLayout::Outcome::row:
                return Next::row;
            case CsvLayout::Outcome::blank:
                continue;
            case CsvLayout::Outcome::bad:
                *error = where() + *error;
                return Next::bad;
        }
    }
    // next_line returns false for three reasons, told apart here: an overlong line sets cut_, the
    // file's end sets ended_, a failed read sets neither.
    if (cut_) {
        *error = where() + "a line is longer than " + std::to_string(LineAssembler::kMaxLineBytes) +
                 " bytes";
        return Next::bad;
    }
    if (!ended_) {
        *error = where() + "the file cannot be read";
        return Next::bad;
    }
    return Next::end;
}

std::string CsvCursor::where() const {
    return "recording \"" + file_->path() + "\", line " + std::to_string(line_number_) + ": ";
}

bool CsvCursor::next_line(std::string& line) {
    // A block may complete no line, as when one line spans several, hence a loop.
    while (next_ == lines_.size()) {
        lines_.clear();
        next_ = 0;
        if (ended_ || cut_) {
            return false;
        }
        char block[kBlockBytes];
        const long got = file_->read_at(at_, block, sizeof block);
        if (got < 0) {
            return false;
        }
        if (got == 0) {
            ended_ = true;
            // A last line without a line break is still in the assembler and would otherwise be
            // lost.
            if (!assembler_.unfinished().empty()) {
                lines_.emplace_back(assembler_.unfinished());
            }
            continue;
        }
        at_ += static_cast<std::uint64_t>(got);
        assembler_.take(std::string_view(block, static_cast<std::size_t>(got)),
                        [this](std::string_view l) { lines_.emplace_back(l); });
        // Lines already cut from this block are handed out first; cut_ ends the reading at the
        // next refill.
        cut_ = assembler_.take_cut_notice();
    }
    line = std::move(lines_[next_++]);
    ++line_number_;
    return true;
}

CsvReadAhead::CsvReadAhead(std::unique_ptr<CsvCursor> cursor) : cursor_(std::move(cursor)) {
    worker_ = std::thread([this] { fill(); });
}

CsvReadAhead::~CsvReadAhead() {
    {
        // Set under the mutex, or the worker could miss the change between its test and its sleep,
        // and join would hang.
        const std::lock_guard<std::mutex> lock(mutex_);
        stop_ = true;
    }
    changed_.notify_all();
    worker_.join();
}

CsvReadAhead::Take CsvReadAhead::take(CsvLayout::Row& row, bool wait, std::string* error) {
    // The lock is needed only when the current block runs out. A block can be empty: exactly 1024
    // rows make a full block without `last`, then one with no rows that carries it. That one stays
    // current, so later calls repeat its answer.
    while (taken_ == current_.rows.size()) {
        if (current_.last) {
            *error = current_.error;
            return *current_.last == CsvCursor::Next::end ? Take::end : Take::bad;
        }
        std::unique_lock<std::mutex> lock(mutex_);
        if (ready_.empty() && !wait) {
            return Take::not_yet;
        }
        changed_.wait(lock, [this] { return !ready_.empty(); });
        spare_.push_back(std::move(current_.rows));
        current_ = std::move(ready_.front());
        ready_.pop_front();
        taken_ = 0;
        lock.unlock();
        changed_.notify_all();
    }
    row = current_.rows[taken_++];
    return Take::row;
}

// The worker: blocks of rows as long as fewer than kBlocksAhead wait, up to the file's end.
void CsvReadAhead::fill() {
    for (;;) {
        Block block;
        {
            std::unique_lock<std::mutex> lock(mutex_);
            // With the block being taken, at most five blocks hold unread rows.
            changed_.wait(lock, [this] { return stop_ || ready_.size() < kBlocksAhead; });
            if (stop_ || finished_) {
                return;
            }
            if (!spare_.empty()) {
                block.rows = std::move(spare_.back());
                spare_.pop_back();
            }
        }
        block.rows.clear();
        CsvLayout::Row row;
        while (block.rows.size() < kRowsABlock && !block.last) {
            const CsvCursor::Next next = cursor_->next(row, &block.error);
            if (next == CsvCursor::Next::row) {
                block.rows.push_back(row);
            } else {
                block.last = next;
            }
        }
        {
            const std::lock_guard<std::mutex> lock(mutex_);
            finished_ = block.last.has_value();
            ready_.push_back(std::move(block));
        }
        changed_.notify_all();
    }
}

}  // namespace host
