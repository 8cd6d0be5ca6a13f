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
#include "host/sources/csv_samples.h"
#include "host/sources/sample_stream.h"
#include "host/sources/streamed_replay.h"

namespace host {

namespace {

// A CSV recording larger than this is surely a mistake (an hour at 16 kHz is 57 MB).
constexpr std::uintmax_t kMaxRecordingBytes = 256U * 1024U * 1024U;
constexpr double kDefaultRawRateHz = 1000.0;
constexpr std::size_t kStartBytes = 4096;

std::shared_ptr<machine::SampleFeed> refuse(std::string* error, std::string message) {
    if (error != nullptr) {
        *error = std::move(message);
    }
    return nullptr;
}

// The recording opened for reading, or nullopt with the reason.
std::optional<std::ifstream> open_recording(const std::string& path, std::string* error) {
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
    return in;
}

// The whole file, or nullopt with the reason.
std::optional<std::vector<std::uint8_t>> read_whole(const std::string& path, std::string* error) {
    std::optional<std::ifstream> opened = open_recording(path, error);
    if (!opened) {
        return std::nullopt;
    }
    std::ifstream& in = *opened;
    in.seekg(0, std::ios::end);
    const std::streamoff size = in.tellg();
    if (size <= 0) {
        refuse(error, "recording \"" + path + "\" is empty");
        return std::nullopt;
    }
    if (static_cast<std::uintmax_t>(size) > kMaxRecordingBytes) {
        refuse(error, "recording \"" + path + "\" is larger than 256 MB");
        return std::nullopt;
    }
    in.seekg(0, std::ios::beg);
    std::vector<std::uint8_t> bytes(static_cast<std::size_t>(size));
    in.read(reinterpret_cast<char*>(bytes.data()), size);
    if (in.gcount() != size) {
        refuse(error, "cannot read recording \"" + path + "\"");
        return std::nullopt;
    }
    return bytes;
}

// The first bytes of the file, enough to tell its form, or nullopt with the reason.
std::optional<std::vector<std::uint8_t>> read_start(const std::string& path, std::string* error) {
    std::optional<std::ifstream> in = open_recording(path, error);
    if (!in) {
        return std::nullopt;
    }
    std::vector<std::uint8_t> bytes(kStartBytes);
    in->read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    bytes.resize(static_cast<std::size_t>(in->gcount()));
    if (bytes.empty()) {
        refuse(error, "recording \"" + path + "\" is empty");
        return std::nullopt;
    }
    return bytes;
}

// Rows at their own times: a row holds from its time until the next.
class TimedRecording final : public machine::SampleFeed {
  public:
    explicit TimedRecording(std::vector<CsvSamples::Row> rows) : rows_(std::move(rows)) {}

    std::uint8_t sample_at(machine::MachineTime t) override {
        // The recorder rounds its times to the microsecond: a row stamped up to half of one
        // later than the conversion is that conversion's.
        const std::int64_t until = machine::picoseconds_since_power_on(t) + kHalfMicrosecondPs;
        while (next_ < rows_.size() && rows_[next_].time_ps <= until) {
            ++next_;
        }
        while (next_ > 1 && rows_[next_ - 1].time_ps > until) {
            --next_;  // time never runs back in a run; a new feed starts at 0 anyway
        }
        return rows_[next_ == 0 ? 0 : next_ - 1].code;
    }

