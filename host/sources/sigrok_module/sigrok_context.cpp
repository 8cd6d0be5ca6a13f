// libsigrok's one context for the run, and what the instrument and the listing both read of a
// device: its analog channels and the packets of one channel.
#include "host/sources/sigrok_module/sigrok_context.h"

#include <cstdlib>

namespace host {

sr_context* sigrok_source_context(std::string* error) {
    static sr_context* const context = [] {
        sr_context* made = nullptr;
        sr_log_loglevel_set(SR_LOG_ERR);
        if (sr_init(&made) != SR_OK) {
            return static_cast<sr_context*>(nullptr);
        }
        // The devices the drivers found are theirs until the context ends.
        std::atexit([] { sr_exit(sigrok_source_context(nullptr)); });
        return made;
    }();
    if (context == nullptr && error != nullptr) {
        *error = "libsigrok does not start";
    }
    return context;
}

ChannelPacket read_channel_packet(const sr_datafeed_packet& packet, const sr_channel* channel,
                                  std::vector<float>& volts) {
    ChannelPacket read;
    if (packet.type == SR_DF_META) {
        const auto* meta = static_cast<const sr_datafeed_meta*>(packet.payload);
        for (const GSList* c = meta->config; c != nullptr; c = c->next) {
            const auto* config = static_cast<const sr_config*>(c->data);
            if (config->key == SR_CONF_SAMPLERATE) {
                read.rate_hz = static_cast<double>(g_variant_get_uint64(config->data));
            }
        }
    } else if (packet.type == SR_DF_ANALOG) {
        const auto* analog = static_cast<const sr_datafeed_analog*>(packet.payload);
        if (analog->meaning != nullptr &&
            g_slist_find(analog->meaning->channels, channel) != nullptr) {
            volts.resize(analog->num_samples);
            read.volts = sr_analog_to_float(analog, volts.data()) == SR_OK;
        }
    }
    return read;
}

std::vector<sr_channel*> analog_channels(const sr_dev_inst* device) {
    std::vector<sr_channel*> found;
    for (GSList* c = sr_dev_inst_channels_get(device); c != nullptr; c = c->next) {
        auto* channel = static_cast<sr_channel*>(c->data);
        if (channel->type == SR_CHANNEL_ANALOG) {
            found.push_back(channel);
        }
    }
    return found;
}

}  // namespace host
