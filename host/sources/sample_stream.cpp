/*
 * Each call plays the samples due by then, keeps the newest code and tells of the source's end;
 * with nothing new the code repeats.
 */
#include "host/sources/sample_stream.h"
#include "host/common/messages.h"

#include <cmath>

namespace host {

std::uint8_t SampleStream::sample_at(machine::MachineTime t) {
    ring_.play(t, [this](const Sample& sample) { last_code_ = sample.code; });
    if (const std::optional<std::string> why = ring_.take_end()) {
        tell(name_ + ": " + *why + "; the input holds its last code, " +
             std::to_string(last_code_));
    }
    return last_code_;
}

}  // namespace host
