/*
 * Plays recordings from disk without loading them whole, looping at the end. Inputs that open the
 * same file with the same clock before it plays share one reader, each with a lane of its own, and
 * every new lane makes the first block be read again on the spot. The first sample asked for fixes
 * the lanes and starts a worker thread, which alone uses the file from then on. Filled blocks
 * reach the player through a queue, and used buffers go back to be filled again. If reading fails
 * the last codes are repeated, so the player is not left waiting.
 */
#include "host/sources/streamed_replay.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>
#include <vector>

#include "host/common/messages.h"

namespace host {

namespace {

// 64 Ki codes a block, four blocks ahead: a quarter of a MiB per replayed input.
constexpr std::size_t kBlockCodes = 64 * 1024;
// At 48 kHz a block lasts about 1.4 seconds, so four give a slow disk some 5.5 seconds.
constexpr std::size_t kBlocksAhead = 4;
// Far above any converter's rate; a file that claims more is not believed.
constexpr double kMostRateHz = 100e6;

}  // namespace

// current_ belongs to the playing thread and is read without a lock. ready_, spare_ and stop_ are
// shared and need mutex_. The file, next_, last_codes_ and the failure flags are set up before the
// worker starts and are its own afterwards.
class SharedRecording {
  public:
    SharedRecording(std::unique_ptr<FrameBlocks> blocks, ChannelClock clock, std::string path)
        : blocks_(std::move(blocks)), clock_(clock), path_(std::move(path)) {}

    // stop_ is set under the mutex so that the worker cannot miss it between testing its condition
    // and going to sleep. A recording that never played has no thread to join.
    ~SharedRecording() {
        {
            const std::lock_guard<std::mutex> lock(mutex_);
            stop_ = true;
        }
        changed_.notify_all();
        if (worker_.joinable()) {
            worker_.join();
        }
    }
    SharedRecording(const SharedRecording&) = delete;
    SharedRecording& operator=(const SharedRecording&) = delete;

    [[nodiscard]] const ChannelClock& clock() const { return clock_; }
    // For use before playing starts; later the worker reads through the same object without a
    // lock.
    [[nodiscard]] FrameBlocks& blocks() { return *blocks_; }
    // Once it plays, its lanes are fixed: an input opened later has a reader of its own.
    [[nodiscard]] bool playing() const { return playing_.load(); }

    // `lane` played too: its lane number, or nullopt with the reason when the first block
    // cannot be read with it. The first block is read again for every lane.
    std::optional<std::size_t> take(Lane lane, std::string* error) {
        // The lane is added before it is known to be readable. If the first block fails with it,
        // it is removed and the block is read again for the lanes left, so that inputs already
        // taken keep their codes.
        if (!blocks_->add_lane(std::move(lane), error)) {
            return std::nullopt;
        }
        std::string reason;
        if (!read_first_block(&reason)) {
            *error = "cannot read the samples of recording \"" + path_ + "\": " + reason;
            blocks_->remove_last_lane();
            if (blocks_->lane_count() > 0) {
                read_first_block(&reason);
            }
            return std::nullopt;
        }
        // The new lane is the last one, as the read above sized the lanes to the reader's count.
        return current_.lanes.size() - 1;
    }

