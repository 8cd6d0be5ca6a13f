#include "host/sources/replay.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <vector>

#include <sndfile.h>

#include "host/common/aliasing.h"
#include "host/common/file_formats.h"
#include "host/common/input_scale.h"
#include "host/sources/sample_stream.h"
#include "host/sources/sigrok_sources.h"

namespace host {

namespace {

// A recording larger than this is surely a mistake (an hour at 16 kHz is 57 MB).
constexpr std::uintmax_t kMaxRecordingBytes = 256U * 1024U * 1024U;
constexpr double kDefaultRawRateHz = 1000.0;

std::shared_ptr<machine::SampleFeed> refuse(std::string* error, std::string message) {
    if (error != nullptr) {
        *error = std::move(message);
    }
    return nullptr;
}

// The number of the sample that plays at `t`. A whole-number rate is counted exactly, so sample
// k starts at exactly k / rate seconds.
std::uint64_t sample_index(double rate_hz, machine::MachineTime t) {
    const std::int64_t ps = std::max<std::int64_t>(machine::picoseconds_since_power_on(t), 0);
    constexpr std::int64_t kPsPerSecond = 1'000'000'000'000;
    if (rate_hz == std::floor(rate_hz) && rate_hz <= 9e6) {
        const auto rate = static_cast<std::int64_t>(rate_hz);
        return static_cast<std::uint64_t>((ps / kPsPerSecond) * rate +
                                          (ps % kPsPerSecond) * rate / kPsPerSecond);
    }
    return static_cast<std::uint64_t>(std::floor(static_cast<double>(ps) / 1e12 * rate_hz));
}

// Codes at a steady rate from the start of the run, looped.
class SampledRecording final : public RatedFeed {
  public:
    SampledRecording(std::vector<std::uint8_t> codes, double rate_hz)
        : codes_(std::move(codes)), rate_hz_(rate_hz) {}

    std::uint8_t sample_at(machine::MachineTime t) override {
        return codes_[static_cast<std::size_t>(sample_index(rate_hz_, t) % codes_.size())];
    }
    [[nodiscard]] std::optional<double> samples_per_second() const override { return rate_hz_; }

  private:
    std::vector<std::uint8_t> codes_;
    double rate_hz_;
};

// The whole file, or nullopt with the reason.
std::optional<std::vector<std::uint8_t>> read_whole(const std::string& path, std::string* error) {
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
                                              const std::vector<std::uint8_t>& bytes,
                                              std::optional<unsigned> channel,
                                              std::optional<double> rate_hz,
                                              std::optional<ValueSpan> range, std::string* error) {
    SF_INFO info{};
    SNDFILE* file = sf_open(path.c_str(), SFM_READ, &info);
    if (file == nullptr) {
        return refuse(error, "recording \"" + path + "\" is no WAV file libsndfile reads (" +
                                 sf_strerror(nullptr) + "); found " + describe_start(bytes));
    }
    const unsigned wanted = channel.value_or(0);
    if (wanted >= static_cast<unsigned>(info.channels) || info.frames <= 0) {
        sf_close(file);
        return refuse(error, "recording \"" + path + "\" has " + std::to_string(info.channels) +
                                 " channel(s) of " + std::to_string(info.frames) +
                                 " frame(s), none #" + std::to_string(wanted));
    }
    const auto frames = static_cast<std::size_t>(info.frames);
    std::vector<float> interleaved(frames * static_cast<std::size_t>(info.channels));
    const sf_count_t read = sf_readf_float(file, interleaved.data(), info.frames);
    sf_close(file);
    std::vector<std::uint8_t> codes(static_cast<std::size_t>(std::max<sf_count_t>(read, 0)));
    for (std::size_t n = 0; n < codes.size(); ++n) {
        const float value = interleaved[n * static_cast<std::size_t>(info.channels) + wanted];
        codes[n] =
            range ? code_of_volts(value, range->low, range->high) : code_of_full_scale(value);
    }
    if (codes.empty()) {
        return refuse(error, "cannot read the samples of recording \"" + path + "\"");
    }
    return std::make_shared<SampledRecording>(
        std::move(codes), rate_hz.value_or(static_cast<double>(info.samplerate)));
}

std::shared_ptr<machine::SampleFeed> open_session(const std::string& path,
                                                  const std::vector<std::uint8_t>& bytes,
                                                  std::optional<unsigned> channel,
                                                  std::optional<double> rate_hz, ValueSpan range,
                                                  std::string* error) {
    if (!starts_with(bytes, "PK")) {
        return refuse(error, "recording \"" + path +
                                 "\" is no sigrok session (a zip file); found " +
                                 describe_start(bytes));
    }
    std::optional<SessionSamples> session = load_session_channel(path, channel.value_or(0), error);
    if (!session) {
        return nullptr;
    }
    std::vector<std::uint8_t> codes(session->volts.size());
    std::transform(session->volts.begin(), session->volts.end(), codes.begin(),
                   [scale = InputScale{range.low, range.high}](float v) { return scale.code(v); });
    return std::make_shared<SampledRecording>(std::move(codes), rate_hz.value_or(session->rate_hz));
}

}  // namespace

std::shared_ptr<machine::SampleFeed> open_replay(const std::string& path,
                                                 std::optional<unsigned> channel,
                                                 std::optional<double> rate_hz,
                                                 std::optional<ValueSpan> range,
                                                 std::string* error) {
    std::optional<std::vector<std::uint8_t>> bytes = read_whole(path, error);
    if (!bytes) {
        return nullptr;
    }
    switch (replay_format_of(path, *bytes)) {
        case FileFormatId::wav:
            return open_wav(path, *bytes, channel, rate_hz, range, error);
        case FileFormatId::csv:
            // Read as it plays, by host/sources/csv_replay.h.
            return refuse(error, "recording \"" + path + "\" is CSV: it has a reader of its own");
        case FileFormatId::sigrok:
            return open_session(path, *bytes, channel, rate_hz, range.value_or(ValueSpan{}), error);
        case FileFormatId::raw:
            break;
    }
    if (channel.value_or(0) != 0) {
        return refuse(error, "recording \"" + path + "\" is raw 8-bit: it has one channel, #0");
    }
    if (range) {
        for (std::uint8_t& code : *bytes) {
            code = code_of_volts(code, range->low, range->high);
        }
    }
    return std::make_shared<SampledRecording>(std::move(*bytes),
                                              rate_hz.value_or(kDefaultRawRateHz));
}

}  // namespace host
