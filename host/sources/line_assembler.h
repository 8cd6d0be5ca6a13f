// Lines out of bytes that come in pieces (a pipe's reads, a file's blocks). Each byte is looked
// at once, and a line longer than the limit is passed over to its end rather than kept: a writer
// that never sends a line end costs neither memory nor time.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace host {

class LineAssembler {
  public:
    static constexpr std::size_t kMaxLineBytes = 4096;

    // Hands each line that `bytes` ends (without its '\n') to `line`, in order.
    template <typename OnLine>
    void take(std::string_view bytes, OnLine&& line) {
        while (!bytes.empty()) {
            const std::size_t newline = bytes.find('\n');
            const std::string_view piece = bytes.substr(0, newline);
            if (newline == std::string_view::npos) {
                keep(piece);
                return;
            }
            bytes.remove_prefix(newline + 1);
            if (skipping_) {
                skipping_ = false;
                continue;
            }
            if (pending_.empty()) {
                if (piece.size() > kMaxLineBytes) {
                    cut_ = true;
                    continue;
                }
                line(piece);
            } else {
                keep(piece);
                if (!skipping_) {
                    line(std::string_view(pending_));
                }
                skipping_ = false;
                pending_.clear();
            }
        }
    }
    // A line not ended yet (what a stream left when it closed).
    [[nodiscard]] std::string_view unfinished() const { return pending_; }
    // True once, after the first line passed over for its length.
    bool take_cut_notice() {
        const bool notice = cut_ && !told_cut_;
        told_cut_ = told_cut_ || cut_;
        return notice;
    }

  private:
    void keep(std::string_view piece) {
        if (skipping_) {
            return;
        }
        if (pending_.size() + piece.size() > kMaxLineBytes) {
            pending_.clear();
            skipping_ = true;
            cut_ = true;
            return;
        }
        pending_.append(piece);
    }

    std::string pending_;
    bool skipping_ = false;
    bool cut_ = false;
    bool told_cut_ = false;
};

}  // namespace host