    // For one playing thread: current_ is exchanged here without protection from a second caller.
    // The first call starts the worker.
    std::uint8_t code_at(std::size_t lane, machine::MachineTime t) {
        if (!playing_.load(std::memory_order_relaxed)) {
            start();
        }
        // The remainder makes the recording loop. It needs a length above zero, which playable()
        // has checked.
        const std::uint64_t at = replay_sample_index(clock_.rate_hz, t) % clock_.length;
        // Blocks come in the file's order, looping: the one that holds `at` comes in turn.
        while (at < current_.start || at >= current_.start + current_.count) {
            std::unique_lock<std::mutex> lock(mutex_);
            // In this mode a late disk does not stop the machine: the current block's last code is
            // given, and the next call looks at the queue again.
            if (ready_.empty() && replays_hold_for_the_disk()) {
                return current_.lanes[lane][current_.count - 1];
            }
            // This wait ends even when the file fails, because the worker goes on queueing blocks
            // filled with the last codes.
            changed_.wait(lock, [this] { return !ready_.empty(); });
            // The used buffers go back to the worker, which saves allocating them for each block.
            spare_.push_back(std::move(current_.lanes));
            current_ = std::move(ready_.front());
            ready_.pop_front();
            lock.unlock();
            // The worker may be asleep on a full queue; there is room now.
            changed_.notify_all();
        }
        return current_.lanes[lane][static_cast<std::size_t>(at - current_.start)];
    }

  private:
    // `start` is the index in the file of the first code, and each lane holds `count` codes from
    // there.
    struct Block {
        std::uint64_t start = 0;
        std::size_t count = 0;
        std::vector<std::vector<std::uint8_t>> lanes;
    };

    bool read_first_block(std::string* reason) {
        current_.count =
            static_cast<std::size_t>(std::min<std::uint64_t>(kBlockCodes, clock_.length));
        current_.lanes.resize(blocks_->lane_count());
        // Earlier lanes have already moved the file's place, so each read of the first block
        // starts with a rewind. Fewer codes than expected count as a failure here, before anything
        // plays.
        if (!blocks_->rewind(reason) || read_block(current_, reason) < current_.count) {
            return false;
        }
        // When the block holds the whole recording the next one starts at 0 again, so the file's
        // place must go back too. next_ follows: 65536 for a length of 150000, but 0 when count
        // equals length.
        if (current_.count == clock_.length && !blocks_->rewind(reason)) {
            return false;
        }
        next_ = current_.count % clock_.length;
        return true;
    }

    // The block's codes from the file's place; how many were read.
    std::size_t read_block(Block& block, std::string* reason = nullptr) {
        // The spans point into the block's own vectors, so these are sized first and must not be
        // resized until the read is over.
        std::vector<std::span<std::uint8_t>> lanes;
        for (std::vector<std::uint8_t>& codes : block.lanes) {
            codes.resize(block.count);
            lanes.emplace_back(codes);
        }
        std::string why;
        return blocks_->read(lanes, reason != nullptr ? reason : &why);
    }

    // last_codes_ is filled before the thread exists, so the worker has a code to repeat even if
    // its very first read fails, and no lock is needed.
    void start() {
        playing_.store(true);
        last_codes_.resize(current_.lanes.size());
        for (std::size_t lane = 0; lane < current_.lanes.size(); ++lane) {
            last_codes_[lane] = current_.lanes[lane][current_.count - 1];
        }
        worker_ = std::thread([this] { fill(); });
    }

    // The worker: the blocks after the current one, as long as fewer than kBlocksAhead wait.
    void fill() {
        for (;;) {
            Block block;
            {
                std::unique_lock<std::mutex> lock(mutex_);
                changed_.wait(lock, [this] { return stop_ || ready_.size() < kBlocksAhead; });
                if (stop_) {
                    return;
                }
                // Taken under the lock, but filled after it is released: a slow read must not hold
                // up code_at.
                if (!spare_.empty()) {
                    block.lanes = std::move(spare_.back());
                    spare_.pop_back();
                }
            }
            block.start = next_;
            // The last block of a pass is cut at the end of the recording, so no block spans the
            // loop.
            block.count = static_cast<std::size_t>(
                std::min<std::uint64_t>(kBlockCodes, clock_.length - next_));
            block.lanes.resize(last_codes_.size());
            read_into(block);
            next_ += block.count;
            if (next_ == clock_.length) {
                next_ = 0;
                std::string reason;
                // A rewind that works also clears an earlier failure: the codes hold to the end of
                // this pass, and the next pass tries the file again.
                failed_ = !blocks_->rewind(&reason);
                if (failed_) {
                    tell_failure(reason);
                }
            }
            {
                const std::lock_guard<std::mutex> lock(mutex_);
                ready_.push_back(std::move(block));
            }
            changed_.notify_all();
        }
    }

