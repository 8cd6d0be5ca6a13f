// Instruments and saved sessions through libsigrok's C API.
#include "host/sources/sigrok_sources.h"

#include <atomic>
#include <cstdlib>
#include <thread>

#include "host/common/aliasing.h"
#include "host/common/input_scale.h"
#include "host/common/words.h"
#include "host/sources/sample_stream.h"
#include "host/sources/sigrok_context.h"

namespace host {

namespace {

// Codes wait here at most a second's worth at 64 kHz; a device's samples are never held back.
constexpr std::size_t kDeviceCapacity = 1U << 16;
// An instrument sends in blocks: play them this far behind the newest, and tie its clock again
// when it runs further ahead than kMaxLag.
constexpr machine::Duration kDeviceDelay = machine::milliseconds(250);
constexpr machine::Duration kMaxLag = machine::milliseconds(1000);
constexpr std::uint64_t kDefaultSampleRate = 10'000;

std::optional<GVariant*> variant_of(int datatype, const std::string& value) {
    switch (datatype) {
        case SR_T_UINT64: {
            std::uint64_t number = 0;
            if (sr_parse_sizestring(value.c_str(), &number) != SR_OK) {
                return std::nullopt;
            }
            return g_variant_new_uint64(number);
        }
        case SR_T_STRING:
            return g_variant_new_string(value.c_str());
        case SR_T_BOOL:
            return g_variant_new_boolean(value == "on" || value == "1" || value == "true");
        case SR_T_FLOAT: {
            const std::optional<double> number = parse_number(value);
            return number ? std::optional<GVariant*>{g_variant_new_double(*number)} : std::nullopt;
        }
        case SR_T_INT32: {
            const std::optional<double> number = parse_number(value);
            return number
                       ? std::optional<GVariant*>{g_variant_new_int32(static_cast<gint32>(*number))}
                       : std::nullopt;
        }
        default:
            return std::nullopt;
    }
}

bool is_scan_option(sr_dev_driver* driver, std::uint32_t key) {
    GArray* keys = sr_driver_scan_options_list(driver);
    bool found = false;
    for (guint n = 0; keys != nullptr && n < keys->len; ++n) {
        found = found || g_array_index(keys, std::uint32_t, n) == key;
    }
    if (keys != nullptr) {
        g_array_free(keys, TRUE);
    }
    return found;
}

sr_dev_driver* find_driver(sr_context* context, const std::string& name) {
    sr_dev_driver** drivers = sr_driver_list(context);
    for (int n = 0; drivers != nullptr && drivers[n] != nullptr; ++n) {
        if (name == drivers[n]->name) {
            return drivers[n];
        }
    }
    return nullptr;
}

// A device option set on the device, or on the channel group that holds `channel`.
bool set_device_option(sr_dev_inst* device, sr_channel* channel, std::uint32_t key,
                       GVariant* value) {
    g_variant_ref_sink(value);
    bool set = sr_config_set(device, nullptr, key, value) == SR_OK;
    for (GSList* g = sr_dev_inst_channel_groups_get(device); !set && g != nullptr; g = g->next) {
        auto* group = static_cast<sr_channel_group*>(g->data);
        if (g_slist_find(group->channels, channel) != nullptr) {
            set = sr_config_set(device, group, key, value) == SR_OK;
        }
    }
    g_variant_unref(value);
    return set;
}

class SigrokDevice final : public RatedFeed {
  public:
    SigrokDevice(const SourceWords& words, sr_session* session, sr_channel* channel, double rate_hz)
        : rate_hz_(rate_hz),
          stream_(canonical_text(words), {kDeviceDelay, kMaxLag}, kDeviceCapacity, 0),
          session_(session),
          channel_(channel),
          low_(words.description.range.value_or(ValueSpan{}).low),
          high_(words.description.range.value_or(ValueSpan{}).high) {}
    ~SigrokDevice() override {
        if (thread_.joinable()) {
            sr_session_stop(session_);
            thread_.join();
        }
        sr_session_destroy(session_);
    }
    SigrokDevice(const SigrokDevice&) = delete;
    SigrokDevice& operator=(const SigrokDevice&) = delete;

    bool start(std::string* error) {
        sr_session_datafeed_callback_add(session_, &SigrokDevice::on_packet, this);
        const int started = sr_session_start(session_);
        if (started != SR_OK) {
            *error = std::string("the acquisition does not start: ") + sr_strerror(started);
            return false;
        }
        thread_ = std::thread([this] {
            sr_session_run(session_);
            stream_.end("the device stopped sending");
        });
        return true;
    }

    std::uint8_t sample_at(machine::MachineTime t) override { return stream_.sample_at(t); }
    [[nodiscard]] std::optional<double> samples_per_second() const override {
        return shown_rate_hz_.load(std::memory_order_relaxed);
    }

  private:
    static void on_packet(const sr_dev_inst* /*device*/, const sr_datafeed_packet* packet,
                          void* self) {
        static_cast<SigrokDevice*>(self)->take(*packet);
    }

