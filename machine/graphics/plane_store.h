// The planes' words and the GRCG's registers as one block, with the mode's decoding: what a
// store and a load through the plane windows reach from one address.
#pragma once

#include <array>
#include <bit>
#include <cstdint>

namespace machine {

static_assert(std::endian::native == std::endian::little, "plane k is byte k of the word");

// What a mode byte makes of a store and a load through the plane windows. With the GRCG on
// (read-modify-write: the byte's bits of every enabled plane take the tiles; tile write: all
// bits of them do) the store changes one word; with it off, the byte goes into its window's
// plane. A load is the byte of the window's plane, or in tile-write mode the compare read.
// Decoded where the mode is written, so that a store and a load test one flag.
struct GrcgDecoded {
    // 0x01 in the lane (plane k in byte k) of each plane the mode leaves enabled: the stored
    // byte times this is the byte in every enabled lane.
    std::uint32_t lane_ones = 0x01010101U;
    // In tile-write mode all bits of the enabled lanes (not only the stored byte's), else none.
    std::uint32_t all_bits = ~0U;
    // A store goes onto every enabled plane: the GRCG is on and the planes do not note changed
    // offsets (a store then takes the slower way that notes it).
    bool grcg_stores = false;
    bool plain_loads = true;
    bool compare_loads = false;
};

// The decoding of each mode byte (bits 0-3 the planes disabled, bit 6 read-modify-write, bit 7
// on), while stores go directly and while they are noted.
inline constexpr std::array<std::array<GrcgDecoded, 256>, 2> kGrcgDecoded = [] {
    std::array<std::array<GrcgDecoded, 256>, 2> tables{};
    for (unsigned noted = 0; noted < 2; ++noted) {
        for (unsigned mode = 0; mode < 256; ++mode) {
            GrcgDecoded& decoded = tables[noted][mode];
            decoded.lane_ones = 0;
            for (unsigned k = 0; k < 4; ++k) {
                if ((mode & (1U << k)) == 0) {
                    decoded.lane_ones |= 0x01U << (k * 8);
                }
            }
            decoded.all_bits = (mode & 0x40U) == 0 ? decoded.lane_ones * 0xFFU : 0U;
            const bool on = (mode & 0x80U) != 0;
            decoded.grcg_stores = on && noted == 0;
            decoded.compare_loads = on && (mode & 0x40U) == 0;
            decoded.plain_loads = !decoded.compare_loads;
        }
    }
    return tables;
}();

// The planes' words and the GRCG's registers in one block, which a store through the windows
// reaches from one address: the mode's decoding, the tiles and the words at fixed offsets.
struct PlaneStore {
    static constexpr std::uint32_t kPlaneCount = 4;
    static constexpr std::uint32_t kPlaneSize = 0x8000;
    static constexpr std::uint32_t kOffsetMask = kPlaneSize - 1;
    static constexpr std::uint8_t kEnable = 0x80;
    static constexpr std::uint8_t kReadModifyWrite = 0x40;
    static constexpr std::uint8_t kPlaneDisableBits = 0x0F;

    // The windows A8000, B0000 and B8000 lie side by side; E0000 is the fourth.
    static constexpr std::uint32_t kFirstWindow = 0xA8000;
    static constexpr std::uint32_t kLastWindow = 0xE0000;

    // Whether `linear` (segment * 16 + offset, up to 10FFEFh) lies in one of the windows. Plain
    // arithmetic, so that with a constant segment the compiler knows the answer: A800 with a
    // 16-bit offset always lands in the first three windows (with the GRCG on, all the same).
    static constexpr bool in_windows(std::uint32_t linear) {
        return linear - kFirstWindow < 3 * kPlaneSize || linear - kLastWindow < kPlaneSize;
    }
    // The window of each 32 KB block of `linear`, plus one (1 to 4); 0 outside the windows.
    static constexpr std::array<std::uint8_t, 34> kWindowOfBlock = [] {
        std::array<std::uint8_t, 34> table{};
        table[kFirstWindow / kPlaneSize] = 1;
        table[kFirstWindow / kPlaneSize + 1] = 2;
        table[kFirstWindow / kPlaneSize + 2] = 3;
        table[kLastWindow / kPlaneSize] = 4;
        return table;
    }();
    // The window (0 to 3) of `linear`, or -1.
    static constexpr int window_of(std::uint32_t linear) {
        return kWindowOfBlock[linear / kPlaneSize] - 1;
    }

    GrcgDecoded decoded;
    // Tile k in byte k; a write to port 0x7E loads byte `next_tile`.
    std::array<std::uint8_t, kPlaneCount> tiles{};
    std::array<std::uint32_t, kPlaneSize> words{};
    std::uint8_t mode = 0;
    std::uint8_t next_tile = 0;
    // The decodings in use: kGrcgDecoded[1] once the planes note changed offsets.
    const GrcgDecoded* decodings = kGrcgDecoded[0].data();
    // Where a store goes into its window's own plane (the GRCG off): kWindowOfBlock, or no block
    // at all while the planes note changed offsets.
    std::array<std::uint8_t, 34> plain_store_windows = kWindowOfBlock;

