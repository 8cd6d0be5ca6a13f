// libsigrok, for the sources: one context for the run, a device's analog channels in their order,
// and what a packet says of one of them (the instrument's reader and the listing use them).
#pragma once

#include <libsigrok/libsigrok.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace host {

// The context, made once; nullptr with the reason when libsigrok does not start.
sr_context* sigrok_source_context(std::string* error);

// The analog channels of a device, in their order.
std::vector<sr_channel*> analog_channels(const sr_dev_inst* device);

// What a packet of a running session says of one analog channel: a sample rate (SR_DF_META), or
// its volts (SR_DF_ANALOG), put in `volts`.
struct ChannelPacket {
    std::optional<double> rate_hz;
    bool volts = false;
};
ChannelPacket read_channel_packet(const sr_datafeed_packet& packet, const sr_channel* channel,
                                  std::vector<float>& volts);

}  // namespace host