    void take(const sr_datafeed_packet& packet) {
        const ChannelPacket read = read_channel_packet(packet, channel_, volts_);
        rate_hz_ = read.rate_hz.value_or(rate_hz_);
        shown_rate_hz_.store(rate_hz_, std::memory_order_relaxed);
        if (!read.volts) {
            return;
        }
        for (const float v : volts_) {
            const auto time =
                static_cast<std::int64_t>(static_cast<double>(count_++) * 1e12 / rate_hz_);
            stream_.push({time, code_of_volts(v, low_, high_)});
        }
    }

    double rate_hz_;
    std::atomic<double> shown_rate_hz_{rate_hz_};  // for the machine's thread
    SampleStream stream_;
    sr_session* session_;
    sr_channel* channel_;
    double low_;
    double high_;
    std::uint64_t count_ = 0;
    std::vector<float> volts_;
    std::thread thread_;
};

}  // namespace

namespace {

// The words' KEY=VALUE options, split into the driver's scan options and the device's.
struct SigrokOptions {
    GSList* scan = nullptr;  // of sr_config, freed by the destructor
    std::vector<std::pair<const sr_key_info*, GVariant*>> device;
    SigrokOptions() = default;
    SigrokOptions(const SigrokOptions&) = delete;
    SigrokOptions& operator=(const SigrokOptions&) = delete;
    ~SigrokOptions() { g_slist_free_full(scan, g_free); }
};

bool sort_options(const SourceWords& words, sr_dev_driver* driver, SigrokOptions& options,
                  std::string* error) {
    for (const auto& [key, value] : words.options) {
        const sr_key_info* info = sr_key_info_name_get(SR_KEY_CONFIG, key.c_str());
        const std::optional<GVariant*> variant =
            info == nullptr ? std::nullopt : variant_of(info->datatype, value);
        if (!variant) {
            *error = "option \"" + key + "=" + value + "\" is not understood";
            return false;
        }
        if (is_scan_option(driver, info->key)) {
            auto* config = static_cast<sr_config*>(g_malloc0(sizeof(sr_config)));
            config->key = info->key;
            config->data = *variant;
            options.scan = g_slist_append(options.scan, config);
        } else {
            options.device.emplace_back(info, *variant);
        }
    }
    return true;
}

// The first device the driver finds, opened, only its chosen analog channel enabled and the
// options set; nullptr with the reason.
sr_dev_inst* open_device(const SourceWords& words, sr_dev_driver* driver, sr_channel*& channel,
                         std::string* error) {
    SigrokOptions options;
    if (!sort_options(words, driver, options, error)) {
        return nullptr;
    }
    GSList* devices = sr_driver_scan(driver, options.scan);
    if (devices == nullptr) {
        *error = "it finds no device";
        return nullptr;
    }
    auto* device = static_cast<sr_dev_inst*>(devices->data);
    g_slist_free(devices);
    const std::vector<sr_channel*> analog = analog_channels(device);
    const unsigned wanted = words.channel.value_or(0);
    if (wanted >= analog.size()) {
        *error = "the device has " + std::to_string(analog.size()) + " analog channel(s), none #" +
                 std::to_string(wanted);
        return nullptr;
    }
    if (sr_dev_open(device) != SR_OK) {
        *error = "the device does not open";
        return nullptr;
    }
    channel = analog[wanted];
    for (GSList* c = sr_dev_inst_channels_get(device); c != nullptr; c = c->next) {
        auto* each = static_cast<sr_channel*>(c->data);
        sr_dev_channel_enable(each, each == channel);
    }
    // A rate the board can follow unless the words give one.
    set_device_option(device, channel, SR_CONF_SAMPLERATE,
                      g_variant_new_uint64(kDefaultSampleRate));
    for (const auto& [info, value] : options.device) {
        if (!set_device_option(device, channel, info->key, value)) {
            *error = std::string("the device does not take ") + info->id;
            sr_dev_close(device);
            return nullptr;
        }
    }
    return device;
}

}  // namespace

std::shared_ptr<machine::SampleFeed> open_sigrok_device(const SourceWords& words,
                                                        std::string* error) {
    const std::string name = "sigrok driver \"" + words.device + "\"";
    sr_context* context = sigrok_source_context(error);
    sr_dev_driver* driver = context == nullptr ? nullptr : find_driver(context, words.device);
    if (driver == nullptr) {
        *error = context == nullptr ? *error : name + " is not in libsigrok (--list-sources)";
        return nullptr;
    }
    std::string reason = "it does not start";
    sr_channel* channel = nullptr;
    sr_dev_inst* device = sr_driver_init(context, driver) == SR_OK
                              ? open_device(words, driver, channel, &reason)
                              : nullptr;
    if (device == nullptr) {
        *error = name + ": " + reason;
        return nullptr;
    }
    sr_session* session = nullptr;
    sr_session_new(context, &session);
    sr_session_dev_add(session, device);
    // The rate the device settled on; a later SR_DF_META may still tell another.
    double rate_hz = static_cast<double>(kDefaultSampleRate);
    GVariant* rate = nullptr;
    if (sr_config_get(driver, device, nullptr, SR_CONF_SAMPLERATE, &rate) == SR_OK) {
        rate_hz = static_cast<double>(g_variant_get_uint64(rate));
        g_variant_unref(rate);
    }
    auto feed = std::make_shared<SigrokDevice>(words, session, channel, rate_hz);
    if (!feed->start(&reason)) {
        *error = name + ": " + reason;
        return nullptr;
    }
    return feed;
}

}  // namespace host
