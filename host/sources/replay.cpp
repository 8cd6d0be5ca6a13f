#include "host/sources/replay.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <vector>

#include "host/common/file_formats.h"
#include "host/common/input_scale.h"
#include "host/sources/sample_stream.h"
#include "host/sources/streamed_replay.h"

namespace host {

namespace {

constexpr double kDefaultRawRateHz = 1000.0;
constexpr std::size_t kStartBytes = 4096;

std::shared_ptr<machine::SampleFeed> refuse(std::string* error, std::string message) {
    if (error != nullptr) {
        *error = std::move(message);
    }
    return nullptr;
}

// The first bytes of the file, enough to tell its form, or nullopt with the reason.
std::optional<std::vector<std::uint8_t>> read_start(const std::string& path, std::string* error) {
    std::error_code status_error;
    if (!std::filesystem::is_regular_file(path, status_error)) {
        refuse(error, "recording \"" + path + "\" is not a readable file");
        return std::nullopt;
    }
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        refuse(error, "cannot open recording \"" + path + "\"");
        return std::nullopt;
    }
    std::vector<std::uint8_t> bytes(kStartBytes);
    in.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    bytes.resize(static_cast<std::size_t>(in.gcount()));
    if (bytes.empty()) {
        refuse(error, "recording \"" + path + "\" is empty");
        return std::nullopt;
    }
    return bytes;
}

// What the start of a file looks like, for a message: text or bytes.
std::string describe_start(const std::vector<std::uint8_t>& bytes) {
    const std::size_t shown = std::min<std::size_t>(bytes.size(), 16);
    bool text = shown > 0;
    for (std::size_t n = 0; n < shown; ++n) {
        text = text && ((bytes[n] >= 0x20 && bytes[n] < 0x7F) || bytes[n] == '\n' ||
                        bytes[n] == '\r' || bytes[n] == '\t');
    }
    if (text) {
        std::string start(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(shown));
        std::replace_if(
            start.begin(), start.end(), [](char c) { return c < 0x20; }, ' ');
        return "text beginning \"" + start + "\"";
    }
    std::string hex = "bytes beginning";
    for (std::size_t n = 0; n < std::min<std::size_t>(shown, 8); ++n) {
        char pair[4];
        std::snprintf(pair, sizeof pair, " %02X", bytes[n]);
        hex += pair;
    }
    return hex;
}

bool starts_with(const std::vector<std::uint8_t>& bytes, std::string_view magic) {
    return bytes.size() >= magic.size() && std::equal(magic.begin(), magic.end(), bytes.begin());
}

std::shared_ptr<machine::SampleFeed> open_wav(const std::string& path,
                                              const std::vector<std::uint8_t>& start,
                                              std::optional<unsigned> channel,
                                              std::optional<double> rate_hz,
                                              std::optional<ValueSpan> range, std::string* error) {
    double own_rate_hz = 0;
    std::unique_ptr<CodeBlocks> blocks = open_wav_blocks(
        path, channel.value_or(0),
        [range](float value) {
            return range ? code_of_volts(value, range->low, range->high)
                         : code_of_full_scale(value);
        },
        &own_rate_hz, describe_start(start), error);
    return blocks ? play_streamed(std::move(blocks), rate_hz.value_or(own_rate_hz), path, error)
                  : nullptr;
}

std::shared_ptr<machine::SampleFeed> open_session(const std::string& path,
                                                  const std::vector<std::uint8_t>& start,
                                                  std::optional<unsigned> channel,
                                                  std::optional<double> rate_hz, ValueSpan range,
                                                  std::string* error) {
    if (!starts_with(start, "PK")) {
        return refuse(error, "recording \"" + path +
                                 "\" is no sigrok session (a zip file); found " +
                                 describe_start(start));
    }
    double own_rate_hz = 0;
    std::unique_ptr<CodeBlocks> blocks = open_session_blocks(
        path, channel.value_or(0),
        [scale = InputScale{range.low, range.high}](float volts) { return scale.code(volts); },
        &own_rate_hz, error);
    return blocks ? play_streamed(std::move(blocks), rate_hz.value_or(own_rate_hz), path, error)
                  : nullptr;
}

}  // namespace

std::shared_ptr<machine::SampleFeed> open_replay(const std::string& path,
                                                 std::optional<unsigned> channel,
                                                 std::optional<double> rate_hz,
                                                 std::optional<ValueSpan> range,
                                                 std::string* error) {
    // The forms other than CSV are read as they play: only their start is read here.
    std::optional<std::vector<std::uint8_t>> start = read_start(path, error);
    if (!start) {
        return nullptr;
    }
    switch (replay_format_of(path, *start)) {
        case FileFormatId::wav:
            return open_wav(path, *start, channel, rate_hz, range, error);
        case FileFormatId::csv:
            // Read as it plays, by host/sources/csv_replay.h.
            return refuse(error, "recording \"" + path + "\" is CSV: it has a reader of its own");
        case FileFormatId::sigrok:
            return open_session(path, *start, channel, rate_hz, range.value_or(ValueSpan{}), error);
        case FileFormatId::raw:
            break;
    }
    if (channel.value_or(0) != 0) {
        return refuse(error, "recording \"" + path + "\" is raw 8-bit: it has one channel, #0");
    }
    FloatToCode code;
    if (range) {
        code = [range](float byte) { return code_of_volts(byte, range->low, range->high); };
    }
    std::unique_ptr<CodeBlocks> blocks = open_raw_blocks(path, std::move(code), error);
    return blocks
               ? play_streamed(std::move(blocks), rate_hz.value_or(kDefaultRawRateHz), path, error)
               : nullptr;
}

}  // namespace host
