// The four 32 KB graphic planes and the GRCG in front of them.
//
// Plane k is seen through its own window (A800, B000, B800, E000). With the GRCG off every window
// is plain memory of its plane. With the GRCG on, a store through any window acts at that offset on
// all planes the mode register leaves enabled: in read-modify-write mode the stored byte is a mask
// that lets the tile bits in, in tile-write mode the tiles are written whole. A read in
// read-modify-write mode is plain memory; in tile-write mode it is the compare read (a 1 where
// every enabled plane equals its tile).
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <vector>

#include "machine/io_bus.h"
#include "machine/memory.h"

namespace machine {

class GraphicPlanes final : public MemoryDevice, public IoDevice {
  public:
    static constexpr std::size_t kPlaneCount = 4;
    static constexpr std::uint32_t kPlaneSize = 0x8000;
    static constexpr std::uint32_t kOffsetMask = kPlaneSize - 1;
    static constexpr std::uint16_t kModePort = 0x7C;
    static constexpr std::uint16_t kTilePort = 0x7E;

    static constexpr std::uint8_t kEnable = 0x80;
    static constexpr std::uint8_t kReadModifyWrite = 0x40;
    static constexpr std::uint8_t kPlaneDisableBits = 0x0F;

    using Plane = std::array<std::uint8_t, kPlaneSize>;

    void reset();
    void attach(IoBus& io);

    // --- the plane windows (physical addresses) ---
    std::uint8_t read_byte(std::uint32_t physical) override;
    void write_byte(std::uint32_t physical, std::uint8_t value) override;
    std::uint16_t read_word(std::uint32_t physical) override;
    void write_word(std::uint32_t physical, std::uint16_t value) override;

    // --- the GRCG ports ---
    std::uint8_t read(std::uint16_t port) override;
    void write(std::uint16_t port, std::uint8_t value) override;

    // The window of `physical`: plane index, or nothing outside the four windows.
    static std::optional<std::size_t> plane_of(std::uint32_t physical);

    [[nodiscard]] const Plane& plane(std::size_t k) const { return planes_[k]; }
    Plane& plane(std::size_t k) { return planes_[k]; }
    [[nodiscard]] std::uint8_t grcg_mode() const { return mode_; }
    [[nodiscard]] const std::array<std::uint8_t, kPlaneCount>& grcg_tiles() const { return tiles_; }
    [[nodiscard]] bool grcg_enabled() const { return (mode_ & kEnable) != 0; }

  private:
    void store(std::size_t plane, std::uint32_t offset, std::uint8_t value);
    [[nodiscard]] std::uint8_t load(std::size_t plane, std::uint32_t offset) const;

    // On the heap: the machine object stays small enough for a test's stack.
    std::vector<Plane> planes_ = std::vector<Plane>(kPlaneCount);
    std::uint8_t mode_ = 0;
    std::array<std::uint8_t, kPlaneCount> tiles_{};
    // Which tile register the next write to port 0x7E loads.
    std::size_t next_tile_ = 0;
};

}  // namespace machine
