// One file's reader shared by its inputs, with a file whose second block is read only when the
// test lets it: a run that keeps to the wall clock holds the input's code while the block is not
// read, and takes the block's codes once it is; a run as fast as the host allows waits for them.
#include <gtest/gtest.h>
#include <unistd.h>

#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <mutex>

#include "host/sources/recording_file.h"
#include "host/sources/streamed_replay.h"

namespace host {
namespace {

constexpr std::uint64_t kLength = 200'000;  // frames: four blocks of 64 Ki, the last short

// Frame n of channel c is (n + 40 * c) & 255; every read after the first waits for `let_read`.
class SlowFrames final : public FrameBlocks {
  public:
    struct Gate {
        std::mutex mutex;
        std::condition_variable changed;
        bool open = false;
    };
    explicit SlowFrames(Gate& gate) : gate_(gate) {}

    std::optional<ChannelClock> clock_of(unsigned /*channel*/, std::string* /*error*/) override {
        return ChannelClock{kLength, 1000};
    }
    [[nodiscard]] FloatToCode code_for(std::optional<ValueSpan> /*range*/) const override {
        return [](float value) { return static_cast<std::uint8_t>(value); };
    }
    bool add_lane(Lane lane, std::string* /*error*/) override {
        lanes_.push_back(std::move(lane));
        return true;
    }
    void remove_last_lane() override { lanes_.pop_back(); }
    [[nodiscard]] std::size_t lane_count() const override { return lanes_.size(); }
    std::size_t read(std::span<const std::span<std::uint8_t>> lanes,
                     std::string* /*error*/) override {
        if (reads_++ > 0 && at_ > 0) {
            std::unique_lock<std::mutex> lock(gate_.mutex);
            gate_.changed.wait(lock, [this] { return gate_.open; });
        }
        const std::size_t count = lanes[0].size();
        for (std::size_t k = 0; k < lanes.size(); ++k) {
            for (std::size_t n = 0; n < count; ++n) {
                lanes[k][n] =
                    lanes_[k].code(static_cast<float>((at_ + n + 40 * lanes_[k].channel) & 255));
            }
        }
        at_ += count;
        return count;
    }
    bool rewind(std::string* /*error*/) override {
        at_ = 0;
        return true;
    }

  private:
    Gate& gate_;
    std::vector<Lane> lanes_;
    std::uint64_t at_ = 0;
    int reads_ = 0;
};

machine::MachineTime at_frame(std::uint64_t frame) {
    return machine::after_power_on(machine::milliseconds(static_cast<std::int64_t>(frame)));
}

class SharedRecordingTest : public ::testing::Test {
  protected:
    void SetUp() override {
        path_ = std::filesystem::temp_directory_path() /
                ("shared-recording-" + std::to_string(::getpid()) + ".bin");
        std::ofstream(path_) << "x";
    }
    void TearDown() override {
        set_replays_hold_for_the_disk(false);
        std::filesystem::remove(path_);
    }
    std::shared_ptr<RatedFeed> play(unsigned channel) {
        std::string error;
        std::shared_ptr<RatedFeed> feed = play_channel(
            path_.string(), {channel, ""}, std::nullopt, std::nullopt,
            [this](RecordingFile, std::string*) { return std::make_unique<SlowFrames>(gate_); },
            &error);
        EXPECT_TRUE(feed) << error;
        return feed;
    }
    void open_gate() {
        {
            const std::lock_guard<std::mutex> lock(gate_.mutex);
            gate_.open = true;
        }
        gate_.changed.notify_all();
    }

    std::filesystem::path path_;
    SlowFrames::Gate gate_;
};

TEST_F(SharedRecordingTest, AWallClockRunHoldsTheCodeUntilTheBlockIsRead) {
    set_replays_hold_for_the_disk(true);
    std::shared_ptr<RatedFeed> first = play(0);
    std::shared_ptr<RatedFeed> second = play(1);
    ASSERT_TRUE(first && second);
    EXPECT_EQ(first->sample_at(at_frame(100)), 100);
    EXPECT_EQ(second->sample_at(at_frame(100)), 140) << "its own channel, of the same block";
    // The second block is not read: both hold the first block's last codes.
    constexpr std::uint64_t kLastOfFirst = 64 * 1024 - 1;
    EXPECT_EQ(first->sample_at(at_frame(70'000)), kLastOfFirst & 255);
    EXPECT_EQ(second->sample_at(at_frame(70'000)), (kLastOfFirst + 40) & 255);
    open_gate();
    set_replays_hold_for_the_disk(false);  // from here the feed waits for what it needs
    EXPECT_EQ(first->sample_at(at_frame(70'001)), 70'001 & 255);
    EXPECT_EQ(second->sample_at(at_frame(150'000)), (150'000 + 40) & 255);
    EXPECT_EQ(first->sample_at(at_frame(kLength + 5)), 5) << "looped";
}

}  // namespace
}  // namespace host
