#include "machine/printer/printer.h"

#include <filesystem>

#include <nlohmann/json.hpp>

#include "machine/machine.h"

namespace machine {

namespace {

constexpr std::uint64_t kFnvOffset = 0xCBF29CE484222325ULL;
constexpr std::uint64_t kFnvPrime = 0x100000001B3ULL;

}  // namespace

std::string next_numbered_printout_path(const std::string& directory) {
    const std::filesystem::path dir =
        std::filesystem::path(directory.empty() ? std::string(".") : directory);
    for (int n = 1;; ++n) {
        char name[32];
        std::snprintf(name, sizeof name, "tova-print-%03d.raw", n);
        const std::filesystem::path candidate = dir / name;
        std::error_code error;
        if (!std::filesystem::exists(candidate, error)) {
            return candidate.string();
        }
    }
}

Printer::~Printer() {
    close_output();
}

void Printer::attach(Machine& machine, const PrinterConfig& config) {
    close_output();
    machine_ = &machine;
    config_ = config;
    const std::int64_t rate = config_.bytes_per_second > 0 ? config_.bytes_per_second : 1;
    byte_time_ = clock_cycles(1, rate);
    ready_at_ = machine.now();
    bytes_.clear();
    hash_ = kFnvOffset;
    output_path_.clear();
    file_failed_ = false;
    if (!config_.output_path.empty()) {
        open_output(config_.output_path);
    }
}

void Printer::open_output(const std::string& path) {
    output_path_ = path;
    file_ = std::fopen(path.c_str(), "wb");
    file_failed_ = file_ == nullptr;
}

void Printer::close_output() {
    if (file_ != nullptr) {
        std::fclose(file_);
        file_ = nullptr;
    }
}

void Printer::flush() {
    if (file_ != nullptr) {
        std::fflush(file_);
    }
}

std::uint8_t Printer::bios_send(std::uint8_t byte) {
    if (!config_.attached || machine_ == nullptr) {
        return kPrinterTimeOut;
    }
    // The BIOS polls the busy line until the printer takes the byte; the sampling interrupt and
    // other events go on meanwhile.
    while (machine_->now() < ready_at_) {
        machine_->idle_until_next_event(ready_at_);
    }
    if (file_ == nullptr && !file_failed_ && output_path_.empty() &&
        !config_.numbered_output_dir.empty()) {
        open_output(next_numbered_printout_path(config_.numbered_output_dir));
        if (file_ != nullptr && config_.on_file_created) {
            config_.on_file_created(output_path_);
        }
    }
    bytes_.push_back(byte);
    hash_ = (hash_ ^ byte) * kFnvPrime;
    if (file_ != nullptr) {
        std::fputc(byte, file_);
    }
    ready_at_ = machine_->now() + byte_time_;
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
