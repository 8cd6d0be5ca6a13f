#include "host/sources/streamed_replay.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <deque>
#include <mutex>
#include <thread>
#include <vector>

#include "host/common/messages.h"

namespace host {

namespace {

// 64 Ki codes a block, four blocks ahead: a quarter of a MiB per replayed input.
constexpr std::size_t kBlockCodes = 64 * 1024;
constexpr std::size_t kBlocksAhead = 4;
// Far above any converter's rate; a file that claims more is not believed.
constexpr double kMostRateHz = 100e6;

class StreamedRecording final : public RatedFeed {
  public:
    struct Block {
        std::uint64_t start = 0;
        std::vector<std::uint8_t> codes;
    };

    StreamedRecording(std::unique_ptr<CodeBlocks> blocks, double rate_hz, std::string path,
                      Block first)
        : blocks_(std::move(blocks)),
          rate_hz_(rate_hz),
          length_(blocks_->length()),
          path_(std::move(path)),
          current_(std::move(first)) {
        next_ = (current_.start + current_.codes.size()) % length_;
        last_code_ = current_.codes.back();
        worker_ = std::thread([this] { fill(); });
    }

    ~StreamedRecording() override {
        {
            const std::lock_guard<std::mutex> lock(mutex_);
            stop_ = true;
        }
        changed_.notify_all();
        worker_.join();
    }
    StreamedRecording(const StreamedRecording&) = delete;
    StreamedRecording& operator=(const StreamedRecording&) = delete;

    std::uint8_t sample_at(machine::MachineTime t) override {
        const std::uint64_t at = replay_sample_index(rate_hz_, t) % length_;
        // Blocks come in the file's order, looping: the one that holds `at` comes in turn.
        while (at < current_.start || at >= current_.start + current_.codes.size()) {
            std::unique_lock<std::mutex> lock(mutex_);
            changed_.wait(lock, [this] { return !ready_.empty(); });
            spare_.push_back(std::move(current_.codes));
            current_ = std::move(ready_.front());
            ready_.pop_front();
            lock.unlock();
            changed_.notify_all();
        }
        return current_.codes[static_cast<std::size_t>(at - current_.start)];
    }
    [[nodiscard]] std::optional<double> samples_per_second() const override { return rate_hz_; }

