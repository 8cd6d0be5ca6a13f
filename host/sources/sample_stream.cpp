#include "host/sources/sample_stream.h"

#include <cmath>
#include <cstdio>

namespace host {

std::uint8_t SampleStream::sample_at(machine::MachineTime t) {
    ring_.play(t, [this](const Sample& sample) { last_code_ = sample.code; });
    if (const std::optional<std::string> why = ring_.take_end()) {
        std::fprintf(stderr, "%s: %s; the input holds its last code, %u\n", name_.c_str(),
                     why->c_str(), static_cast<unsigned>(last_code_));
    }
    return last_code_;
}

std::uint8_t code_of_volts(double volts, double low, double high) {
    const double code = std::round((volts - low) * 255.0 / (high - low));
    if (!(code > 0)) {
        return 0;
    }
    return code >= 255 ? std::uint8_t{255} : static_cast<std::uint8_t>(code);
}

std::uint8_t code_of_full_scale(double value) {
    const double code = std::round(value * 128.0 + 128.0);
    if (!(code > 0)) {
        return 0;
    }
    return code >= 255 ? std::uint8_t{255} : static_cast<std::uint8_t>(code);
}

}  // namespace host
