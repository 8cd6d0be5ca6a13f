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
#include <cstdint>
#include <iterator>
#include <memory>
#include <optional>
#include <vector>

#include "machine/graphics/plane_store.h"
#include "machine/io_bus.h"
#include "machine/memory.h"

namespace machine {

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