  private:
    // The worker: the blocks after the current one, as long as fewer than kBlocksAhead wait.
    void fill() {
        for (;;) {
            std::vector<std::uint8_t> codes;
            {
                std::unique_lock<std::mutex> lock(mutex_);
                changed_.wait(lock, [this] { return stop_ || ready_.size() < kBlocksAhead; });
                if (stop_) {
                    return;
                }
                if (!spare_.empty()) {
                    codes = std::move(spare_.back());
                    spare_.pop_back();
                }
            }
            Block block{next_, std::move(codes)};
            block.codes.resize(
                static_cast<std::size_t>(std::min<std::uint64_t>(kBlockCodes, length_ - next_)));
            read_into(block.codes);
            next_ += block.codes.size();
            if (next_ == length_) {
                next_ = 0;
                std::string reason;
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

    void read_into(std::vector<std::uint8_t>& codes) {
        std::size_t got = 0;
        if (!failed_) {
            std::string reason;
            got = blocks_->read(codes, &reason);
            if (got < codes.size()) {
                failed_ = true;
                tell_failure(reason);
            }
        }
        if (got > 0) {
            last_code_ = codes[got - 1];
        }
        std::fill(codes.begin() + static_cast<std::ptrdiff_t>(got), codes.end(), last_code_);
    }

    void tell_failure(const std::string& reason) {
        if (!told_) {
            told_ = true;
            tell("replay: \"" + path_ + "\": " + reason +
                 "; the last code holds to the end of the file");
        }
    }

    std::unique_ptr<CodeBlocks> blocks_;
    const double rate_hz_;
    const std::uint64_t length_;
    const std::string path_;
    Block current_;  // the machine's thread's

    // The worker's.
    std::uint64_t next_ = 0;
    std::uint8_t last_code_ = 0;
    bool failed_ = false;
    bool told_ = false;

    std::mutex mutex_;
    std::condition_variable changed_;
    std::deque<Block> ready_;
    std::vector<std::vector<std::uint8_t>> spare_;
    bool stop_ = false;
    std::thread worker_;
};

// Raw 8-bit samples, one code a byte.
class RawBlocks final : public CodeBlocks {
  public:
    RawBlocks(int fd, std::uint64_t length, FloatToCode code)
        : fd_(fd), length_(length), code_(std::move(code)) {}
    ~RawBlocks() override { ::close(fd_); }
    RawBlocks(const RawBlocks&) = delete;
    RawBlocks& operator=(const RawBlocks&) = delete;

    [[nodiscard]] std::uint64_t length() const override { return length_; }

    std::size_t read(std::span<std::uint8_t> codes, std::string* error) override {
        std::size_t done = 0;
        while (done < codes.size()) {
            const ssize_t n = ::read(fd_, codes.data() + done, codes.size() - done);
            if (n < 0 && errno == EINTR) {
                continue;
            }
            if (n <= 0) {
                *error = n == 0 ? std::string("the file is shorter than it was")
                                : std::string(std::strerror(errno));
                break;
            }
            done += static_cast<std::size_t>(n);
        }
        if (code_) {
            for (std::size_t n = 0; n < done; ++n) {
                codes[n] = code_(static_cast<float>(codes[n]));
            }
        }
        return done;
    }

    bool rewind(std::string* error) override {
        if (::lseek(fd_, 0, SEEK_SET) != 0) {
            *error = std::strerror(errno);
            return false;
        }
        return true;
    }

  private:
    int fd_;
    std::uint64_t length_;
    FloatToCode code_;
};

}  // namespace

std::uint64_t replay_sample_index(double rate_hz, machine::MachineTime t) {
    const std::int64_t ps = std::max<std::int64_t>(machine::picoseconds_since_power_on(t), 0);
    constexpr std::int64_t kPsPerSecond = 1'000'000'000'000;
    if (rate_hz == std::floor(rate_hz) && rate_hz <= 9e6) {
        const auto rate = static_cast<std::int64_t>(rate_hz);
        return static_cast<std::uint64_t>((ps / kPsPerSecond) * rate +
                                          (ps % kPsPerSecond) * rate / kPsPerSecond);
    }
    return static_cast<std::uint64_t>(std::floor(static_cast<double>(ps) / 1e12 * rate_hz));
}

std::shared_ptr<RatedFeed> play_streamed(std::unique_ptr<CodeBlocks> blocks, double rate_hz,
                                         const std::string& path, std::string* error) {
    if (blocks->length() == 0) {
        *error = "recording \"" + path + "\" has no samples";
        return nullptr;
    }
    if (!(rate_hz > 0) || !std::isfinite(rate_hz)) {
        *error = "recording \"" + path + "\" has no samples at a known rate";
        return nullptr;
    }
    if (rate_hz > kMostRateHz) {
        *error = "recording \"" + path + "\" plays at " + std::to_string(rate_hz) +
                 " Hz, more than the 100 MHz a replay can";
        return nullptr;
    }
    // The first block read here, so that a file that cannot be read is refused before the run.
    StreamedRecording::Block first;
    first.codes.resize(
        static_cast<std::size_t>(std::min<std::uint64_t>(kBlockCodes, blocks->length())));
    std::string reason;
    if (blocks->read(first.codes, &reason) < first.codes.size()) {
        *error = "cannot read the samples of recording \"" + path + "\": " + reason;
        return nullptr;
    }
    if (first.codes.size() == blocks->length() && !blocks->rewind(&reason)) {
        *error = "cannot read recording \"" + path + "\" again from its start: " + reason;
        return nullptr;
    }
    return std::make_shared<StreamedRecording>(std::move(blocks), rate_hz, path, std::move(first));
}

std::unique_ptr<CodeBlocks> open_raw_blocks(const std::string& path, FloatToCode code,
                                            std::string* error) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    struct stat status {};
    if (fd < 0 || ::fstat(fd, &status) != 0 || !S_ISREG(status.st_mode)) {
        if (fd >= 0) {
            ::close(fd);
        }
        *error = "recording \"" + path + "\" is not a readable file";
        return nullptr;
    }
    if (status.st_size <= 0) {
        ::close(fd);
        *error = "recording \"" + path + "\" is empty";
        return nullptr;
    }
    return std::make_unique<RawBlocks>(fd, static_cast<std::uint64_t>(status.st_size),
                                       std::move(code));
}

}  // namespace host
