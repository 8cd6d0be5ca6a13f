// The 1 MiB real-mode address space: conventional memory (vector table, BIOS work area, the PSP and
// environment of the running program), the text VRAM at A000:0000 (codes) and A200:0000
// (attributes), and the graphic plane windows, which a device (the graphics model) decodes.
#pragma once

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <new>

namespace machine {

class GraphicPlanes;
struct PlaneStore;

// A device that decodes a window of the address space (the graphic planes behind the GRCG).
class MemoryDevice {
  public:
    virtual ~MemoryDevice() = default;
    virtual std::uint8_t read_byte(std::uint32_t physical) = 0;
    virtual void write_byte(std::uint32_t physical, std::uint8_t value) = 0;
    virtual std::uint16_t read_word(std::uint32_t physical) = 0;
    virtual void write_word(std::uint32_t physical, std::uint16_t value) = 0;
};

class Memory {
  public:
    static constexpr std::uint32_t kSize = 0x100000;
    static constexpr std::uint32_t kTextCodes = 0xA0000;
    static constexpr std::uint32_t kTextAttributes = 0xA2000;

    Memory() : bytes_(static_cast<std::uint8_t*>(std::calloc(kSize, 1))) {
        if (!bytes_) {
            throw std::bad_alloc();
        }
    }

    void reset() { std::fill_n(bytes_.get(), kSize, std::uint8_t{0}); }

    static constexpr std::uint32_t physical(std::uint16_t segment, std::uint16_t offset) {
        return ((static_cast<std::uint32_t>(segment) << 4) + offset) & (kSize - 1);
    }

    // The graphic windows A8000-BFFFF and E0000-E7FFF go to `device` when one is attached.
    void attach_graphics(MemoryDevice* device);
    // The attached device when it is the planes themselves, which the platform's memory calls
    // then reach without the virtual call; nullptr when something else sits in front of them.
    [[nodiscard]] GraphicPlanes* direct_planes() const { return direct_planes_; }
    static constexpr bool is_graphics_window(std::uint32_t address) {
        return (address >= 0xA8000 && address < 0xC0000) ||
               (address >= 0xE0000 && address < 0xE8000);
    }

    std::uint8_t read_byte(std::uint32_t address) {
        if (is_graphics(address)) {
            return graphics_->read_byte(address);
        }
        return bytes_[address & (kSize - 1)];
    }
    void write_byte(std::uint32_t address, std::uint8_t value) {
        if (is_graphics(address)) {
            graphics_->write_byte(address, value);
            return;
        }
        bytes_[address & (kSize - 1)] = value;
    }
    std::uint16_t read_word(std::uint32_t address) {
        if (is_graphics(address)) {
            return graphics_->read_word(address);
        }
        return static_cast<std::uint16_t>(bytes_[address & (kSize - 1)] |
                                          (bytes_[(address + 1) & (kSize - 1)] << 8));
    }
    void write_word(std::uint32_t address, std::uint16_t value) {
        if (is_graphics(address)) {
            graphics_->write_word(address, value);
            return;
        }
        bytes_[address & (kSize - 1)] = static_cast<std::uint8_t>(value);
        bytes_[(address + 1) & (kSize - 1)] = static_cast<std::uint8_t>(value >> 8);
    }

    // Direct access for the model itself (no device decoding, no cost).
    std::uint8_t* raw(std::uint32_t address) { return &bytes_[address & (kSize - 1)]; }
    [[nodiscard]] const std::uint8_t* raw(std::uint32_t address) const {
        return &bytes_[address & (kSize - 1)];
    }

  private:
    [[nodiscard]] bool is_graphics(std::uint32_t address) const {
        return graphics_ != nullptr && is_graphics_window(address);
    }
    struct FreeBytes {
        void operator()(std::uint8_t* bytes) const { std::free(bytes); }
    };
    // From calloc, which leaves fresh pages as the system gives them: the pages a run never
    // writes (most of the megabyte) stay out of the process's resident set.
    std::unique_ptr<std::uint8_t[], FreeBytes> bytes_;
    MemoryDevice* graphics_ = nullptr;
    GraphicPlanes* direct_planes_ = nullptr;
};

namespace detail {
// The memory of the current machine (set with it).
inline const Memory* current_memory = nullptr;
// The planes' block every access of the platform's memory calls to the windows meets (its paths
// decoded), and the block they meet while the current machine has no direct planes: no path.
extern PlaneStore detached_plane_store;
inline PlaneStore* current_plane_store = &detached_plane_store;
// Sets current_plane_store to the block of `planes`, or the detached one for nullptr.
void set_current_planes(GraphicPlanes* planes);
}  // namespace detail

}  // namespace machine
