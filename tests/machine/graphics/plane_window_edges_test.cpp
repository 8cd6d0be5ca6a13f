// The platform's memory calls reach the planes directly unless a device sits in front of them;
// both ways must leave the same planes and memory, above all where a word crosses a window's
// edge or lies just outside the windows.
#include <array>
#include <cstdint>
#include <vector>

#include <gtest/gtest.h>

#include "machine/machine.h"
#include "platform/platform.h"

namespace machine {
namespace {

// In front of the planes: hands every access on, so that the platform's calls take the
// machine's memory path; counts what it sees.
class PassThrough final : public MemoryDevice {
  public:
    explicit PassThrough(GraphicPlanes& planes) : planes_(planes) {}
    std::uint8_t read_byte(std::uint32_t physical) override {
        ++accesses;
        return planes_.read_byte(physical);
    }
    void write_byte(std::uint32_t physical, std::uint8_t value) override {
        ++accesses;
        planes_.write_byte(physical, value);
    }
    std::uint16_t read_word(std::uint32_t physical) override {
        ++accesses;
        return planes_.read_word(physical);
    }
    void write_word(std::uint32_t physical, std::uint16_t value) override {
        ++accesses;
        planes_.write_word(physical, value);
    }
    int accesses = 0;

  private:
    GraphicPlanes& planes_;
};

struct Access {
    std::uint16_t segment;
    std::uint16_t offset;
};

// Words at and around every window's edges, through segments that reach them differently.
constexpr std::array<Access, 10> kAccesses{{
    {0xA800, 0x0000},  // the first window's first word
    {0xA000, 0x7FFF},  // A7FFF: below the windows, its high byte the first window's first
    {0xA800, 0x7FFF},  // AFFFF: plane 0's last byte, plane 1's first
    {0xA800, 0xFFFF},  // B7FFF: plane 1's last byte, plane 2's first
    {0xB800, 0x7FFF},  // BFFFF: plane 2's last byte; the high byte lies past the windows
    {0xB800, 0x8000},  // C0000: past the windows
    {0xD000, 0xFFFF},  // DFFFF: below plane 3's window, its high byte the window's first
    {0xE000, 0x7FFE},  // plane 3's last word
    {0xE000, 0x7FFF},  // E7FFF: plane 3's last byte; the high byte past the window
    {0xFFFF, 0xA810},  // 100000h and past: wraps to the bottom of memory
}};

// GRCG off, read-modify-write on planes 0 and 2, tile write on all planes.
constexpr std::array<std::uint8_t, 3> kModes{0x00, 0xCA, 0x80};

struct Outcome {
    std::vector<std::uint32_t> words;
    std::vector<std::uint8_t> memory;
    std::array<std::uint8_t, 4> loads{};
};

Outcome run(bool device_in_front, std::uint8_t mode, Access access) {
    Machine machine;
    CurrentMachine bind(machine);
    PassThrough front(machine.graphics().planes());
    if (device_in_front) {
        machine.memory().attach_graphics(&front);
    }
    platform::port_out(GraphicPlanes::kModePort, mode);
    for (std::uint8_t tile : std::array<std::uint8_t, 4>{0xF0, 0x0F, 0x3C, 0xC3}) {
        platform::port_out(GraphicPlanes::kTilePort, tile);
    }
    platform::poke_word(access.segment, access.offset, 0x5AA5);
    platform::poke_byte(access.segment, static_cast<std::uint16_t>(access.offset + 2), 0x81);
    Outcome outcome;
    for (int i = 0; i < 4; ++i) {
        outcome.loads[static_cast<std::size_t>(i)] =
            platform::peek_byte(access.segment, static_cast<std::uint16_t>(access.offset + i));
    }
    if (device_in_front) {
        // Every access that starts in the windows, none past the device: at the offset and two
        // past it a store and a load, at the others a load.
        int in_windows = 0;
        for (int i = 0; i < 4; ++i) {
            const int calls = i % 2 == 0 ? 2 : 1;
            const std::uint32_t address =
                Memory::physical(access.segment, static_cast<std::uint16_t>(access.offset + i));
            in_windows += Memory::is_graphics_window(address) ? calls : 0;
        }
        EXPECT_EQ(front.accesses, in_windows);
        machine.memory().attach_graphics(&machine.graphics().planes());
    }
    const GraphicPlanes& planes = machine.graphics().planes();
    for (std::uint32_t offset = 0; offset < GraphicPlanes::kPlaneSize; ++offset) {
        outcome.words.push_back(planes.quad(offset));
    }
    const std::uint8_t* bytes = machine.memory().raw(0);
    outcome.memory.assign(bytes + 0xA0000, bytes + 0x100000);
    outcome.memory.insert(outcome.memory.end(), bytes, bytes + 0x10000);
    return outcome;
}

TEST(PlaneWindowEdges, DirectAccessesMatchTheMachinesMemoryPath) {
    for (std::uint8_t mode : kModes) {
        for (const Access& access : kAccesses) {
            const Outcome direct = run(false, mode, access);
            const Outcome through = run(true, mode, access);
            SCOPED_TRACE(testing::Message() << "mode " << int{mode} << " at " << std::hex
                                            << access.segment << ":" << access.offset);
            EXPECT_TRUE(direct.words == through.words);
            EXPECT_TRUE(direct.memory == through.memory);
            EXPECT_EQ(direct.loads, through.loads);
        }
    }
}

// A word across plane 0's end with the GRCG off: its bytes go into the two windows' planes.
TEST(PlaneWindowEdges, WordAcrossAWindowsEndGoesOnInTheNext) {
    Machine machine;
    CurrentMachine bind(machine);
    platform::poke_word(0xA800, 0x7FFF, 0x1234);
    EXPECT_EQ(machine.graphics().planes().plane(0)[0x7FFF], 0x34);
    EXPECT_EQ(machine.graphics().planes().plane(1)[0x0000], 0x12);
    platform::poke_word(0xB800, 0x7FFF, 0x5678);
    EXPECT_EQ(machine.graphics().planes().plane(2)[0x7FFF], 0x78);
    EXPECT_EQ(*machine.memory().raw(0xC0000), 0x00);  // dropped, not plain memory
}

}  // namespace
}  // namespace machine
