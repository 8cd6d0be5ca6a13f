#include "host/sources/sample_stream.h"

#include <cmath>
#include <string>

#include "host/common/notices.h"

namespace host {

std::uint8_t SampleStream::sample_at(machine::MachineTime t) {
    ring_.play(t, [this](const Sample& sample) { last_code_ = sample.code; });
    if (const std::optional<std::string> why = ring_.take_end()) {
        tell_notice(name_, name_ + ": " + *why + "; the input holds its last code, " +
                               std::to_string(last_code_));
    }
    return last_code_;
}

}  // namespace host
