// A sigrok session through libsigrok's srzip output module: a user device with eight analog
// channels AD0..AD7, the frame rate as the session's samplerate, each frame's codes in volts.
//
// libsigrok 0.5 writes every analog packet as a new member of the zip archive and rewrites the
// archive for it (a new file renamed over the old one). The archive is thus whole at every
// moment, and a packet costs as much as the archive is long: the frames go in batches that grow
// with what was sent before (as many again, within a minimum and a maximum), so that the cost stays
// in proportion to the recording, and a thread of their own hands them to libsigrok, so that a
// rewrite (seconds, for an archive of hours) holds up neither the machine nor the window.
#include <libsigrok/libsigrok.h>
#include <sys/stat.h>

#include <algorithm>
#include <array>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>

#include "host/common/input_scale.h"
#include "host/recordings/recording_formats.h"

namespace host {

namespace {

constexpr std::size_t kChunkFrames = 4096;
constexpr std::size_t kMinBatchFrames = 4096;
constexpr std::size_t kMaxBatchFrames = std::size_t{1} << 18;

using Volts = std::array<std::vector<float>, FrameRecording::kInputs>;

// libsigrok's context, once for the process.
sr_context* sigrok_context(std::string* error) {
    static sr_context* context = [] {
        sr_context* made = nullptr;
        sr_log_loglevel_set(SR_LOG_ERR);
        return sr_init(&made) == SR_OK ? made : nullptr;
    }();
    if (context == nullptr) {
        *error = "libsigrok cannot start";
    }
    return context;
}

// The session file as libsigrok writes it; used by one thread at a time.
class SigrokSession {
  public:
    ~SigrokSession() {
        if (output_ != nullptr) {
            sr_output_free(output_);
        }
    }

    bool open(const std::string& path, std::string* error) {
        if (sigrok_context(error) == nullptr) {
            return false;
        }
        device_ = sr_dev_inst_user_new("NEC", "PC-9801 A/D board", nullptr);
        for (std::size_t n = 0; n < FrameRecording::kInputs; ++n) {
            const std::string name = "AD" + std::to_string(n);
            sr_dev_inst_channel_add(device_, static_cast<int>(n), SR_CHANNEL_ANALOG, name.c_str());
        }
        output_ = sr_output_new(sr_output_find(const_cast<char*>("srzip")), nullptr, device_,
                                path.c_str());
        if (output_ == nullptr) {
            *error = "libsigrok cannot write '" + path + "'";
            return false;
        }
        return true;
    }

    // Empty on success, else the reason.
    std::string send_meta(std::int64_t rate_hz) {
        sr_config rate{SR_CONF_SAMPLERATE,
                       g_variant_new_uint64(static_cast<std::uint64_t>(rate_hz))};
        GSList* configs = g_slist_append(nullptr, &rate);
        sr_datafeed_meta meta{configs};
        std::string error = send(sr_datafeed_packet{SR_DF_META, &meta});
        g_slist_free(configs);
        g_variant_unref(rate.data);
        return error;
    }

    // One packet per channel: srzip takes analog packets of a single channel only.
    std::string send_frames(Volts& volts, std::size_t count) {
        GSList* channels = sr_dev_inst_channels_get(device_);
        for (std::size_t n = 0; n < FrameRecording::kInputs; ++n) {
            sr_analog_encoding encoding{};
            encoding.unitsize = sizeof(float);
            encoding.is_signed = TRUE;
            encoding.is_float = TRUE;
            encoding.is_bigendian = FALSE;
            encoding.digits = 2;
            encoding.is_digits_decimal = TRUE;
            encoding.scale = {1, 1};
            encoding.offset = {0, 1};
            GSList* one =
                g_slist_append(nullptr, g_slist_nth_data(channels, static_cast<guint>(n)));
            sr_analog_meaning meaning{};
            meaning.mq = SR_MQ_VOLTAGE;
            meaning.unit = SR_UNIT_VOLT;
            meaning.mqflags = SR_MQFLAG_DC;
            meaning.channels = one;
            sr_analog_spec number_format{};
            number_format.spec_digits = 2;
            sr_datafeed_analog analog{volts[n].data(), static_cast<std::uint32_t>(count), &encoding,
                                      &meaning, &number_format};
            std::string error = send(sr_datafeed_packet{SR_DF_ANALOG, &analog});
            g_slist_free(one);
            if (!error.empty()) {
                return error;
            }
        }
        return {};
    }

    std::string send_end() { return send(sr_datafeed_packet{SR_DF_END, nullptr}); }

  private:
    std::string send(const sr_datafeed_packet& packet) {
        GString* text = nullptr;
        const int result = sr_output_send(output_, &packet, &text);
        if (text != nullptr) {
            g_string_free(text, TRUE);
        }
        if (result != SR_OK) {
            return "libsigrok could not write the session (" + std::string(sr_strerror(result)) +
                   ")";
        }
        return {};
    }

