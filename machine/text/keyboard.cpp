/*
 * Bytes leave in the order they came; a full queue refuses the new byte and counts it, keeping
 * those already waiting.
 */
#include "machine/text/keyboard.h"

namespace machine::text {

bool TypeAhead::push(std::uint8_t byte) {
    if (bytes_.size() >= kCapacity) {
        ++dropped_;
        return false;
    }
    bytes_.push_back(byte);
    return true;
}

std::optional<std::uint8_t> TypeAhead::pop() {
    if (bytes_.empty()) {
        return std::nullopt;
    }
    const std::uint8_t b = bytes_.front();
    bytes_.pop_front();
    return b;
}

}  // namespace machine::text
