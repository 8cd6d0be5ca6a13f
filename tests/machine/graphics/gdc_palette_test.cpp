// The graphic GDC's status timing and parameter RAM, the CRT BIOS display functions, the
// 16-colour mode port and the palette.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "machine/machine.h"
#include "platform/platform.h"
#include "support/test_machine.h"

namespace machine {
namespace {

// Checks the graphic registers from outside: values go in through ports and BIOS calls on a bound
// machine, and come back through status reads, accessors and the JSON state. The status test needs
// no machine, since status_at works from a time alone; the polling tests depend on port reads
// moving the machine's clock on. Fixture tests each start with a new machine, so the power-on
// values they expect hold until the test itself writes.
TEST(GdcStatus, BlankingBitsFollowTheRaster) {
    struct Case {
        Duration t;
        std::uint8_t status;
    };
    const Duration line = GraphicGdc::kLinePeriod;
    // Horizontal blanking is the tail of the line, so it begins this long after the line's start.
    const Duration blank_start = line - GraphicGdc::kHorizontalBlanking;
    const Case cases[] = {
        {Duration{0}, 0x04},
        {blank_start - picoseconds(1), 0x04},
        {blank_start, 0x44},
        {line - picoseconds(1), 0x44},
        {line, 0x04},
        {line * 399 + blank_start, 0x44},
        {line * 400, 0x24},
        {line * 400 + blank_start, 0x64},
        {line * 439 + line - picoseconds(1), 0x64},
        {line * 440, 0x04},
        {GraphicGdc::kFramePeriod * 1000 + blank_start, std::uint8_t{0x44}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(GraphicGdc::status_at(after_power_on(c.t)), c.status) << c.t.count();
    }
    // A line lasts 40.28 us, so the 440 lines make a frame of 17.7232 ms.
    EXPECT_EQ(GraphicGdc::kFramePeriod, nanoseconds(40'280 * 440));
}

class GdcFixture : public ::testing::Test {
  protected:
    test_support::BoundMachine bound_{MachineConfig{}};
    // Refers into bound_, which therefore has to be declared first.
    Machine& machine_ = bound_.machine();
};

TEST_F(GdcFixture, StatusPortReadsTheRasterAtTheMomentOfTheRead) {
    // Polling sees horizontal blanking come and go, about 9.9 us of every 40.28 us.
    int edges = 0;
    bool previous = false;
    // The loop ends because the port reads in it take machine time; nothing else here advances the
    // clock.
    while (machine_.now() < after_power_on(GraphicGdc::kLinePeriod * 10)) {
        const bool blank = (platform::port_in(0xA0) & 0x40) != 0;
        // Counts the changes from clear to set, so several reads within one blanking count once
        // and ten lines give ten.
        edges += (blank && !previous) ? 1 : 0;
        previous = blank;
    }
    EXPECT_EQ(edges, 10);
}

TEST_F(GdcFixture, CommandSeventyPlusNLoadsTheParameterRamFromByteN) {
    // The first two bytes form the start word, low byte first: 0x0028 is word 40, which
    // display_start gives as byte 80.
    platform::port_out(0xA2, 0x70);
    for (int b : {0x28, 0x00, 0x00, 0x19}) {
        platform::port_out(0xA0, static_cast<std::uint8_t>(b));
    }
    EXPECT_EQ(machine_.graphics().display_start(), 80);
    // Loading from byte 2 with a single parameter leaves bytes 0, 1 and 3 as they were. Word
    // 0x10028 modulo 16384 is again 40, hence byte 80.
    platform::port_out(0xA2, 0x72);
    platform::port_out(0xA0, 0x01);  // start bits 16-17: word 0x10028
    // A reference to the live RAM, so the checks after the later command see its present contents.
    const auto& ram = machine_.graphics().gdc().parameter_ram();
    EXPECT_EQ(ram[0], 0x28);
    EXPECT_EQ(ram[2], 0x01);
    EXPECT_EQ(ram[3], 0x19);
    EXPECT_EQ(machine_.graphics().gdc().display_start_word(), 0x10028U);
    EXPECT_EQ(machine_.graphics().display_start(), 80) << "words wrap at 16384";
    // Parameters of another command leave the RAM alone.
    platform::port_out(0xA2, 0x47);
    platform::port_out(0xA0, 0x55);
    EXPECT_EQ(ram[3], 0x19);
    EXPECT_EQ(ram[4], 0x00);
}

TEST_F(GdcFixture, EachWriteIsKeptWithItsTimeBlankingAndInterruptFlag) {
    machine_.graphics().gdc().clear_writes();
    platform::port_out(0xA2, 0x70);
    // Done between the command and its parameter, so that the two recorded writes must carry
    // different interrupt flags.
    platform::disable_interrupts();
    while ((platform::port_in(0xA0) & 0x40) == 0) {
    }
    // Taken just before the write: the record must bear the time at which the write was issued.
    const MachineTime at = machine_.now();
    platform::port_out(0xA0, 0x12);
    platform::enable_interrupts();
    const auto& writes = machine_.graphics().gdc().writes();
    ASSERT_EQ(writes.size(), 2U);
    EXPECT_TRUE(writes[0].is_command);
    EXPECT_TRUE(writes[0].interrupts_enabled);
    EXPECT_FALSE(writes[1].is_command);
    EXPECT_EQ(writes[1].value, 0x12);
    EXPECT_EQ(writes[1].ram_index, 0);
    EXPECT_EQ(writes[1].time, at);
    EXPECT_TRUE(writes[1].in_horizontal_blanking);
    EXPECT_FALSE(writes[1].interrupts_enabled);
}

TEST_F(GdcFixture, CrtBiosSetsTheModeAndSwitchesTheDisplay) {
    EXPECT_FALSE(machine_.graphics().display_enabled()) << "graphics are off at power-on";
    // Moves the start to word 0x0140 (byte 640) first; otherwise the mode set's return to 0 could
    // not be told from the power-on state.
    platform::port_out(0xA2, 0x70);
    platform::port_out(0xA0, 0x40);
    platform::port_out(0xA0, 0x01);
    platform::crt_bios(0x42, 0xC0);
    EXPECT_EQ(machine_.graphics().display_mode(), 0xC0);
    EXPECT_EQ(machine_.graphics().display_start(), 0);
    EXPECT_EQ(machine_.graphics().gdc().parameter_ram()[3], 0x19);
    platform::crt_bios(0x40, 0);
    EXPECT_TRUE(machine_.graphics().display_enabled());
    platform::crt_bios(0x41, 0);
    EXPECT_FALSE(machine_.graphics().display_enabled());
}

TEST(GdcClock, ModeSetAtFiveMegahertzSetsTheImBit) {
    MachineConfig config;
    config.gdc_5mhz = true;
    Machine machine(config);
    CurrentMachine bind(machine);
    platform::crt_bios(0x42, 0xC0);
    // 0x59 is the usual 0x19 with bit 0x40 added.
    EXPECT_EQ(machine.graphics().gdc().parameter_ram()[3], 0x59);
}

TEST_F(GdcFixture, BootAnalogPaletteIsNekoProjectTwoKaisTable) {
    // Levels are in the order red, green, blue. In the index, bit 0 stands for blue, bit 1 for red
    // and bit 2 for green, except in entry 8, which is grey.
    const std::array<std::array<int, 3>, 16> expected{{
        {0, 0, 0},
        {0, 0, 7},
        {7, 0, 0},
        {7, 0, 7},
        {0, 7, 0},
        {0, 7, 7},
        {7, 7, 0},
        {7, 7, 7},
        {4, 4, 4},
        {0, 0, 15},
        {15, 0, 0},
        {15, 0, 15},
        {0, 15, 0},
        {0, 15, 15},
        {15, 15, 0},
        {15, 15, 15},
    }};
    const Palette& palette = machine_.graphics().palette();
    for (std::size_t i = 0; i < 16; ++i) {
        const AnalogColour& c = palette.analog()[i];
        EXPECT_EQ((std::array<int, 3>{c.red, c.green, c.blue}), expected[i]) << i;
    }
    platform::port_out(0x6A, 0x01);
    EXPECT_TRUE(palette.analog_mode());
    // A 4-bit level n becomes the byte n * 0x11, so 7 gives 0x77 and 15 gives 0xFF.
    EXPECT_EQ(palette.rgb(0), 0x000000U);
    EXPECT_EQ(palette.rgb(1), 0x000077U);
    EXPECT_EQ(palette.rgb(8), 0x444444U);
    EXPECT_EQ(palette.rgb(14), 0xFFFF00U);
}

TEST_F(GdcFixture, AnalogPalettePortsLoadTheIndexedEntry) {
    platform::port_out(0x6A, 0x01);
    // The three level ports act on the entry selected here, so the index has to be written first.
    platform::port_out(0xA8, 3);
    platform::port_out(0xAA, 0x0A);  // green
    platform::port_out(0xAC, 0x01);  // red
    platform::port_out(0xAE, 0xFF);  // blue, only 4 bits kept
    EXPECT_EQ(machine_.graphics().palette().analog()[3], (AnalogColour{1, 10, 15}));
    EXPECT_EQ(machine_.graphics().palette().rgb(3), 0x11AAFFU);
}

TEST_F(GdcFixture, DigitalModeShowsEightFullColoursThroughTheDigitalPalette) {
    const Palette& palette = machine_.graphics().palette();
    EXPECT_FALSE(palette.analog_mode());
    const std::uint32_t expected[8] = {0x000000, 0x0000FF, 0xFF0000, 0xFF00FF,
                                       0x00FF00, 0x00FFFF, 0xFFFF00, 0xFFFFFF};
    for (std::size_t i = 0; i < 8; ++i) {
        EXPECT_EQ(palette.rgb(i), expected[i]) << i;
        EXPECT_EQ(palette.rgb(i + 8), expected[i]) << "plane 3 is not shown";
    }
    // With analog mode off, this port loads the digital palette instead of a blue level.
    platform::port_out(0xAE, 0x74);  // colour 0 shows white
    EXPECT_EQ(palette.rgb(0), 0xFFFFFFU);
}

TEST_F(GdcFixture, StateShowsRegistersAndWhetherThePlanesAreEmpty) {
    nlohmann::json s = machine_.state()["graphics"];
    EXPECT_TRUE(s["planes_empty"].get<bool>());
    // The hash of an empty plane, kept to tell below which planes the store reached.
    const std::string empty_hash = s["plane_fnv1a"][0].get<std::string>();
    platform::port_out(0x6A, 0x01);
    platform::port_out(0x7C, 0xC0);
    platform::port_out(0x7E, 0xFF);
    // With the GRCG on, a store through plane 1's window reaches all enabled planes. Plane 0's
    // tile is 0xFF and sets the pixel; plane 1's is 0 and clears a bit that was already clear, so
    // its hash stays the same.
    platform::poke_byte(platform::kPlane1Segment, 5, 0x80);
    // The JSON read earlier does not follow the machine, so the state is fetched again after the
    // writes.
    s = machine_.state()["graphics"];
    EXPECT_FALSE(s["planes_empty"].get<bool>());
    EXPECT_NE(s["plane_fnv1a"][0].get<std::string>(), empty_hash) << "tile 0xFF went into plane 0";
    EXPECT_EQ(s["plane_fnv1a"][1].get<std::string>(), empty_hash);
    EXPECT_EQ(s["mode_port"].get<int>(), 0x01);
    EXPECT_EQ(s["grcg_mode"].get<int>(), 0xC0);
    EXPECT_EQ(s["grcg_tiles"][0].get<int>(), 0xFF);
    EXPECT_EQ(s["display_start"].get<int>(), 0);
    EXPECT_EQ(s["gdc_parameter_ram"][3].get<int>(), 0x19);
    EXPECT_EQ(s["palette"][9][2].get<int>(), 15);
}

}  // namespace
}  // namespace machine
