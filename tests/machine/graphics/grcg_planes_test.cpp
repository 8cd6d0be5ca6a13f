// The graphic planes behind their windows and the GRCG's write and read rules.
#include <algorithm>

#include <gtest/gtest.h>

#include "machine/machine.h"
#include "platform/platform.h"

namespace machine {
namespace {

using platform::kPlane0Segment;
using platform::kPlane1Segment;
using platform::kPlane2Segment;
using platform::kPlane3Segment;

constexpr std::array<std::uint16_t, 4> kSegments{kPlane0Segment, kPlane1Segment, kPlane2Segment,
                                                 kPlane3Segment};

class GrcgPlanes : public ::testing::Test {
  protected:
    GrcgPlanes() : bind_(machine_) {}
    const GraphicPlanes& planes() const { return machine_.graphics().planes(); }
    std::uint8_t at(std::size_t plane, std::uint16_t offset) const {
        return planes().plane(plane)[offset];
    }
    void set_all(std::uint16_t offset, std::array<std::uint8_t, 4> bytes) {
        for (std::size_t k = 0; k < 4; ++k) {
            machine_.graphics().planes().plane(k)[offset] = bytes[k];
        }
    }
    void grcg(std::uint8_t mode, std::array<std::uint8_t, 4> tiles) {
        platform::port_out(0x7C, mode);
        for (std::uint8_t t : tiles) {
            platform::port_out(0x7E, static_cast<std::uint8_t>(t));
        }
    }