    sr_dev_inst* device_ = nullptr;  // libsigrok 0.5 has no call to free a user device
    const sr_output* output_ = nullptr;
};

class SigrokRecording final : public FrameRecording {
  public:
    SigrokRecording(std::string path, machine::Machine& machine)
        : FrameRecording(std::move(path), machine, kChunkFrames) {
        for (std::size_t n = 0; n < kInputs; ++n) {
            filling_[n].resize(kMaxBatchFrames);
            sending_[n].resize(kMaxBatchFrames);
        }
    }
    ~SigrokRecording() override { stop_writer(); }
    SigrokRecording(const SigrokRecording&) = delete;
    SigrokRecording& operator=(const SigrokRecording&) = delete;

    bool start(std::string* error) {
        if (!session_.open(status_.path, error)) {
            return false;
        }
        writer_ = std::thread([this] { write_batches(); });
        return true;
    }

  private:
    void take_frames(const Frame* frames, std::size_t count, bool finishing) override {
        for (std::size_t i = 0; i < count; ++i) {
            if (filled_ == kMaxBatchFrames) {
                hand_over_batch(false);
            }
            for (std::size_t n = 0; n < kInputs; ++n) {
                filling_[n][filled_] = static_cast<float>(kBoardScale.volts(frames[i][n]));
            }
            ++filled_;
        }
        const std::size_t batch = std::clamp(handed_over_, kMinBatchFrames, kMaxBatchFrames);
        if (filled_ >= batch || finishing) {
            hand_over_batch(finishing);
        }
        if (finishing) {
            stop_writer();
        }
        take_news();
    }

    // Gives the filled batch to the writer, once it is done with the one before.
    void hand_over_batch(bool last) {
        std::unique_lock lock(mutex_);
        idle_.wait(lock, [this] { return to_send_ == 0 && !busy_; });
        std::swap(filling_, sending_);
        to_send_ = filled_;
        last_batch_ = last;
        rate_hz_ = frame_rate_hz();
        handed_over_ += filled_;
        filled_ = 0;
        work_.notify_one();
    }

    void write_batches() {
        std::unique_lock lock(mutex_);
        while (!stopping_) {
            work_.wait(lock, [this] { return to_send_ > 0 || last_batch_ || stopping_; });
            if (to_send_ == 0 && !last_batch_) {
                continue;
            }
            busy_ = true;
            const std::size_t count = std::exchange(to_send_, 0);
            const bool last = std::exchange(last_batch_, false);
            const std::int64_t rate = rate_hz_;
            lock.unlock();
            const std::string error = send_batch(count, last, rate);
            struct stat st {};
            const bool sized = ::stat(status_.path.c_str(), &st) == 0;
            lock.lock();
            if (sized) {
                file_bytes_ = static_cast<std::uint64_t>(st.st_size);
            }
            if (!error.empty() && writer_error_.empty()) {
                writer_error_ = error;
            }
            busy_ = false;
            idle_.notify_all();
        }
    }

    std::string send_batch(std::size_t count, bool last, std::int64_t rate_hz) {
        if (!writer_error_seen_) {
            std::string error = meta_sent_ ? std::string() : session_.send_meta(rate_hz);
            meta_sent_ = true;
            if (error.empty() && count > 0) {
                error = session_.send_frames(sending_, count);
            }
            if (error.empty() && last) {
                error = session_.send_end();
            }
            writer_error_seen_ = !error.empty();
            return error;
        }
        return {};
    }

    // What the writer did, into the status (the machine's thread reads only that).
    void take_news() {
        std::string error;
        {
            const std::scoped_lock lock(mutex_);
            status_.bytes = file_bytes_;
            error = writer_error_;
        }
        if (!error.empty()) {
            fail(error);
        }
    }

    void stop_writer() {
        if (!writer_.joinable()) {
            return;
        }
        {
            std::unique_lock lock(mutex_);
            idle_.wait(lock, [this] { return to_send_ == 0 && !busy_ && !last_batch_; });
            stopping_ = true;
            work_.notify_one();
        }
        writer_.join();
    }

    SigrokSession session_;
    Volts filling_;  // the machine's thread fills this batch
    std::size_t filled_ = 0;
    std::size_t handed_over_ = 0;

    std::mutex mutex_;  // guards what follows, shared with the writer
    std::condition_variable work_;
    std::condition_variable idle_;
    Volts sending_;  // the writer's batch
    std::size_t to_send_ = 0;
    bool last_batch_ = false;
    bool busy_ = false;
    bool stopping_ = false;
    std::int64_t rate_hz_ = kUntimedFrameRateHz;
    std::uint64_t file_bytes_ = 0;
    std::string writer_error_;

    // The writer's own.
    bool meta_sent_ = false;
    bool writer_error_seen_ = false;
    std::thread writer_;
};

}  // namespace

std::unique_ptr<Recording> make_sigrok_recording(const std::string& path, machine::Machine& machine,
                                                 std::string* error) {
    auto recording = std::make_unique<SigrokRecording>(path, machine);
    if (!recording->start(error)) {
        return nullptr;
    }
    return recording;
}

}  // namespace host
