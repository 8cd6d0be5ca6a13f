// The four 32 KB graphic planes and the GRCG in front of them.
//
// Plane k is seen through its own window (A800, B000, B800, E000). With the GRCG off every window
// is plain memory of its plane. With the GRCG on, a store through any window acts at that offset on
// all planes the mode register leaves enabled: in read-modify-write mode the stored byte is a mask
// that lets the tile bits in, in tile-write mode the tiles are written whole. A read in
// read-modify-write mode is plain memory; in tile-write mode it is the compare read (a 1 where
// every enabled plane equals its tile).
//
// The four planes' bytes of one offset lie side by side in one 32-bit word (plane k in byte k), so
// that a GRCG store, a compare read and the composition of a frame each touch one word.
#pragma once

#include <array>
#include <bit>
#include <cstdint>
#include <iterator>
#include <memory>
#include <optional>
#include <vector>

#include "machine/io_bus.h"
#include "machine/memory.h"

namespace machine {

static_assert(std::endian::native == std::endian::little, "plane k is byte k of the word");

// One plane seen as 32768 bytes: the bytes of plane k among the interleaved words.
template <typename Byte>
class PlaneView {
  public:
    class Iterator {
      public:
        using iterator_category = std::forward_iterator_tag;
        using value_type = std::uint8_t;
        using difference_type = std::ptrdiff_t;
        using pointer = Byte*;
        using reference = Byte&;
        Iterator() = default;
        explicit Iterator(Byte* at) : at_(at) {}
        Byte& operator*() const { return *at_; }
        Iterator& operator++() {
            at_ += 4;
            return *this;
        }
        Iterator operator++(int) {
            Iterator before = *this;
            at_ += 4;
            return before;
        }
        friend bool operator==(const Iterator&, const Iterator&) = default;

      private:
        Byte* at_ = nullptr;
    };

    explicit PlaneView(Byte* first) : first_(first) {}
    Byte& operator[](std::size_t offset) const { return first_[offset * 4]; }
    [[nodiscard]] Iterator begin() const { return Iterator(first_); }
    [[nodiscard]] Iterator end() const { return Iterator(first_ + 4 * 0x8000); }
    [[nodiscard]] static constexpr std::size_t size() { return 0x8000; }
    void fill(std::uint8_t value) const {
        for (Byte& byte : *this) {
            byte = value;
        }
    }

  private:
    Byte* first_;
};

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

class GraphicPlanes final : public MemoryDevice, public IoDevice {
  public:
    static constexpr std::size_t kPlaneCount = PlaneStore::kPlaneCount;
    static constexpr std::uint32_t kPlaneSize = PlaneStore::kPlaneSize;
    static constexpr std::uint32_t kOffsetMask = PlaneStore::kOffsetMask;
    static constexpr std::uint16_t kModePort = 0x7C;
    static constexpr std::uint16_t kTilePort = 0x7E;

    static constexpr std::uint8_t kEnable = PlaneStore::kEnable;
    static constexpr std::uint8_t kReadModifyWrite = PlaneStore::kReadModifyWrite;
    static constexpr std::uint8_t kPlaneDisableBits = PlaneStore::kPlaneDisableBits;

    GraphicPlanes() = default;
    GraphicPlanes(const GraphicPlanes&) = delete;
    GraphicPlanes& operator=(const GraphicPlanes&) = delete;

    void reset();
    void map(IoBus& io);

    // --- the plane windows (physical addresses) ---
    std::uint8_t read_byte(std::uint32_t physical) override { return window_read(physical); }
    void write_byte(std::uint32_t physical, std::uint8_t value) override {
        window_write(physical, value);
    }
    std::uint16_t read_word(std::uint32_t physical) override;
    void write_word(std::uint32_t physical, std::uint16_t value) override;

    // The same, without the virtual call: the platform's memory calls come here directly.
    std::uint8_t window_read(std::uint32_t physical) const {
        const int k = window_of(physical);
        return k < 0 ? std::uint8_t{0xFF} : load(static_cast<unsigned>(k), physical & kOffsetMask);
    }
    void window_write(std::uint32_t physical, std::uint8_t value) {
        const int k = window_of(physical);
        if (k >= 0) {
            store(static_cast<unsigned>(k), physical & kOffsetMask, value);
        }
    }

    // --- the GRCG ports ---
    std::uint8_t read(std::uint16_t port) override;
    // Inline: the program writes the mode and four tiles for every line it draws. The mode is
    // decoded here into the form a store takes, so that the store itself does not look at it.
    void write(std::uint16_t port, std::uint8_t value) override {
        if (port == kModePort) {
            block_->write_mode(value);
        } else if (port == kTilePort) {
            block_->write_tile(value);
        }
    }

    // The window of `physical`: plane index, or nothing outside the four windows.
    static std::optional<std::size_t> plane_of(std::uint32_t physical);

    [[nodiscard]] PlaneView<const std::uint8_t> plane(std::size_t k) const {
        return PlaneView<const std::uint8_t>(bytes() + k);
    }
    [[nodiscard]] PlaneView<std::uint8_t> plane(std::size_t k) {
        return PlaneView<std::uint8_t>(bytes() + k);
    }
    // The four planes' bytes at `offset`, plane k in bits 8k..8k+7.
    [[nodiscard]] std::uint32_t quad(std::uint32_t offset) const { return block_->words[offset]; }

    [[nodiscard]] std::uint8_t grcg_mode() const { return block_->mode; }
    [[nodiscard]] std::array<std::uint8_t, kPlaneCount> grcg_tiles() const { return block_->tiles; }
    [[nodiscard]] bool grcg_enabled() const { return block_->grcg_enabled(); }

    // Offsets stored to since the last `take_written`, one bit each (for the window, which draws
    // only what changed). Direct writes through `plane(k)` are not noted. Stores are noted only
    // once something has asked: the first call gives every offset.
    using WrittenSet = std::array<std::uint64_t, kPlaneSize / 64>;
    void take_written(WrittenSet& out) {
        if (!noting_) {
            start_noting();
        }
        out = written_;
        written_.fill(0);
    }
    [[nodiscard]] bool noting() const { return noting_; }

    // 0..3 for the windows A8000, B0000, B8000, E0000; -1 elsewhere (any 20-bit address).
    static constexpr int window_of(std::uint32_t physical) {
        return PlaneStore::window_of(physical);
    }

    // A store or load through window `plane` at `offset`, as the GRCG makes it; a store is noted
    // while something reads the changed offsets.
    void store(unsigned plane, std::uint32_t offset, std::uint8_t value) {
        if (noting_) {
            written_[offset >> 6] |= std::uint64_t{1} << (offset & 63);
        }
        block_->store(plane, offset, value);
    }
    [[nodiscard]] std::uint8_t load(unsigned plane, std::uint32_t offset) const {
        return block_->load(plane, offset);
    }

    // The words and registers, for the platform's memory calls, which reach the current
    // machine's block directly (and store through it only while nothing notes changes).
    PlaneStore& block() { return *block_; }

  private:
    // Out of line: once in a run.
    void start_noting();

    std::uint8_t* bytes() { return reinterpret_cast<std::uint8_t*>(block_->words.data()); }
    [[nodiscard]] const std::uint8_t* bytes() const {
        return reinterpret_cast<const std::uint8_t*>(block_->words.data());
    }

    // On the heap: the machine object stays small enough for a test's stack.
    std::unique_ptr<PlaneStore> block_ = std::make_unique<PlaneStore>();
    bool noting_ = false;
    WrittenSet written_{};
};

}  // namespace machine
