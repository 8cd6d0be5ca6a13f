/*
 * Loads a raw recording into memory and plays it as a feed of 8-bit codes. open_recording has
 * read_whole check and load the file, then hands the bytes to a SampledRecording, which works out
 * from the machine time alone which byte is playing. It keeps no play position, so equal times
 * give equal codes in whatever order they are asked for.
 */
#include "host/recordings.h"

#include <cmath>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <vector>

namespace host {

namespace {

// A recording larger than this is surely a mistake (an hour at 16 kHz is 57 MB).
constexpr std::uintmax_t kMaxRecordingBytes = 256U * 1024U * 1024U;
constexpr double kDefaultRawRateHz = 1000.0;

// Returns the null feed so that a caller can report and leave in one statement; read_whole uses it
// for the message only.
std::shared_ptr<machine::SampleFeed> refuse(std::string* error, std::string message) {
    if (error != nullptr) {
        *error = std::move(message);
    }
    return nullptr;
}

// The number of the sample that plays at `t`. A whole-number rate is counted exactly, so sample
// k starts at exactly k / rate seconds.
std::uint64_t sample_index(double rate_hz, machine::MachineTime t) {
    // A time before the start plays the first sample.
    const std::int64_t ps = t.count() < 0 ? 0 : t.count();
    constexpr std::int64_t kPsPerSecond = 1'000'000'000'000;
    if (rate_hz == std::floor(rate_hz) && rate_hz <= 9e6) {
        const auto rate = static_cast<std::int64_t>(rate_hz);
        // Whole seconds and the rest are multiplied apart to stay within 64 bits: the rest is
        // below 10^12 and the rate at most 9 x 10^6, so their product stays under 9 x 10^18. At
        // 1000 Hz, 2.0015 s gives 2000 + 1 = sample 2001.
        return static_cast<std::uint64_t>((ps / kPsPerSecond) * rate +
                                          (ps % kPsPerSecond) * rate / kPsPerSecond);
    }
    // Fractional or very high rates go through double, so a sample's start may be off by rounding.
    return static_cast<std::uint64_t>(std::floor(static_cast<double>(ps) / 1e12 * rate_hz));
}

// Codes at a steady rate from the start of the run, looped.
class SampledRecording final : public machine::SampleFeed {
  public:
    // `codes` must not be empty, since sample_at divides by its size; read_whole refuses empty
    // files.
    SampledRecording(std::vector<std::uint8_t> codes, double rate_hz)
        : codes_(std::move(codes)), rate_hz_(rate_hz) {}

    std::uint8_t sample_at(machine::MachineTime t) override {
        // The remainder makes the loop: with 3 codes, sample 7 is code 1.
        return codes_[static_cast<std::size_t>(sample_index(rate_hz_, t) % codes_.size())];
    }

  private:
    std::vector<std::uint8_t> codes_;
    double rate_hz_;
};

// The whole file, or nullopt with the reason.
std::optional<std::vector<std::uint8_t>> read_whole(const std::string& path, std::string* error) {
    std::error_code status_error;
    // The error_code overload reports a failed lookup as false instead of throwing.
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
    // tellg gives -1 when the seek failed, which ends up here as well.
    if (size <= 0) {
        refuse(error, "recording \"" + path + "\" is empty");
        return std::nullopt;
    }
    // Tested before the buffer is allocated.
    if (static_cast<std::uintmax_t>(size) > kMaxRecordingBytes) {
        refuse(error, "recording \"" + path + "\" is larger than 256 MB");
        return std::nullopt;
    }
    in.seekg(0, std::ios::beg);
    std::vector<std::uint8_t> bytes(static_cast<std::size_t>(size));
    in.read(reinterpret_cast<char*>(bytes.data()), size);
    // A file that shrank or failed midway gives fewer bytes than its measured size.
    if (in.gcount() != size) {
        refuse(error, "cannot read recording \"" + path + "\"");
        return std::nullopt;
    }
    return bytes;
}

}  // namespace

std::shared_ptr<machine::SampleFeed> open_recording(const std::string& path,
                                                    std::optional<unsigned> channel,
                                                    std::optional<double> rate_hz,
                                                    std::string* error) {
    std::optional<std::vector<std::uint8_t>> bytes = read_whole(path, error);
    if (!bytes) {
        return nullptr;
    }
    // No channel given means channel 0.
    if (channel.value_or(0) != 0) {
        return refuse(error, "recording \"" + path + "\" is raw 8-bit: it has one channel, #0");
    }
    return std::make_shared<SampledRecording>(std::move(*bytes),
                                              rate_hz.value_or(kDefaultRawRateHz));
}

}  // namespace host
