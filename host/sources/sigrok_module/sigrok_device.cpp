// An instrument through libsigrok's C API: the driver found, the first device it finds opened with
// only the chosen analog channel, the options set, and its session run on a thread of its own.
#include "host/sources/sigrok_module/sigrok_device.h"

#include <cstdint>
#include <optional>
#include <thread>

#include "host/common/words.h"
#include "host/sources/sigrok_module/sigrok_context.h"

namespace host::sigrok {

// The session of one opened device and the thread that runs it.
struct Device {
    // Made in open_device and owned here; close_device destroys it.
    sr_session* session = nullptr;
    // Belongs to the device instance, not to this struct; on_packet uses it to pick out the
    // packets that matter.
    sr_channel* channel = nullptr;
    // Copied in before the thread starts, so the thread reads it without a lock.
    DeviceSink sink;
    // Reused for each analog packet, so the pointer given to the sink holds good only during that
    // call.
    std::vector<float> volts;
    // Joinable only after start_device has succeeded, which is how close_device knows whether
    // there is a run to stop.
    std::thread thread;
};

namespace {

// A rate the board can follow unless the words give one.
constexpr std::uint64_t kDefaultSampleRate = 10'000;

// Turns the text of an option into the GVariant type libsigrok expects for its key. The result
// carries a floating reference; nullopt means the text does not parse or the type is not one
// handled here.
std::optional<GVariant*> variant_of(int datatype, const std::string& value) {
    switch (datatype) {
        case SR_T_UINT64: {
            std::uint64_t number = 0;
            // Accepts size suffixes, so "10k" becomes 10000.
            if (sr_parse_sizestring(value.c_str(), &number) != SR_OK) {
                return std::nullopt;
            }
            return g_variant_new_uint64(number);
        }
        case SR_T_STRING:
            return g_variant_new_string(value.c_str());
        case SR_T_BOOL:
            // A word other than these three, a misspelt one included, means false and is not
            // refused.
            return g_variant_new_boolean(value == "on" || value == "1" || value == "true");
        case SR_T_FLOAT: {
            const std::optional<double> number = parse_number(value);
            return number ? std::optional<GVariant*>{g_variant_new_double(*number)} : std::nullopt;
        }
        case SR_T_INT32: {
            const std::optional<double> number = parse_number(value);
            // The cast drops a fraction: 2.9 is stored as 2.
            return number
                       ? std::optional<GVariant*>{g_variant_new_int32(static_cast<gint32>(*number))}
                       : std::nullopt;
        }
        default:
            return std::nullopt;
    }
}

// Tells whether the driver wants this key while it looks for devices rather than on an opened
// device. A driver without scan options may give a null list, which counts as "no".
bool is_scan_option(sr_dev_driver* driver, std::uint32_t key) {
    GArray* keys = sr_driver_scan_options_list(driver);
    bool found = false;
    for (guint n = 0; keys != nullptr && n < keys->len; ++n) {
        found = found || g_array_index(keys, std::uint32_t, n) == key;
    }
    if (keys != nullptr) {
        // The list was allocated for the caller; TRUE frees its elements along with the array.
        g_array_free(keys, TRUE);
    }
    return found;
}

// The list ends with a null pointer. The name must match exactly, case included.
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
    // Turns the floating reference into one held here. Without it the first sr_config_set would
    // consume the value, and the later tries on the channel groups would use freed memory.
    g_variant_ref_sink(value);
    // The device as a whole is asked first; a group is tried only when that is refused, and the
    // loop ends at the first group that accepts.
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

// The request's KEY=VALUE options, split into the driver's scan options and the device's.
struct SigrokOptions {
    GSList* scan = nullptr;  // of sr_config, freed by the destructor
    // Kept in the order of the request and applied in that order once the device is open.
    std::vector<std::pair<const sr_key_info*, GVariant*>> device;
    SigrokOptions() = default;
    // Not copyable, because two objects would free the same scan list.
    SigrokOptions(const SigrokOptions&) = delete;
    SigrokOptions& operator=(const SigrokOptions&) = delete;
    ~SigrokOptions() { g_slist_free_full(scan, g_free); }
};

// Looks each key up by libsigrok's own name for it, converts the value to that key's type and
// files it by what the driver accepts at scan time. An unknown key and an unreadable value end the
// same way, with the option quoted in the error.
bool sort_options(const DeviceRequest& request, sr_dev_driver* driver, SigrokOptions& options,
                  std::string* error) {
    for (const auto& [key, value] : request.options) {
        const sr_key_info* info = sr_key_info_name_get(SR_KEY_CONFIG, key.c_str());
        const std::optional<GVariant*> variant =
            info == nullptr ? std::nullopt : variant_of(info->datatype, value);
        if (!variant) {
            *error = "option \"" + key + "=" + value + "\" is not understood";
            return false;
        }
        if (is_scan_option(driver, info->key)) {
            // Allocated with glib because the destructor frees the entries with g_free.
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
sr_dev_inst* open_device(const DeviceRequest& request, sr_dev_driver* driver, sr_channel*& channel,
                         std::string* error) {
    // Lives to the end of the function, so the scan list is still there while the driver scans and
    // is freed on each return path.
    SigrokOptions options;
    if (!sort_options(request, driver, options, error)) {
        return nullptr;
    }
    // The scan gets only the options that say where to look; the others need an open device and
    // wait until below.
    GSList* devices = sr_driver_scan(driver, options.scan);
    if (devices == nullptr) {
        *error = "it finds no device";
        return nullptr;
    }
    auto* device = static_cast<sr_dev_inst*>(devices->data);
    // Frees only the list cells. The device instances stay with the driver, so `device` remains
    // valid.
    g_slist_free(devices);
    const std::vector<sr_channel*> analog = analog_channels(device);
    // The number counts analog channels from zero: with four of them, 0 to 3 pass and 4 is
    // refused. Checking before the device is opened leaves nothing to close on this path.
    if (request.channel >= analog.size()) {
        *error = "the device has " + std::to_string(analog.size()) + " analog channel(s), none #" +
                 std::to_string(request.channel);
        return nullptr;
    }
    if (sr_dev_open(device) != SR_OK) {
        *error = "the device does not open";
        return nullptr;
    }
    channel = analog[request.channel];
    // Goes through the logic channels as well as the analog ones, so that all but the chosen one
    // are switched off.
    for (GSList* c = sr_dev_inst_channels_get(device); c != nullptr; c = c->next) {
        auto* each = static_cast<sr_channel*>(c->data);
        sr_dev_channel_enable(each, each == channel);
    }
    // Set before the request's options so that a samplerate among them replaces it. The result is
    // ignored on purpose: a device whose rate cannot be set may still be used.
    set_device_option(device, channel, SR_CONF_SAMPLERATE,
                      g_variant_new_uint64(kDefaultSampleRate));
    for (const auto& [info, value] : options.device) {
        // Unlike the default rate, an option that was asked for must be taken, or the opening
        // fails.
        if (!set_device_option(device, channel, info->key, value)) {
            *error = std::string("the device does not take ") + info->id;
            // The device is open by now, so this failure has to close it.
            sr_dev_close(device);
            return nullptr;
        }
    }
    return device;
}

// Runs on the session's thread, inside sr_session_run. A packet that tells neither a rate nor
// volts of the chosen channel passes without a call to the sink.
void on_packet(const sr_dev_inst* /*device*/, const sr_datafeed_packet* packet, void* opened) {
    auto& device = *static_cast<Device*>(opened);
    const ChannelPacket read = read_channel_packet(*packet, device.channel, device.volts);
    if (read.rate_hz) {
        device.sink.rate(device.sink.self, *read.rate_hz);
    }
    if (read.volts) {
        device.sink.volts(device.sink.self, device.volts.data(), device.volts.size());
    }
}

}  // namespace

// Finds the driver, opens its device and wraps it in a session that is not yet running. On success
// the caller owns the result and gives it back through close_device; on failure it gets nullptr
// and a reason prefixed with the driver's name.
Device* open_device(const DeviceRequest& request, double* rate_hz, std::string* error) {
    const std::string name = "sigrok driver \"" + request.driver + "\"";
    sr_context* context = sigrok_source_context(error);
    sr_dev_driver* driver = context == nullptr ? nullptr : find_driver(context, request.driver);
    // Without a context, sigrok_source_context has already written the reason, so it is kept as it
    // is.
    if (driver == nullptr) {
        *error = context == nullptr ? *error : name + " is not in libsigrok (--list-sources)";
        return nullptr;
    }
    // Stands when sr_driver_init fails; the inner open_device replaces it with its own reason.
    std::string reason = "it does not start";
    sr_channel* channel = nullptr;
    // The driver must be initialised before it can scan, hence the order of the two calls.
    sr_dev_inst* device = sr_driver_init(context, driver) == SR_OK
                              ? open_device(request, driver, channel, &reason)
                              : nullptr;
    if (device == nullptr) {
        *error = name + ": " + reason;
        return nullptr;
    }
    auto* opened = new Device{};
    opened->channel = channel;
    sr_session_new(context, &opened->session);
    sr_session_dev_add(opened->session, device);
    // The rate the device settled on; a later SR_DF_META may still tell another.
    *rate_hz = static_cast<double>(kDefaultSampleRate);
    GVariant* rate = nullptr;
    if (sr_config_get(driver, device, nullptr, SR_CONF_SAMPLERATE, &rate) == SR_OK) {
        *rate_hz = static_cast<double>(g_variant_get_uint64(rate));
        // sr_config_get hands over a reference that the caller must release.
        g_variant_unref(rate);
    }
    return opened;
}

// When this returns false no thread has been started, but the device still exists and must still
// go to close_device.
bool start_device(Device* device, const DeviceSink& sink, std::string* error) {
    // Stored before the callback is added, since on_packet calls through it.
    device->sink = sink;
    sr_session_datafeed_callback_add(device->session, &on_packet, device);
    const int started = sr_session_start(device->session);
    if (started != SR_OK) {
        *error = std::string("the acquisition does not start: ") + sr_strerror(started);
        return false;
    }
    // sr_session_run blocks until the session ends, by itself or through sr_session_stop. So
    // `ended` is also called during close_device, and what sink.self points to must live until
    // close_device returns.
    device->thread = std::thread([device] {
        sr_session_run(device->session);
        device->sink.ended(device->sink.self);
    });
    return true;
}

// Ends the run if there is one, then frees everything; `device` must not be used afterwards.
void close_device(Device* device) {
    if (device->thread.joinable()) {
        sr_session_stop(device->session);
        // Waits for the last callback. The thread uses both the session and the Device, so neither
        // may go before it has finished.
        device->thread.join();
    }
    sr_session_destroy(device->session);
    delete device;
}

}  // namespace host::sigrok
