/*
 * Joins the planes, the GDC and the palette into one device that is reset, mapped and inspected as
 * a whole. A BIOS mode set reaches the GDC by way of its parameter RAM, and state gathers a JSON
 * snapshot from all three without changing them.
 */
#include "machine/graphics/graphics.h"
#include "machine/state_text.h"

#include <algorithm>
#include <cstdio>
#include <string>

#include <nlohmann/json.hpp>

#include "machine/memory.h"

namespace machine {

namespace {

constexpr std::uint32_t kGdcClockByte = 0x054D;
constexpr std::uint8_t kGdc5MhzBit = 0x20;

// Sixteen digits with leading zeros, so 255 ends in 00ff. A string keeps all 64 bits, where JSON
// readers that use doubles lose precision above 2^53.
std::string hex64(std::uint64_t value) {
    char text[20];
    std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(value));
    return text;
}

}  // namespace

void Graphics::reset() {
    planes_.reset();
    gdc_.reset();
    palette_.reset();
    // Has to follow the GDC's reset, which clears the parameter RAM that this call fills. The
    // display itself stays off.
    bios_set_display_mode(0xC0);
}

void Graphics::map(IoBus& io, Memory& memory) {
    planes_.map(io);
    memory.attach_graphics(&planes_);
    gdc_.map(io);
    palette_.map(io);
}

void Graphics::bios_set_display_mode(std::uint8_t mode) {
    display_mode_ = mode;
    // The bit is read at each mode set, so a later change of it takes effect with the next one.
    // When set, parameter byte 3 becomes 0x59 instead of 0x19.
    const bool im = (*work_area_.raw(kGdcClockByte) & kGdc5MhzBit) != 0;
    gdc_.load_full_screen_area(im);
}

std::uint64_t Graphics::plane_hash(std::size_t k) const {
    Fnv1a64 hash;
    hash.add_all(planes_.plane(k));
    return hash.value;
}

// Stops at the first plane with a byte that is not zero.
bool Graphics::planes_empty() const {
    for (std::size_t k = 0; k < GraphicPlanes::kPlaneCount; ++k) {
        const auto p = planes_.plane(k);
        if (std::any_of(p.begin(), p.end(), [](std::uint8_t b) { return b != 0; })) {
            return false;
        }
    }
    return true;
}

// The planes appear as one hash each, enough to compare two states but not to restore them. The
// display start is a byte offset, while the parameter RAM beside it holds a word address.
nlohmann::json Graphics::state() const {
    nlohmann::json palette = nlohmann::json::array();
    for (const AnalogColour& c : palette_.analog()) {
        palette.push_back({c.red, c.green, c.blue});
    }
    nlohmann::json hashes = nlohmann::json::array();
    for (std::size_t k = 0; k < GraphicPlanes::kPlaneCount; ++k) {
        hashes.push_back(hex64(plane_hash(k)));
    }
    const auto& ram = gdc_.parameter_ram();
    return {
        {"mode_port", palette_.mode_port()},
        {"analog_mode", palette_.analog_mode()},
        {"grcg_mode", planes_.grcg_mode()},
        {"grcg_tiles", planes_.grcg_tiles()},
        {"display_enabled", gdc_.display_enabled()},
        {"display_mode", display_mode_},
        {"display_start", gdc_.display_start_offset()},
        {"gdc_parameter_ram", std::vector<std::uint8_t>(ram.begin(), ram.end())},
        {"palette", palette},
        {"digital_palette", palette_.digital()},
        {"plane_fnv1a", hashes},
        {"planes_empty", planes_empty()},
    };
}

}  // namespace machine
