#include "machine/graphics/planes.h"

namespace machine {

namespace {

constexpr std::array<std::uint32_t, GraphicPlanes::kPlaneCount> kWindowBase{0xA8000, 0xB0000,
                                                                            0xB8000, 0xE0000};

}  // namespace

void GraphicPlanes::reset() {
    for (Plane& p : planes_) {
        p.fill(0);
    }
    mode_ = 0;
    tiles_.fill(0);
    next_tile_ = 0;
}

void GraphicPlanes::attach(IoBus& io) {
    reset();
    io.map(kModePort, this);
    io.map(kTilePort, this);
}

std::optional<std::size_t> GraphicPlanes::plane_of(std::uint32_t physical) {
    for (std::size_t k = 0; k < kPlaneCount; ++k) {
        if (physical >= kWindowBase[k] && physical < kWindowBase[k] + kPlaneSize) {
            return k;
        }
    }
    return std::nullopt;
}

void GraphicPlanes::store(std::size_t plane, std::uint32_t offset, std::uint8_t value) {
    if (!grcg_enabled()) {
        planes_[plane][offset] = value;
        return;
    }
    const bool read_modify_write = (mode_ & kReadModifyWrite) != 0;
    for (std::size_t k = 0; k < kPlaneCount; ++k) {
        if ((mode_ & (1U << k)) != 0) {
            continue;  // plane kept from writing
        }
        std::uint8_t& byte = planes_[k][offset];
        byte = read_modify_write ? static_cast<std::uint8_t>((byte & ~value) | (tiles_[k] & value))
                                 : tiles_[k];
    }
}

std::uint8_t GraphicPlanes::load(std::size_t plane, std::uint32_t offset) const {
    if (!grcg_enabled() || (mode_ & kReadModifyWrite) != 0) {
        return planes_[plane][offset];
    }
    // Compare read: bits where every enabled plane matches its tile.
    unsigned match = 0xFF;
    for (std::size_t k = 0; k < kPlaneCount; ++k) {
        if ((mode_ & (1U << k)) == 0) {
            match &= ~static_cast<unsigned>(planes_[k][offset] ^ tiles_[k]);
        }
    }
    return static_cast<std::uint8_t>(match);
}

std::uint8_t GraphicPlanes::read_byte(std::uint32_t physical) {
    const std::optional<std::size_t> k = plane_of(physical);
    return k ? load(*k, physical - kWindowBase[*k]) : std::uint8_t{0xFF};
}

void GraphicPlanes::write_byte(std::uint32_t physical, std::uint8_t value) {
    if (const std::optional<std::size_t> k = plane_of(physical)) {
        store(*k, physical - kWindowBase[*k], value);
    }
}

// A word is its two bytes, low byte first; a word at the very end of a window has its high byte
// at the next address, in the next window if there is one (outside the windows it is dropped).
std::uint16_t GraphicPlanes::read_word(std::uint32_t physical) {
    return static_cast<std::uint16_t>(read_byte(physical) | (read_byte(physical + 1) << 8));
}

void GraphicPlanes::write_word(std::uint32_t physical, std::uint16_t value) {
    write_byte(physical, static_cast<std::uint8_t>(value));
    write_byte(physical + 1, static_cast<std::uint8_t>(value >> 8));
}

std::uint8_t GraphicPlanes::read(std::uint16_t /*port*/) {
    return 0xFF;  // the GRCG registers are write-only
}

void GraphicPlanes::write(std::uint16_t port, std::uint8_t value) {
    if (port == kModePort) {
        mode_ = value;
        next_tile_ = 0;  // a mode write restarts the tile rotation
    } else if (port == kTilePort) {
        tiles_[next_tile_] = value;
        next_tile_ = (next_tile_ + 1) % kPlaneCount;
    }
}

}  // namespace machine
