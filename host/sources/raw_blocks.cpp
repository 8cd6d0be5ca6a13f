// Raw 8-bit samples replayed as they play: one code a byte, 1000 bytes a second unless told.
#include <cerrno>
#include <cstring>
#include <vector>

#include "host/common/input_scale.h"
#include "host/sources/streamed_replay.h"

namespace host {

namespace {

constexpr double kDefaultRawRateHz = 1000.0;

// One byte is one sample of the only channel, so the byte offset in the file is also the sample's
// index, and the file's size is the channel's length.
class RawBlocks final : public KeptLanes {
  public:
    explicit RawBlocks(RecordingFile file) : file_(std::move(file)) {}

    std::optional<ChannelClock> clock_of(unsigned channel, std::string* error) override {
        if (channel != 0) {
            *error = "recording \"" + file_.path() + "\" is raw 8-bit: it has one channel, #0";
            return std::nullopt;
        }
        return ChannelClock{file_.size(), kDefaultRawRateHz};
    }
    // Without a range the byte is the code itself. With one, the byte is taken as a value on that
    // scale: for 50..200, byte 50 gives code 0 and byte 200 gives 255.
    [[nodiscard]] FloatToCode code_for(std::optional<ValueSpan> range) const override {
        if (!range) {
            return [](float byte) { return static_cast<std::uint8_t>(byte); };
        }
        return [range](float byte) { return code_of_volts(byte, range->low, range->high); };
    }
    std::size_t read(std::span<const std::span<std::uint8_t>> lanes, std::string* error) override {
        // The first lane sets the count for all, so the lanes must be equally long.
        const std::size_t wanted = lanes.empty() ? 0 : lanes[0].size();
        bytes_.resize(wanted);
        const long got = file_.read_at(at_, bytes_.data(), wanted);
        if (got < 0) {
            *error = std::strerror(errno);
            return 0;
        }
        const auto done = static_cast<std::size_t>(got);
        // A short read sets the reason, yet the codes that did arrive are still converted and
        // counted in the result.
        if (done < wanted) {
            *error = "the file is shorter than it was";
        }
        at_ += done;
        for (std::size_t k = 0; k < lanes.size(); ++k) {
            for (std::size_t n = 0; n < done; ++n) {
                // Each lane converts the same byte with its own scale.
                lanes[k][n] = lanes_[k].code(static_cast<float>(bytes_[n]));
            }
        }
        return done;
    }

    bool rewind(std::string* /*error*/) override {
        // Reads carry their own offset, so there is no file position to move back.
        at_ = 0;
        return true;
    }

  private:
    RecordingFile file_;
    std::vector<std::uint8_t> bytes_;
    std::uint64_t at_ = 0;
};

}  // namespace

std::unique_ptr<FrameBlocks> open_raw_blocks(RecordingFile file, std::string* /*error*/) {
    return std::make_unique<RawBlocks>(std::move(file));
}

}  // namespace host
