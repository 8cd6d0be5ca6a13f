// The order of the plain stores that clear the planes without a GRCG: the full clear takes one
// plane window after the other, the scroll's incoming lines each word in all four windows. A spy
// in front of the planes notes every store and hands it on.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "gfx_fixture.h"

namespace gfx_test {
namespace {

class StoreSpy final : public machine::MemoryDevice {
  public:
    explicit StoreSpy(machine::GraphicPlanes& planes) : planes_(planes) {}
    std::uint8_t read_byte(std::uint32_t physical) override { return planes_.read_byte(physical); }
    void write_byte(std::uint32_t physical, std::uint8_t value) override {
        stores.push_back(physical);
        planes_.write_byte(physical, value);
    }
    std::uint16_t read_word(std::uint32_t physical) override { return planes_.read_word(physical); }
    void write_word(std::uint32_t physical, std::uint16_t value) override {
        stores.push_back(physical);
        planes_.write_word(physical, value);
    }
    std::vector<std::uint32_t> stores;  // physical address of each store, in order

  private:
    machine::GraphicPlanes& planes_;
};

constexpr std::uint32_t kWindows[4] = {0xA8000, 0xB0000, 0xB8000, 0xE0000};

class StoreOrder : public ::testing::Test {
  protected:
    StoreOrder() : spy_(gfx_.planes()) { gfx_.machine().memory().attach_graphics(&spy_); }
    ~StoreOrder() override { gfx_.machine().memory().attach_graphics(&gfx_.planes()); }
    GfxMachine gfx_{false};
    StoreSpy spy_;
};

TEST_F(StoreOrder, ClearTakesOnePlaneWindowAfterTheOther) {
    tova::gfx_clear();
    ASSERT_EQ(spy_.stores.size(), 4U * 16384U);
    for (std::size_t i = 0; i < spy_.stores.size(); ++i) {
        ASSERT_EQ(spy_.stores[i], kWindows[i / 16384] + (i % 16384) * 2) << i;
    }
}

TEST_F(StoreOrder, ScrollClearsEachIncomingWordInAllFourWindowsAcrossTheWrap) {
    tova::gfx_state.display_origin = 720;  // the incoming line starts 48 bytes before the end
    tova::gfx_scroll(1);
    ASSERT_EQ(spy_.stores.size(), 4U * 40U);
    for (std::size_t i = 0; i < spy_.stores.size(); ++i) {
        const std::uint32_t offset = (32720 + (i / 4) * 2) & 0x7FFF;
        ASSERT_EQ(spy_.stores[i], kWindows[i % 4] + offset) << i;
    }
}

}  // namespace
}  // namespace gfx_test
