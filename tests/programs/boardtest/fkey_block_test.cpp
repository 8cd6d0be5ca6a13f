// The program's function-key block: every function and editing key sends 0x80 and a code of its
// own.
#include <array>
#include <cstdint>

#include <gtest/gtest.h>

#include "boardtest/console.h"

namespace {

struct EntryCase {
    const char* key;
    std::size_t at;  // offset of the key's entry in the block
    bool labelled;   // 16-byte entry with 0xFE and a 5-byte label
    const char* label;
    std::uint8_t code;  // the byte after 0x80
};

class FkeyBlock : public testing::TestWithParam<EntryCase> {};

TEST_P(FkeyBlock, EntryHoldsItsLabelAndKeyString) {
    const EntryCase& c = GetParam();
    const boardtest::FunctionKeyBlock& block = boardtest::program_fkey_block();
    const std::size_t size = c.labelled ? 16 : 6;
    std::size_t string_at = c.at;
    if (c.labelled) {
        EXPECT_EQ(block[c.at], 0xFE) << c.key;
        for (std::size_t i = 0; i < 5; ++i) {
            EXPECT_EQ(block[c.at + 1 + i], static_cast<std::uint8_t>(c.label[i])) << c.key;
        }
        string_at = c.at + 6;
    }
    EXPECT_EQ(block[string_at], 0x80) << c.key;
    EXPECT_EQ(block[string_at + 1], c.code) << c.key;
    for (std::size_t i = string_at + 2; i < c.at + size; ++i) {
        EXPECT_EQ(block[i], 0) << c.key << " byte " << i;
    }
}

INSTANTIATE_TEST_SUITE_P(Keys, FkeyBlock,
                         testing::Values(EntryCase{"F1", 0, true, "     ", 0x01},
                                         EntryCase{"F10", 144, true, "     ", 0x0A},
                                         EntryCase{"SHIFT+F1", 160, true, "sf1  ", 0x0B},
                                         EntryCase{"SHIFT+F9", 288, true, "sf9  ", 0x13},
                                         EntryCase{"SHIFT+F10", 304, true, "sf10 ", 0x14},
                                         EntryCase{"ROLL UP", 320, false, "", 0x15},
                                         EntryCase{"HELP", 374, false, "", 0x1E},
                                         EntryCase{"SHIFT+HOME/CLR", 380, false, "", 0x1F}));

}  // namespace