  private:
    static constexpr std::int64_t kHalfMicrosecondPs = 500'000;
    std::vector<CsvSamples::Row> rows_;
    std::size_t next_ = 0;
};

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
                                              std::optional<double> rate_hz, std::string* error) {
    double own_rate_hz = 0;
    std::unique_ptr<CodeBlocks> blocks = open_wav_blocks(
        path, channel.value_or(0), [](float value) { return code_of_full_scale(value); },
        &own_rate_hz, describe_start(start), error);
    return blocks ? play_streamed(std::move(blocks), rate_hz.value_or(own_rate_hz), path, error)
                  : nullptr;
}

std::shared_ptr<machine::SampleFeed> open_csv(const std::string& path,
                                              const std::vector<std::uint8_t>& bytes,
                                              std::optional<unsigned> channel,
                                              std::optional<double> rate_hz, std::string* error) {
    const std::string_view text(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    const std::size_t header_end = text.find('\n');
    const std::string_view header = text.substr(0, header_end);
    std::string reason;
    std::optional<CsvSamples> csv =
        looks_like_csv_header(header)
            ? CsvSamples::from_header(header, channel, rate_hz.value_or(1000.0), true, &reason)
            : std::nullopt;
    if (!csv) {
        return refuse(error, "recording \"" + path + "\" is no CSV with a header: " +
                                 (reason.empty() ? "found " + describe_start(bytes) : reason));
    }
    std::vector<CsvSamples::Row> rows;
    std::size_t start = header_end == std::string_view::npos ? text.size() : header_end + 1;
    for (int line = 2; start < text.size(); ++line) {
        const std::size_t end = std::min(text.find('\n', start), text.size());
        const std::string_view row_text = text.substr(start, end - start);
        start = end + 1;
        CsvSamples::Row row;
        if (row_text.find_first_not_of(" \t\r") == std::string_view::npos) {
            continue;
        }
        const CsvSamples::Outcome outcome = csv->read_row(row_text, row, &reason);
        if (outcome == CsvSamples::Outcome::bad) {
            return refuse(
                error, "recording \"" + path + "\", line " + std::to_string(line) + ": " + reason);
        }
        if (outcome == CsvSamples::Outcome::sample) {
            rows.push_back(row);
        }
    }
    if (rows.empty()) {
        return refuse(error, "recording \"" + path + "\" has no rows for input #" +
                                 std::to_string(channel.value_or(0)));
    }
    return std::make_shared<TimedRecording>(std::move(rows));
}

std::shared_ptr<machine::SampleFeed> open_session(const std::string& path,
                                                  const std::vector<std::uint8_t>& start,
                                                  std::optional<unsigned> channel,
                                                  std::optional<double> rate_hz,
                                                  std::string* error) {
    if (!starts_with(start, "PK")) {
        return refuse(error, "recording \"" + path +
                                 "\" is no sigrok session (a zip file); found " +
                                 describe_start(start));
    }
    double own_rate_hz = 0;
    std::unique_ptr<CodeBlocks> blocks = open_session_blocks(
        path, channel.value_or(0), [](float volts) { return kBoardScale.code(volts); },
        &own_rate_hz, error);
    return blocks ? play_streamed(std::move(blocks), rate_hz.value_or(own_rate_hz), path, error)
                  : nullptr;
}

}  // namespace

std::shared_ptr<machine::SampleFeed> open_replay(const std::string& path,
                                                 std::optional<unsigned> channel,
                                                 std::optional<double> rate_hz,
                                                 std::string* error) {
    // The forms other than CSV are read as they play: only their start is read here.
    std::optional<std::vector<std::uint8_t>> start = read_start(path, error);
    if (!start) {
        return nullptr;
    }
    switch (replay_format_of(path, *start)) {
        case FileFormatId::wav:
            return open_wav(path, *start, channel, rate_hz, error);
        case FileFormatId::csv: {
            std::optional<std::vector<std::uint8_t>> bytes = read_whole(path, error);
            return bytes ? open_csv(path, *bytes, channel, rate_hz, error) : nullptr;
        }
        case FileFormatId::sigrok:
            return open_session(path, *start, channel, rate_hz, error);
        case FileFormatId::raw:
            break;
    }
    if (channel.value_or(0) != 0) {
        return refuse(error, "recording \"" + path + "\" is raw 8-bit: it has one channel, #0");
    }
    std::unique_ptr<CodeBlocks> blocks = open_raw_blocks(path, error);
    return blocks
               ? play_streamed(std::move(blocks), rate_hz.value_or(kDefaultRawRateHz), path, error)
               : nullptr;
}

}  // namespace host
