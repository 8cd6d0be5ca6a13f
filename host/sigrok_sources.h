// libsigrok, for the sources: one context for the run, an instrument's analog channel picked by
// its place among the analog channels, and the samples of a saved session.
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

// Every sample of the CHANNEL-th analog channel of a saved session (.sr), in volts, and the
// session's sample rate. nullopt with a one-line reason.
struct SessionSamples {
    std::vector<float> volts;
    double rate_hz = 0;
};
std::optional<SessionSamples> load_session_channel(const std::string& path, unsigned channel,
                                                   std::string* error);

}  // namespace host