    // Always delivers a full block, since code_at indexes up to `count`. If only 100 codes were
    // read, the hundredth fills the rest; after a failure nothing is read, and the last code of
    // the blocks before fills it all.
    void read_into(Block& block) {
        std::size_t got = 0;
        if (!failed_) {
            std::string reason;
            got = read_block(block, &reason);
            if (got < block.count) {
                failed_ = true;
                tell_failure(reason);
            }
        }
        for (std::size_t lane = 0; lane < block.lanes.size(); ++lane) {
            std::vector<std::uint8_t>& codes = block.lanes[lane];
            codes.resize(block.count);
            if (got > 0) {
                last_codes_[lane] = codes[got - 1];
            }
            std::fill(codes.begin() + static_cast<std::ptrdiff_t>(got), codes.end(),
                      last_codes_[lane]);
        }
    }

    void tell_failure(const std::string& reason) {
        // A bad file fails on every loop, but is told once.
        if (!told_) {
            told_ = true;
            tell("replay: \"" + path_ + "\": " + reason +
                 "; the last code holds to the end of the file");
        }
    }

    std::unique_ptr<FrameBlocks> blocks_;
    const ChannelClock clock_;
    const std::string path_;
    Block current_;  // the machine's thread's
    std::atomic<bool> playing_{false};

    // The worker's.
    std::uint64_t next_ = 0;
    std::vector<std::uint8_t> last_codes_;
    bool failed_ = false;
    bool told_ = false;

    std::mutex mutex_;
    // One signal for several events: a block ready, room in the queue, and the stop. Each waiter
    // tests its own condition, so the notifications go to all.
    std::condition_variable changed_;
    std::deque<Block> ready_;
    std::vector<std::vector<std::vector<std::uint8_t>>> spare_;
    bool stop_ = false;
    std::thread worker_;
};

namespace {

// Each input holds a share of the recording, so the worker and the file last until the last input
// is gone.
class RecordingInput final : public RatedFeed {
  public:
    RecordingInput(std::shared_ptr<SharedRecording> recording, std::size_t lane)
        : recording_(std::move(recording)), lane_(lane) {}

    std::uint8_t sample_at(machine::MachineTime t) override {
        return recording_->code_at(lane_, t);
    }
    [[nodiscard]] std::optional<double> samples_per_second() const override {
        return recording_->clock().rate_hz;
    }

