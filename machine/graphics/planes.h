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

// What a store through the plane windows does with the GRCG on, as its mode register leaves it
// (with it off a window's store writes the byte into its own plane). Read-modify-write: the
// byte's bits of every enabled plane take the tiles. Tile write: all bits of them do.
struct GrcgStoreForm {
    // The lanes (plane k in byte k) of the planes the mode leaves enabled: a store through any
    // window may change them.
    std::uint32_t enabled = ~0U;
    // All bits of those lanes (not only the stored byte's).
    std::uint32_t all_bits = ~0U;
};

// The form of each mode byte (bits 0-3 the planes disabled, bit 6 read-modify-write).
inline constexpr std::array<GrcgStoreForm, 256> kGrcgStoreForms = [] {
    std::array<GrcgStoreForm, 256> forms{};
    for (unsigned mode = 0; mode < forms.size(); ++mode) {
        std::uint32_t enabled = 0;
        for (unsigned k = 0; k < 4; ++k) {
            if ((mode & (1U << k)) == 0) {
                enabled |= 0xFFU << (k * 8);
            }
        }
        forms[mode].enabled = enabled;
        forms[mode].all_bits = (mode & 0x40U) == 0 ? ~0U : 0U;
    }
    return forms;
}();

// The planes' words and the GRCG's registers in one block, which a store through the windows
// reaches from one address: the store form decoded from the mode, the tiles, the words.
struct PlaneStore {
    static constexpr std::uint32_t kPlaneCount = 4;
    static constexpr std::uint32_t kPlaneSize = 0x8000;
    static constexpr std::uint8_t kEnable = 0x80;
    static constexpr std::uint8_t kReadModifyWrite = 0x40;
    static constexpr std::uint8_t kPlaneDisableBits = 0x0F;

    GrcgStoreForm form;
    // Tile k in byte k; a write to port 0x7E loads byte `next_tile`.
    std::array<std::uint8_t, kPlaneCount> tiles{};
    std::uint8_t mode = 0;
    std::uint8_t next_tile = 0;
    std::array<std::uint32_t, kPlaneSize> words{};

    [[nodiscard]] std::uint32_t tile_word() const { return std::bit_cast<std::uint32_t>(tiles); }
    [[nodiscard]] bool grcg_enabled() const { return (mode & kEnable) != 0; }

    void write_mode(std::uint8_t value) {
        mode = value;
        next_tile = 0;  // a mode write restarts the tile rotation
        form = kGrcgStoreForms[value];
    }
    void write_tile(std::uint8_t value) {
        const std::uint8_t k = next_tile;
        tiles[k] = value;
        next_tile = static_cast<std::uint8_t>((k + 1) % kPlaneCount);
    }

    // A store through window `plane` at `offset`, as the GRCG makes it: GRCG off, the byte goes
    // into its window's plane; on, the lanes enabled change in the stored byte's bits (or all
    // bits) and take the tiles.
    void store(unsigned plane, std::uint32_t offset, std::uint8_t value) {
        if (!grcg_enabled()) {
            reinterpret_cast<std::uint8_t*>(words.data())[offset * kPlaneCount + plane] = value;
            return;
        }
        // GRCG on: every window reaches the same planes.
        const std::uint32_t mask = (value * 0x01010101U | form.all_bits) & form.enabled;
        std::uint32_t& word = words[offset];
        word ^= (word ^ tile_word()) & mask;
    }

    [[nodiscard]] std::uint8_t load(unsigned plane, std::uint32_t offset) const {
        const std::uint32_t word = words[offset];
        if (!grcg_enabled() || (mode & kReadModifyWrite) != 0) {
            return static_cast<std::uint8_t>(word >> (plane * 8));
        }
        // Compare read: bits where every enabled plane matches its tile.
        std::uint32_t match = ~(word ^ tile_word()) | ~form.enabled;
        match &= match >> 16;
        match &= match >> 8;
        return static_cast<std::uint8_t>(match);
    }
};

class GraphicPlanes final : public MemoryDevice, public IoDevice {
  public:
    static constexpr std::size_t kPlaneCount = PlaneStore::kPlaneCount;
    static constexpr std::uint32_t kPlaneSize = PlaneStore::kPlaneSize;
    static constexpr std::uint32_t kOffsetMask = kPlaneSize - 1;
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

    // The window of each 32 KB block of the address space, and of the two blocks past its end.
    static constexpr std::array<std::int8_t, 34> kWindowOfBlock = [] {
        std::array<std::int8_t, 34> table{};
        table.fill(-1);
        table[0xA8000 >> 15] = 0;
        table[0xB0000 >> 15] = 1;
        table[0xB8000 >> 15] = 2;
        table[0xE0000 >> 15] = 3;
        return table;
    }();

    // 0..3 for the windows A8000, B0000, B8000, E0000; -1 elsewhere (any 20-bit address).
    static int window_of(std::uint32_t physical) { return kWindowOfBlock[(physical >> 15) & 0x1F]; }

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
    // Out of line: once in a run. The current store windows follow.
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
