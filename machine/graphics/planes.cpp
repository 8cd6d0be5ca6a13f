#include "machine/graphics/planes.h"

#include <algorithm>

namespace machine {

void GraphicPlanes::reset() {
    // Field by field: a whole new block would pass 128 KB through the stack.
    block_->words.fill(0U);
    block_->write_mode(0);
    block_->tiles = {};
    written_.fill(~std::uint64_t{0});  // all of it is new to whoever looks
}

void GraphicPlanes::start_noting() {
    written_.fill(~std::uint64_t{0});
    noting_ = true;
    block_->note_stores(true);
}

void GraphicPlanes::map(IoBus& io) {
    io.map(kModePort, this);
    io.map(kTilePort, this);
    io.set_direct(this, kModePort, kTilePort);
}

std::optional<std::size_t> GraphicPlanes::plane_of(std::uint32_t physical) {
    const int k = window_of(physical);
    if (k < 0) {
        return std::nullopt;
    }
    return static_cast<std::size_t>(k);
}

// A word is its two bytes, low byte first; a word at the very end of a window has its high byte
// at the next address, in the next window if there is one (outside the windows it is dropped).
std::uint16_t GraphicPlanes::read_word(std::uint32_t physical) {
    return static_cast<std::uint16_t>(window_read(physical) | (window_read(physical + 1) << 8));
}

void GraphicPlanes::write_word(std::uint32_t physical, std::uint16_t value) {
    window_write(physical, static_cast<std::uint8_t>(value));
    window_write(physical + 1, static_cast<std::uint8_t>(value >> 8));
}

std::uint8_t GraphicPlanes::read(std::uint16_t /*port*/) {
    return 0xFF;  // the GRCG registers are write-only
}

}  // namespace machine
