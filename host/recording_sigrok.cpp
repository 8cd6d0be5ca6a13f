// A sigrok session through libsigrok's srzip output module: a user device with eight analog
// channels AD0..AD7, the frame rate as the session's samplerate, each frame's codes in volts.
//
// libsigrok 0.5 writes every analog packet as a new member of the zip archive and rewrites the
// archive for it (a new file renamed over the old one). The archive is thus whole at every
// moment, and a packet costs as much as the archive is long: the frames are sent in batches that
// grow with what was sent before (a quarter of it, within a minimum and a maximum), so that the
// cost stays in proportion to the recording.
#include <libsigrok/libsigrok.h>
#include <sys/stat.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <string>

#include "host/recording_formats.h"

namespace host {

namespace {

constexpr std::size_t kChunkFrames = 4096;
constexpr std::size_t kMinBatchFrames = 1024;
constexpr std::size_t kMaxBatchFrames = std::size_t{1} << 18;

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

class SigrokRecording final : public FrameRecording {
  public:
    SigrokRecording(std::string path, machine::Machine& machine)
        : FrameRecording(std::move(path), machine, kChunkFrames) {
        for (std::vector<float>& volts : staged_) {
            volts.resize(kMaxBatchFrames);
        }
    }
    ~SigrokRecording() override {
        if (output_ != nullptr) {
            sr_output_free(output_);
        }
    }
    SigrokRecording(const SigrokRecording&) = delete;
    SigrokRecording& operator=(const SigrokRecording&) = delete;

    bool start(std::string* error) {
        if (sigrok_context(error) == nullptr) {
            return false;
        }
        device_ = sr_dev_inst_user_new("NEC", "PC-9801 A/D board", nullptr);
        for (std::size_t n = 0; n < kInputs; ++n) {
            const std::string name = "AD" + std::to_string(n);
            sr_dev_inst_channel_add(device_, static_cast<int>(n), SR_CHANNEL_ANALOG, name.c_str());
        }
        output_ = sr_output_new(sr_output_find(const_cast<char*>("srzip")), nullptr, device_,
                                status_.path.c_str());
        if (output_ == nullptr) {
            *error = "libsigrok cannot write '" + status_.path + "'";
            return false;
        }
        return true;
    }

  private:
    void take_frames(const Frame* frames, std::size_t count, bool finishing) override {
        for (std::size_t i = 0; i < count; ++i) {
            if (staged_count_ == kMaxBatchFrames && !send_staged()) {
                return;
            }
            for (std::size_t n = 0; n < kInputs; ++n) {
                staged_[n][staged_count_] = static_cast<float>(frames[i][n]) * 5.0F / 255.0F;
            }
            ++staged_count_;
        }
        const std::size_t batch = std::clamp(sent_ / 4, kMinBatchFrames, kMaxBatchFrames);
        if ((staged_count_ >= batch || finishing) && send_staged() && finishing) {
            sr_datafeed_packet end{SR_DF_END, nullptr};
            send(end);
        }
    }

    bool send(const sr_datafeed_packet& packet) {
        GString* text = nullptr;
        const int result = sr_output_send(output_, &packet, &text);
        if (text != nullptr) {
            g_string_free(text, TRUE);
        }
        if (result != SR_OK) {
            fail("libsigrok could not write the session (" + std::string(sr_strerror(result)) +
                 ")");
            return false;
        }
        return true;
    }

    bool send_meta() {
        sr_config rate{SR_CONF_SAMPLERATE,
                       g_variant_new_uint64(static_cast<std::uint64_t>(frame_rate_hz()))};
        GSList* configs = g_slist_append(nullptr, &rate);
        sr_datafeed_meta meta{configs};
        const bool sent = send(sr_datafeed_packet{SR_DF_META, &meta});
        g_slist_free(configs);
        g_variant_unref(rate.data);
        return sent;
    }

    // One packet per channel: srzip takes analog packets of a single channel only.
    bool send_staged() {
        if (!meta_sent_) {
            meta_sent_ = true;
            if (!send_meta()) {
                return false;
            }
        }
        if (staged_count_ == 0) {
            return true;
        }
        GSList* channels = sr_dev_inst_channels_get(device_);
        for (std::size_t n = 0; n < kInputs && !failed(); ++n) {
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
            sr_analog_spec spec{};
            spec.spec_digits = 2;
            sr_datafeed_analog analog{staged_[n].data(), static_cast<std::uint32_t>(staged_count_),
                                      &encoding, &meaning, &spec};
            send(sr_datafeed_packet{SR_DF_ANALOG, &analog});
            g_slist_free(one);
        }
        sent_ += staged_count_;
        staged_count_ = 0;
        struct stat st {};
        if (::stat(status_.path.c_str(), &st) == 0) {
            status_.bytes = static_cast<std::uint64_t>(st.st_size);
        }
        return !failed();
    }

    sr_dev_inst* device_ = nullptr;
    const sr_output* output_ = nullptr;
    bool meta_sent_ = false;
    std::array<std::vector<float>, kInputs> staged_;
    std::size_t staged_count_ = 0;
    std::size_t sent_ = 0;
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