  private:
    std::shared_ptr<SharedRecording> recording_;
    std::size_t lane_;
};

ReaderRegistry<SharedRecording>& open_recordings() {
    static ReaderRegistry<SharedRecording> recordings;
    return recordings;
}

bool playable(const ChannelClock& clock, const std::string& path, std::string* error) {
    if (clock.length == 0) {
        *error = "recording \"" + path + "\" has no samples";
        return false;
    }
    // The negated comparison also catches a NaN, which `rate_hz <= 0` would let through.
    if (!(clock.rate_hz > 0) || !std::isfinite(clock.rate_hz)) {
        *error = "recording \"" + path + "\" has no samples at a known rate";
        return false;
    }
    if (clock.rate_hz > kMostRateHz) {
        *error = "recording \"" + path + "\" plays at " + std::to_string(clock.rate_hz) +
                 " Hz, more than the 100 MHz a replay can";
        return false;
    }
    return true;
}

}  // namespace

std::uint64_t replay_sample_index(double rate_hz, machine::MachineTime t) {
    // Times before power-on count as 0.
    const std::int64_t ps = std::max<std::int64_t>(machine::picoseconds_since_power_on(t), 0);
    constexpr std::int64_t kPsPerSecond = 1'000'000'000'000;
    // Whole rates are computed exactly in integers. Seconds and remainder are multiplied apart to
    // stay in 64 bits: the remainder is below 1e12, and times 9e6 that is below 9e18, just under
    // the limit of about 9.22e18. At 8000 Hz, 2.5 s gives 2 * 8000 + 4000 = 20000. Other rates go
    // through double.
    if (rate_hz == std::floor(rate_hz) && rate_hz <= 9e6) {
        const auto rate = static_cast<std::int64_t>(rate_hz);
        return static_cast<std::uint64_t>((ps / kPsPerSecond) * rate +
                                          (ps % kPsPerSecond) * rate / kPsPerSecond);
    }
    return static_cast<std::uint64_t>(std::floor(static_cast<double>(ps) / 1e12 * rate_hz));
}

std::optional<unsigned> FrameBlocks::channel_named(const std::string& name, std::string* error) {
    *error = "bad channel \"#" + name + "\": the file's channels are known by number";
    return std::nullopt;
}

std::shared_ptr<RatedFeed> play_channel(const std::string& path, const ChannelChoice& choice,
                                        std::optional<double> rate_hz,
                                        std::optional<ValueSpan> range, const OpenFrames& open,
                                        std::string* error) {
    const std::string key = recording_key(path);
    ReaderRegistry<SharedRecording>& recordings = open_recordings();
    // Held to the end of the function, through the reading of the first block, so that no two
    // inputs look up, add or extend a recording at the same time.
    const std::unique_lock<std::mutex> hold = recordings.lock();
    std::optional<ChannelClock> clock;
    unsigned channel = choice.number.value_or(0);
    // The channel by its name, from the file's reader.
    const auto resolve = [&](FrameBlocks& blocks) {
        // Without a name the channel number stands as it is.
        if (choice.name.empty()) {
            return true;
        }
        const std::optional<unsigned> named = blocks.channel_named(choice.name, error);
        channel = named.value_or(0);
        return named.has_value();
    };
    // A reader of the file that has not begun to play takes the channel when it has its clock.
    std::shared_ptr<SharedRecording> recording = recordings.find(key, [&](SharedRecording& shared) {
        if (shared.playing()) {
            return false;
        }
        clock = resolve(shared.blocks()) ? shared.blocks().clock_of(channel, error) : std::nullopt;
        if (clock && rate_hz) {
            clock->rate_hz = *rate_hz;
        }
        // True is also the answer when the channel has no clock: the search then stops, and the
        // reason in `error` is returned below without opening the file a second time. A clock that
        // differs, such as the same file at another rate, leads to a reader of its own.
        return !clock ||
               (clock->length == shared.clock().length && clock->rate_hz == shared.clock().rate_hz);
    });
    if (recording && !clock) {
        return nullptr;
    }
    if (!recording) {
        std::optional<RecordingFile> file = RecordingFile::open(path, error);
        // Each step runs only if the one before it worked, so `error` keeps the first reason.
        std::unique_ptr<FrameBlocks> blocks = file ? open(std::move(*file), error) : nullptr;
        clock = blocks && resolve(*blocks) ? blocks->clock_of(channel, error) : std::nullopt;
        if (!clock) {
            return nullptr;
        }
        // The given rate replaces the file's before the check, so a file without a usable rate
        // plays when the input names one. A shared reader's clock needs no check: it equals one
        // that has passed.
        clock->rate_hz = rate_hz.value_or(clock->rate_hz);
        if (!playable(*clock, path, error)) {
            return nullptr;
        }
        recording = std::make_shared<SharedRecording>(std::move(blocks), *clock, path);
        recordings.add(key, recording);
    }
    FloatToCode code = recording->blocks().code_for(range);
    const std::optional<std::size_t> lane = recording->take({channel, std::move(code)}, error);
    return lane ? std::make_shared<RecordingInput>(std::move(recording), *lane) : nullptr;
}

}  // namespace host
