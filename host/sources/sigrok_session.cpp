// Saved sigrok sessions read back, and the listing of what libsigrok and SDL find.
#include <SDL.h>

#include <algorithm>

#include "host/sources/live_sources.h"
#include "host/sources/sigrok_sources.h"

namespace host {

namespace {

// Collects one channel while a session replays. libsigrok hands its address back to the static
// callback as a plain pointer, so it must stay in place until the run is over.
struct SessionReader {
    sr_dev_inst* device = nullptr;
    sr_channel* channel = nullptr;
    SessionSamples samples;
    // Holds the volts of the latest analog packet only; take copies them on before the next packet
    // overwrites them.
    std::vector<float> block;

    static void on_packet(const sr_dev_inst* /*device*/, const sr_datafeed_packet* packet,
                          void* self) {
        static_cast<SessionReader*>(self)->take(*packet);
    }

    void take(const sr_datafeed_packet& packet) {
        const ChannelPacket read = read_channel_packet(packet, channel, block);
        // A packet without a rate keeps the one known so far; a later rate replaces an earlier
        // one.
        samples.rate_hz = read.rate_hz.value_or(samples.rate_hz);
        if (read.volts) {
            samples.volts.insert(samples.volts.end(), block.begin(), block.end());
        }
    }
};

}  // namespace

// Replays the whole file on the calling thread and returns when it is done, with all the channel's
// samples in memory. The channel number runs on across the devices of the session.
std::optional<SessionSamples> load_session_channel(const std::string& path, unsigned channel,
                                                   std::string* error) {
    sr_context* context = sigrok_source_context(error);
    if (context == nullptr) {
        return std::nullopt;
    }
    sr_session* session = nullptr;
    const int loaded = sr_session_load(context, path.c_str(), &session);
    if (loaded != SR_OK) {
        *error = "recording \"" + path + "\" is no sigrok session libsigrok can read (" +
                 sr_strerror(loaded) + ")";
        return std::nullopt;
    }
    GSList* devices = nullptr;
    // Gives a new list whose cells are freed here, while the devices in it belong to the session.
    sr_session_dev_list(session, &devices);
    SessionReader reader;
    std::size_t analog_count = 0;
    for (GSList* d = devices; d != nullptr; d = d->next) {
        auto* device = static_cast<sr_dev_inst*>(d->data);
        const std::vector<sr_channel*> analog = analog_channels(device);
        // With devices of 2 and 3 analog channels, channel 3 fails 3 < 2, then passes 3 < 5 and
        // takes index 3 - 2 = 1 of the second. The null test is needed once a channel is found:
        // channel 1 would pass again at the second device, and 1 - 2 would wrap round to a huge
        // index.
        if (reader.channel == nullptr && channel < analog_count + analog.size()) {
            reader.channel = analog[channel - analog_count];
            reader.device = device;
        }
        // Goes on counting after the channel is found, since the subtraction above and the error
        // below both need the running total.
        analog_count += analog.size();
    }
    if (reader.channel == nullptr) {
        g_slist_free(devices);
        sr_session_destroy(session);
        *error = "recording \"" + path + "\" holds " + std::to_string(analog_count) +
                 " analog channel(s), none #" + std::to_string(channel);
        return std::nullopt;
    }
    // The session's own rate, before it runs (its device tells it no more afterwards).
    GVariant* rate = nullptr;
    if (sr_config_get(sr_dev_inst_driver_get(reader.device), reader.device, nullptr,
                      SR_CONF_SAMPLERATE, &rate) == SR_OK) {
        // A starting value: a rate sent in a packet during the run replaces it.
        reader.samples.rate_hz = static_cast<double>(g_variant_get_uint64(rate));
        g_variant_unref(rate);
    }
    sr_session_datafeed_callback_add(session, &SessionReader::on_packet, &reader);
    // A failed start is not reported here; it leaves no samples, which the check after the run
    // turns into an error.
    if (sr_session_start(session) == SR_OK) {
        // Blocks until the file is played out, with each callback made on this thread, so the
        // reader needs no lock.
        sr_session_run(session);
    }
    // Copied now because the channel goes with its device when the session is destroyed, and the
    // error below still needs the name.
    const std::string channel_name = reader.channel->name;
    // The session opened its devices; destroying it does not close them.
    for (GSList* d = devices; d != nullptr; d = d->next) {
        // Has to come before the session is destroyed, which frees the devices.
        sr_dev_close(static_cast<sr_dev_inst*>(d->data));
    }
    g_slist_free(devices);
    sr_session_destroy(session);
    // A rate of zero or less counts as unknown: without it the samples cannot be placed in time.
    if (reader.samples.volts.empty() || reader.samples.rate_hz <= 0) {
        *error = "recording \"" + path + "\" has no samples of channel " + channel_name +
                 " at a known rate";
        return std::nullopt;
    }
    // The explicit move is needed because a member of a local is not moved by a plain return; the
    // samples would be copied.
    return std::move(reader.samples);
}

namespace {

// Appends to `out` and reports a missing context there as a line of text, so that the sound cards
// can still be listed after it.
void list_sigrok(std::string& out) {
    std::string error;
    sr_context* context = sigrok_source_context(&error);
    if (context == nullptr) {
        out += "  (" + error + ")\n";
        return;
    }
    sr_dev_driver** drivers = sr_driver_list(context);
    std::string without_devices;
    for (int n = 0; drivers != nullptr && drivers[n] != nullptr; ++n) {
        sr_dev_driver* driver = drivers[n];
        // Initialising comes first, as a driver cannot scan before it. A failure to start and an
        // empty scan both end as null and put the name in the closing line.
        GSList* devices =
            sr_driver_init(context, driver) == SR_OK ? sr_driver_scan(driver, nullptr) : nullptr;
        if (devices == nullptr) {
            without_devices += without_devices.empty() ? "" : " ";
            without_devices += driver->name;
            continue;
        }
        for (GSList* d = devices; d != nullptr; d = d->next) {
            auto* device = static_cast<sr_dev_inst*>(d->data);
            const char* vendor = sr_dev_inst_vendor_get(device);
            const char* model = sr_dev_inst_model_get(device);
            const char* conn = sr_dev_inst_connid_get(device);
            // Each of the three strings may be null and is then left out.
            out += "  " + std::string(driver->name) + ": " + (vendor ? vendor : "") + " " +
                   (model ? model : "") + (conn ? std::string(" at ") + conn : "") + "\n";
            const std::vector<sr_channel*> analog = analog_channels(device);
            // The printed number counts analog channels only, from zero for each device.
            for (std::size_t k = 0; k < analog.size(); ++k) {
                out += "    sigrok:" + std::string(driver->name) + "#" + std::to_string(k) + "   " +
                       analog[k]->name + "\n";
            }
            if (analog.empty()) {
                out += "    (no analog channels)\n";
            }
        }
        // Frees only the list cells; the devices in it are released by the clear that follows.
        g_slist_free(devices);
        sr_dev_clear(driver);  // the devices found are the driver's until cleared
    }
    out +=
        "  drivers that found nothing here (serial ones need conn=PORT): " + without_devices + "\n";
}

void list_sound_cards(std::string& out) {
    // SDL counts the starts of a subsystem, so the quit at the end undoes only this one and leaves
    // audio running if the program was already using it.
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
        out += "  (SDL audio does not start: " + std::string(SDL_GetError()) + ")\n";
        return;
    }
    // The 1 asks for capture devices rather than playback ones.
    const int count = SDL_GetNumAudioDevices(1);
    for (int n = 0; n < count; ++n) {
        // The name may be null when SDL cannot tell it, and "?" then stands in its place.
        const char* name = SDL_GetAudioDeviceName(n, 1);
        out += "  audio:" + std::string(name != nullptr ? name : "?") + "\n";
    }
    // SDL returns -1 when it cannot give an explicit list, so a negative count is treated like
    // zero.
    if (count <= 0) {
        out += "  (no capture device)\n";
    }
    out += "  (audio alone is the default device; #0 and #1 the left and right channels)\n";
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
}

}  // namespace

std::string list_sources() {
    std::string out = "libsigrok devices (sigrok:DRIVER[:KEY=VALUE...][#CHANNEL]):\n";
    list_sigrok(out);
    // SDL returns null while no audio driver is initialised, and a std::string must not be built
    // from null, hence the fallback word.
    out += "sound capture devices (audio[:DEVICE][#CHANNEL]), audio driver " +
           std::string(SDL_GetCurrentAudioDriver() ? SDL_GetCurrentAudioDriver() : "default") +
           ":\n";
    list_sound_cards(out);
    return out;
}

}  // namespace host