    PlaneStore() = default;
    // What the platform's memory calls see while the current machine's planes are not reached
    // directly (a device sits in front of them): every access the slow way. All zero, so that it
    // takes no room in the program file.
    struct Detached {};
    constexpr explicit PlaneStore(Detached)
        : decoded{0, 0, false, false, false}, decodings(nullptr), plain_store_windows{} {}

    [[nodiscard]] std::uint32_t tile_word() const { return std::bit_cast<std::uint32_t>(tiles); }
    [[nodiscard]] bool grcg_enabled() const { return (mode & kEnable) != 0; }

    void write_mode(std::uint8_t value) {
        mode = value;
        next_tile = 0;  // a mode write restarts the tile rotation
        decoded = decodings[value];
    }
    void write_tile(std::uint8_t value) {
        const std::uint8_t k = next_tile;
        tiles[k] = value;
        next_tile = static_cast<std::uint8_t>((k + 1) % kPlaneCount);
    }
    void note_stores(bool noted) {
        decodings = kGrcgDecoded[noted ? 1 : 0].data();
        decoded = decodings[mode];
        plain_store_windows = noted ? std::array<std::uint8_t, 34>{} : kWindowOfBlock;
    }

    // A store through window `plane` at `offset`, as the GRCG makes it: GRCG off, the byte goes
    // into its window's plane; on, the lanes enabled change in the stored byte's bits (or all
    // bits) and take the tiles.
    void store(unsigned plane, std::uint32_t offset, std::uint8_t value) {
        if (!grcg_enabled()) {
            store_plain(plane, offset, value);
            return;
        }
        store_grcg(offset, value);
    }
    // A store through the windows at `linear` the way the mode and the noting decoded; false
    // where it must go the slower way (outside the windows, or noted). The GRCG's way first: it
    // needs no window, and the plain way's table also tells the windows from the rest.
    bool store_direct(std::uint32_t linear, std::uint8_t value) {
        if (decoded.grcg_stores && in_windows(linear)) [[likely]] {
            store_grcg(linear & kOffsetMask, value);
            return true;
        }
        if (const unsigned window = plain_store_windows[linear / kPlaneSize]; window != 0) {
            store_plain(window - 1, linear & kOffsetMask, value);
            return true;
        }
        return false;
    }
    [[nodiscard]] bool stores_direct(std::uint32_t linear) const {
        return (decoded.grcg_stores && in_windows(linear)) ||
               plain_store_windows[linear / kPlaneSize] != 0;
    }
    // A load the same way; false where it must go the slower way.
    bool load_direct(std::uint32_t linear, std::uint8_t& value) const {
        const unsigned window = kWindowOfBlock[linear / kPlaneSize];
        if (window != 0 && decoded.plain_loads) [[likely]] {
            value = load_plain(window - 1, linear & kOffsetMask);
            return true;
        }
        if (window != 0 && decoded.compare_loads) {
            value = load_compare(linear & kOffsetMask);
            return true;
        }
        return false;
    }
    // GRCG on: every window reaches the same planes.
    void store_grcg(std::uint32_t offset, std::uint8_t value) {
        const std::uint32_t mask = value * decoded.lane_ones | decoded.all_bits;
        std::uint32_t& word = words[offset];
        word ^= (word ^ tile_word()) & mask;
    }
    void store_plain(unsigned plane, std::uint32_t offset, std::uint8_t value) {
        bytes()[offset * kPlaneCount + plane] = value;
    }

    [[nodiscard]] std::uint8_t load(unsigned plane, std::uint32_t offset) const {
        if (!grcg_enabled() || (mode & kReadModifyWrite) != 0) {
            return load_plain(plane, offset);
        }
        return load_compare(offset);
    }
    [[nodiscard]] std::uint8_t load_plain(unsigned plane, std::uint32_t offset) const {
        return bytes()[offset * kPlaneCount + plane];
    }
    // Compare read: bits where every enabled plane matches its tile.
    [[nodiscard]] std::uint8_t load_compare(std::uint32_t offset) const {
        std::uint32_t match = ~(words[offset] ^ tile_word()) | ~(decoded.lane_ones * 0xFFU);
        match &= match >> 16;
        match &= match >> 8;
        return static_cast<std::uint8_t>(match);
    }

  private:
    std::uint8_t* bytes() { return reinterpret_cast<std::uint8_t*>(words.data()); }
    [[nodiscard]] const std::uint8_t* bytes() const {
        return reinterpret_cast<const std::uint8_t*>(words.data());
    }
};

}  // namespace machine
