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

}  // namespace host
