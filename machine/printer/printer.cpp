#include "machine/printer/printer.h"

#include <nlohmann/json.hpp>

namespace machine {

namespace {

constexpr std::uint64_t kFnvOffset = 0xCBF29CE484222325ULL;
constexpr std::uint64_t kFnvPrime = 0x100000001B3ULL;
constexpr std::uint8_t kFormFeed = 0x0C;
constexpr std::uint8_t kEscape = 0x1B;

}  // namespace

// ESC "S" nnnn is followed by nnnn image bytes, ESC "J" nnnn by three times as many, ESC "T" by
// two digits; any other ESC by one letter. Image bytes may be 0x0C without ending anything.
bool Printer::PageEnds::take(std::uint8_t byte) {
    if (skip > 0) {
        --skip;
        return false;
    }
    if (digits_left > 0) {
        count = count * 10 + (byte >= '0' && byte <= '9' ? byte - '0' : 0);
        if (--digits_left == 0) {
            skip = count * bytes_per_column;
        }
        return false;
    }
    if (after_escape) {
        after_escape = false;
        count = 0;
        if (byte == 'S' || byte == 'J') {
            digits_left = 4;
            bytes_per_column = byte == 'S' ? 1 : 3;
        } else if (byte == 'T') {
            skip = 2;
        }
        return false;
    }
    after_escape = byte == kEscape;
    return byte == kFormFeed;
}

void Printer::reset() {
    const std::int64_t rate = config_.bytes_per_second > 0 ? config_.bytes_per_second : 1;
    byte_time_ = clock_cycles(1, rate);
    ready_at_ = cpu_.now();
    bytes_.clear();
    hash_ = kFnvOffset;
    output_path_.clear();
    file_ = nullptr;
    output_opened_ = false;
    page_ends_ = PageEnds{};
    if (config_.open_at_start) {
        open_output();
    }
}

void Printer::open_output() {
    output_opened_ = true;
    if (config_.open_output) {
        file_ = config_.open_output(&output_path_);
    }
}

void Printer::flush() {
    if (file_ != nullptr) {
        std::fflush(file_);
    }
}

std::uint8_t Printer::bios_send(std::uint8_t byte) {
    if (!config_.attached) {
        return kPrinterTimeOut;
    }
    // The BIOS polls the busy line until the printer takes the byte; the sampling interrupt and
    // other events go on meanwhile.
    while (cpu_.now() < ready_at_) {
        cpu_.idle_until_next_event(ready_at_);
    }
    if (!output_opened_) {
        open_output();
    }
    bytes_.push_back(byte);
    hash_ = (hash_ ^ byte) * kFnvPrime;
    if (file_ != nullptr) {
        std::fputc(byte, file_);
    }
    ready_at_ = cpu_.now() + byte_time_;
    if (page_ends_.take(byte)) {
        flush();
        if (config_.on_page_end) {
            config_.on_page_end(bytes_);
        }
    }
    return kPrinterSent;
}

nlohmann::json Printer::state() const {
    char hash_text[24];
    std::snprintf(hash_text, sizeof hash_text, "%016llX", static_cast<unsigned long long>(hash_));
    if (file_ != nullptr) {
        std::fflush(file_);
    }
    return {
        {"attached", config_.attached}, {"bytes_per_second", config_.bytes_per_second},
        {"byte_count", bytes_.size()},  {"hash_fnv1a64", hash_text},
        {"output_path", output_path_},
    };
}

}  // namespace machine