    Machine machine_;
    CurrentMachine bind_;
};

TEST_F(GrcgPlanes, WindowsArePlainMemoryOfTheirPlanesWithTheGrcgOff) {
    for (std::size_t k = 0; k < 4; ++k) {
        platform::poke_byte(kSegments[k], 0x1234, static_cast<std::uint8_t>(0x11 * (k + 1)));
        platform::poke_word(kSegments[k], 0x7FFE, static_cast<std::uint16_t>(0xA0B0 + k));
    }
    for (std::size_t k = 0; k < 4; ++k) {
        EXPECT_EQ(at(k, 0x1234), 0x11 * (k + 1));
        EXPECT_EQ(at(k, 0x7FFE), 0xB0 + k) << "low byte first";
        EXPECT_EQ(at(k, 0x7FFF), 0xA0);
        EXPECT_EQ(platform::peek_byte(kSegments[k], 0x1234), 0x11 * (k + 1));
        EXPECT_EQ(platform::peek_word(kSegments[k], 0x7FFE), 0xA0B0 + k);
    }
}

TEST_F(GrcgPlanes, ReadModifyWriteLetsTheTileInWhereTheMaskIsSet) {
    struct Case {
        std::uint8_t mode;
        std::array<std::uint8_t, 4> tiles;
        std::array<std::uint8_t, 4> before;
        std::uint8_t mask;
        std::array<std::uint8_t, 4> after;
    };
    const Case cases[] = {
        // All planes enabled, tiles of colour 5 (planes 0 and 2).
        {0xC0, {0xFF, 0x00, 0xFF, 0x00}, {0x0F, 0x0F, 0x0F, 0x0F}, 0x3C, {0x3F, 0x03, 0x3F, 0x03}},
        // Planes 1 and 3 kept from writing.
        {0xCA, {0xFF, 0x00, 0xFF, 0x00}, {0x0F, 0x0F, 0x0F, 0x0F}, 0x3C, {0x3F, 0x0F, 0x3F, 0x0F}},
        // Erase through all planes: tile 0.
        {0xC0, {0x00, 0x00, 0x00, 0x00}, {0xFF, 0xAA, 0x55, 0x01}, 0xF0, {0x0F, 0x0A, 0x05, 0x01}},
        // Patterned tiles.
        {0xC0, {0xAA, 0x55, 0xF0, 0x0F}, {0x00, 0xFF, 0x00, 0xFF}, 0xFF, {0xAA, 0x55, 0xF0, 0x0F}},
        // A zero mask changes nothing.
        {0xC0, {0xFF, 0xFF, 0xFF, 0xFF}, {0x12, 0x34, 0x56, 0x78}, 0x00, {0x12, 0x34, 0x56, 0x78}},
        // Every plane disabled.
        {0xCF, {0xFF, 0xFF, 0xFF, 0xFF}, {0x12, 0x34, 0x56, 0x78}, 0xFF, {0x12, 0x34, 0x56, 0x78}},
    };
    for (const Case& c : cases) {
        set_all(100, c.before);
        grcg(c.mode, c.tiles);
        platform::poke_byte(kPlane0Segment, 100, c.mask);
        platform::port_out(0x7C, 0x00);
        for (std::size_t k = 0; k < 4; ++k) {
            EXPECT_EQ(at(k, 100), c.after[k]) << "mode " << int{c.mode} << " plane " << k;
        }
    }
}

TEST_F(GrcgPlanes, WordStoreActsOnBothBytesAndAnyWindowAddressesAllPlanes) {
    set_all(200, {0x00, 0x00, 0x00, 0x00});
    set_all(201, {0xFF, 0xFF, 0xFF, 0xFF});
    grcg(0xC0, {0xFF, 0x00, 0xFF, 0x00});
    platform::poke_word(kPlane2Segment, 200, 0x0F80);  // low byte mask 0x80 at 200, 0x0F at 201
    platform::port_out(0x7C, 0x00);
    EXPECT_EQ(at(0, 200), 0x80);
    EXPECT_EQ(at(1, 200), 0x00);
    EXPECT_EQ(at(2, 200), 0x80);
    EXPECT_EQ(at(0, 201), 0xFF);
    EXPECT_EQ(at(1, 201), 0xF0);
    EXPECT_EQ(at(3, 201), 0xF0);
}

TEST_F(GrcgPlanes, ReadsReturnPlainMemoryInReadModifyWriteMode) {
    set_all(300, {0x01, 0x02, 0x04, 0x08});
    grcg(0xC0, {0xFF, 0xFF, 0xFF, 0xFF});
    for (std::size_t k = 0; k < 4; ++k) {
        EXPECT_EQ(platform::peek_byte(kSegments[k], 300), 1U << k);
    }
}

TEST_F(GrcgPlanes, ModeWriteRestartsTheTileRotation) {
    platform::port_out(0x7C, 0xC0);
    platform::port_out(0x7E, 0x11);
    platform::port_out(0x7E, 0x22);
    platform::port_out(0x7C, 0xC0);  // restart: the next tile is plane 0's again
    platform::port_out(0x7E, 0x33);
    EXPECT_EQ(planes().grcg_tiles(), (std::array<std::uint8_t, 4>{0x33, 0x22, 0x00, 0x00}));
    for (int t : {0x44, 0x55, 0x66, 0x77}) {
        platform::port_out(0x7E, static_cast<std::uint8_t>(t));
    }
    // Five writes since the restart: the fifth wraps round to plane 0.
    EXPECT_EQ(planes().grcg_tiles(), (std::array<std::uint8_t, 4>{0x77, 0x44, 0x55, 0x66}));
}

TEST_F(GrcgPlanes, TileWriteModeStoresTheTilesAndReadsCompare) {
    set_all(400, {0xFF, 0xFF, 0xFF, 0xFF});
    grcg(0x88, {0x0F, 0xF0, 0x3C, 0x00});            // tile write, plane 3 kept
    platform::poke_byte(kPlane0Segment, 400, 0x00);  // the data byte plays no part
    EXPECT_EQ(at(0, 400), 0x0F);
    EXPECT_EQ(at(1, 400), 0xF0);
    EXPECT_EQ(at(2, 400), 0x3C);
    EXPECT_EQ(at(3, 400), 0xFF);
    // Compare read over planes 0-2: pixels whose bits equal (0, 0, 1) or the tiles'.
    set_all(401, {0x00, 0x00, 0xF0, 0x55});
    grcg(0x88, {0x00, 0x00, 0xFF, 0x00});
    EXPECT_EQ(platform::peek_byte(kPlane0Segment, 401), 0xF0);
}

// The tiles are registers of their own: loaded while the GRCG is off, they count once it is on;
// switched off again, stores are plain bytes of their window's plane.
TEST_F(GrcgPlanes, TilesLoadedWhileOffCountOnceTheGrcgIsOn) {
    set_all(500, {0x00, 0x00, 0x00, 0x00});
    platform::port_out(0x7C, 0x00);
    for (int t : {0xF0, 0x0F, 0xFF, 0x3C}) {
        platform::port_out(0x7E, static_cast<std::uint8_t>(t));
    }
    platform::poke_byte(kPlane2Segment, 500, 0x81);  // off: plane 2 only
    EXPECT_EQ(at(0, 500), 0x00);
    EXPECT_EQ(at(2, 500), 0x81);
    platform::port_out(0x7C, 0xC0);                  // on, read-modify-write: the same tiles
    platform::poke_byte(kPlane1Segment, 500, 0x18);  // any window, all planes
    EXPECT_EQ(at(0, 500), 0x10);
    EXPECT_EQ(at(1, 500), 0x08);
    EXPECT_EQ(at(2, 500), 0x99);
    EXPECT_EQ(at(3, 500), 0x18);
    platform::port_out(0x7C, 0x00);
    platform::poke_byte(kPlane3Segment, 500, 0x42);
    EXPECT_EQ(at(0, 500), 0x10);
    EXPECT_EQ(at(3, 500), 0x42);
}

// The planes note the offsets stored to only once something takes them: the first take gives
// every offset, later ones what was stored since.
TEST_F(GrcgPlanes, ChangedOffsetsNotedOnceSomethingReadsThem) {
    platform::poke_byte(kPlane0Segment, 10, 0x01);
    GraphicPlanes::WrittenSet written{};
    machine_.graphics().planes().take_written(written);
    for (std::uint64_t bits : written) {
        ASSERT_EQ(bits, ~std::uint64_t{0});
    }
    machine_.graphics().planes().take_written(written);
    EXPECT_EQ(std::count(written.begin(), written.end(), 0U), std::ssize(written));
    platform::poke_byte(kPlane3Segment, 0x7FFF, 0x01);
    platform::port_out(0x7C, 0xC0);
    platform::poke_byte(kPlane1Segment, 65, 0x01);
    machine_.graphics().planes().take_written(written);
    GraphicPlanes::WrittenSet expected{};
    expected[1] = std::uint64_t{1} << 1;
    expected[0x7FFF / 64] = std::uint64_t{1} << 63;
    EXPECT_EQ(written, expected);
}

}  // namespace
}  // namespace machine
