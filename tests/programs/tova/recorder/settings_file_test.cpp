/*
 * Checks the 73 bytes of TOVA.BCF against the global settings: the place of each field, the
 * directory a load and a save use, and what a load makes of short, long or out-of-range content. A
 * test calls start() before it loads or saves, since that binds a new machine and resets the
 * settings, then compares fields or file bytes. Two reference files serve the tests, kDefaultFile
 * and the one distinct_file() builds, which has to agree with set_distinct_fields() and
 * expect_distinct_fields(). The parameterised tests alter one of the two in its length or in a
 * single field.
 */
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <string>

#include "recorder/settings.h"
#include "programs/tova/recorder/settings_fixture.h"

namespace tova::testing {
namespace {

// The length is passed because the bytes contain NULs: built from the pointer alone, the string
// would end after its first byte.
const std::string kDefaultFile(
    "\xD0\x00"
    "\x2E\x00\x5C\x00\x8A\x00\xB8\x00\xE6\x00\x14\x01\x42\x01\x70\x01"
    "\x0F\x00\x0E\x00\x0D\x00\x0C\x00\x0B\x00\x0A\x00\x09\x00\x05\x00"
    "\x03\x00\x03\x00\x03\x00\x03\x00\x03\x00\x03\x00\x03\x00\x03\x00"
    "\xFF"
    "\x00"
    "\x08\x00"
    "\x0F\x00"
    "\x00\x00\x50\x00\xA0\x00\xF0\x00\x40\x01\x90\x01\xE0\x01\x30\x02"
    "\x00",
    73);

// A file whose every field differs from its default and lies inside its domain.
void set_distinct_fields() {
    // The low byte stays 0xD0 because a load replaces other addresses: the damage cases turn
    // 0x1234 into 0x00D0 but keep 0xFFD0.
    settings.base_address.store(0x12D0);
    // 399 is 0x018F, so a high byte that is dropped or swapped shows up in the last element.
    settings.sweep_zero = {1, 2, 3, 4, 5, 6, 7, 399};
    settings.channel_colour = {1, 2, 3, 4, 6, 7, 8, 15};
    settings.channel_range = {0, 1, 2, 4, 5, 6, 7, 0};
    settings.enable_mask.store(0x5A);
    settings.zero_marks = 1;
    settings.speed_index = 35;
    settings.cursor_colour = 7;
    settings.scroll_zero = {10, 20, 30, 40, 50, 60, 70, 639};
    settings.display_mode = 1;
}

// The values are written out again here and in distinct_file(); a change to one of the three has
// to be made in all.
void expect_distinct_fields() {
    EXPECT_EQ(settings.base_address.load(), 0x12D0);
    EXPECT_EQ(settings.sweep_zero, (std::array<std::uint16_t, 8>{1, 2, 3, 4, 5, 6, 7, 399}));
    EXPECT_EQ(settings.channel_colour, (std::array<std::uint16_t, 8>{1, 2, 3, 4, 6, 7, 8, 15}));
    EXPECT_EQ(settings.channel_range, (std::array<std::uint16_t, 8>{0, 1, 2, 4, 5, 6, 7, 0}));
    EXPECT_EQ(settings.enable_mask.load(), 0x5A);
    EXPECT_EQ(settings.zero_marks, 1);
    EXPECT_EQ(settings.speed_index, 35);
    EXPECT_EQ(settings.cursor_colour, 7);
    EXPECT_EQ(settings.scroll_zero,
              (std::array<std::uint16_t, 8>{10, 20, 30, 40, 50, 60, 70, 639}));
    EXPECT_EQ(settings.display_mode, 1);
}

// Every one of the 73 bytes is overwritten, so the copy of the default file supplies only the
// length.
std::string distinct_file() {
    std::string file = kDefaultFile;
    // Words are stored low byte first: 0x12D0 at offset 0 becomes 0xD0 at 0 and 0x12 at 1.
    auto word = [&](std::size_t at, std::uint16_t v) {
        file[at] = static_cast<char>(v & 0xFF);
        file[at + 1] = static_cast<char>(v >> 8);
    };
    word(0, 0x12D0);
    const std::array<std::uint16_t, 8> sweep{1, 2, 3, 4, 5, 6, 7, 399};
    const std::array<std::uint16_t, 8> colour{1, 2, 3, 4, 6, 7, 8, 15};
    const std::array<std::uint16_t, 8> range{0, 1, 2, 4, 5, 6, 7, 0};
    const std::array<std::uint16_t, 8> scroll{10, 20, 30, 40, 50, 60, 70, 639};
    // Each array takes 16 bytes. The last scroll_zero element lands at 56 + 14 = 70, and its
    // second byte at 71 is directly before display_mode.
    for (std::size_t i = 0; i < 8; ++i) {
        word(2 + 2 * i, sweep[i]);
        word(18 + 2 * i, colour[i]);
        word(34 + 2 * i, range[i]);
        word(56 + 2 * i, scroll[i]);
    }
    // enable_mask and zero_marks are single bytes, which is why the next word starts at 52.
    file[50] = '\x5A';
    file[51] = 1;
    word(52, 35);
    word(54, 7);
    file[72] = 1;
    return file;
}

using SettingsFile = SettingsFixture;

TEST_F(SettingsFile, DefaultsWithoutAnyFileAndTheirExactBytes) {
    start();
    load_settings();
    EXPECT_EQ(settings.base_address.load(), 0x00D0);
    EXPECT_EQ(settings.speed_index, 8);
    save_settings();
    EXPECT_EQ(read_bytes(program_dir() / "TOVA.BCF"), kDefaultFile);
    EXPECT_EQ(machine_->dos().stdout_bytes(), "");
    EXPECT_EQ(machine_->dos().open_file_count(), 0U);
}

TEST_F(SettingsFile, EveryFieldRoundTrips) {
    start();
    set_distinct_fields();
    save_settings();
    // Comparing with bytes built apart from the save catches an offset that save and load both get
    // wrong, which the round trip alone would miss.
    EXPECT_EQ(read_bytes(program_dir() / "TOVA.BCF"), distinct_file());
    // Without this reset the fields would still hold the values set above, and a load that did
    // nothing would pass.
    reset_settings();
    load_settings();
    expect_distinct_fields();
}

struct ShortCase {
    std::size_t size;
    std::uint16_t base;  // after the base-address rule
    std::uint8_t enable_mask;
    std::uint16_t speed_index;
    std::uint16_t cursor_colour;
    std::uint16_t last_scroll_zero;
    std::uint8_t display_mode;
};

class SettingsShortFile : public SettingsFixture,
                          public ::testing::WithParamInterface<ShortCase> {};

// The bytes a short file does not reach are 0; a longer file gives its first 73 bytes.
TEST_P(SettingsShortFile, FieldsBehindTheEndAreZero) {
    const ShortCase c = GetParam();
    std::string file = distinct_file();
    // Cuts the file or pads it with 0x77; at size 74 that one extra byte must not reach a field.
    file.resize(c.size, '\x77');
    write_bytes(program_dir() / "TOVA.BCF", file);
    start();
    load_settings();
    EXPECT_EQ(settings.base_address.load(), c.base);
    EXPECT_EQ(settings.enable_mask.load(), c.enable_mask);
    EXPECT_EQ(settings.speed_index, c.speed_index);
    EXPECT_EQ(settings.cursor_colour, c.cursor_colour);
    EXPECT_EQ(settings.scroll_zero[7], c.last_scroll_zero);
    EXPECT_EQ(settings.display_mode, c.display_mode);
    if (c.size == 0) {
        EXPECT_EQ(settings.sweep_zero, (std::array<std::uint16_t, 8>{}));
        EXPECT_EQ(settings.channel_colour, (std::array<std::uint16_t, 8>{}));
        EXPECT_EQ(settings.channel_range, (std::array<std::uint16_t, 8>{}));
        EXPECT_EQ(settings.zero_marks, 0);
    }
    // A load from a short file does not shorten the next save, which writes all 73 bytes.
    save_settings();
    EXPECT_EQ(read_bytes(program_dir() / "TOVA.BCF").size(), 73U);
}

// An empty file still counts as a file: its speed is 0, not the 8 left when there is none. Size 56
// ends right behind cursor_colour, so scroll_zero is 0; size 72 lacks only display_mode.
INSTANTIATE_TEST_SUITE_P(
    Sizes, SettingsShortFile,
    ::testing::Values(
        // A zero base address is not a board address: the default takes its place.
        ShortCase{0, 0x00D0, 0x00, 0, 0, 0, 0},
        // One byte: low byte 0xD0, high byte 0.
        ShortCase{1, 0x00D0, 0x00, 0, 0, 0, 0}, ShortCase{56, 0x12D0, 0x5A, 35, 7, 0, 0},
        ShortCase{72, 0x12D0, 0x5A, 35, 7, 639, 0}, ShortCase{74, 0x12D0, 0x5A, 35, 7, 639, 1}));

TEST_F(SettingsFile, FileOnlyInTheCurrentDirectoryIsLoadedThereAndSavedToTheProgramDirectory) {
    write_bytes(cwd() / "tova.bcf", distinct_file());
    start();
    load_settings();
    expect_distinct_fields();
    // Differs from the 35 just loaded, so the new file can be told from the copy it was loaded
    // from.
    settings.speed_index = 3;
    save_settings();
    const std::string saved = read_bytes(program_dir() / "TOVA.BCF");
    // An assertion that ends the test, because indexing byte 52 needs a file of full length.
    ASSERT_EQ(saved.size(), 73U);
    EXPECT_EQ(saved[52], 3);
    EXPECT_EQ(read_bytes(cwd() / "tova.bcf"), distinct_file()) << "the current directory's copy";
}

TEST_F(SettingsFile, ProgramDirectoryWinsOverTheCurrentDirectory) {
    // This copy holds the defaults, so a field taken from the wrong directory fails the
    // comparison.
    write_bytes(cwd() / "TOVA.BCF", kDefaultFile);
    write_bytes(program_dir() / "TOVA.BCF", distinct_file());
    start();
    load_settings();
    expect_distinct_fields();
}

TEST_F(SettingsFile, ReadOnlyFileIsRefusedSilentlyAndKeepsItsContent) {
    write_bytes(program_dir() / "TOVA.BCF", distinct_file());
    make_read_only(program_dir() / "TOVA.BCF");
    start();
    save_settings();  // defaults: would differ from the file
    EXPECT_EQ(read_bytes(program_dir() / "TOVA.BCF"), distinct_file());
    EXPECT_FALSE(fs::exists(program_dir() / "TOVA.$$$"));
    EXPECT_EQ(machine_->dos().stdout_bytes(), "");
    EXPECT_EQ(machine_->dos().open_file_count(), 0U);
}

struct DamageCase {
    std::size_t offset;
    std::uint16_t stored;
    std::uint16_t loaded;
};

class SettingsDamagedFile : public SettingsFixture,
                            public ::testing::WithParamInterface<DamageCase> {};

// An offset without a case gives 0xFFFF, which no DamageCase expects, so a new offset fails until
// it is added here. Offset 48 is element 7 of channel_range: 34 + 2 * 7.
std::uint16_t field_at(std::size_t offset) {
    switch (offset) {
        case 0:
            return settings.base_address.load();
        case 18:
            return settings.channel_colour[0];
        case 48:
            return settings.channel_range[7];
        case 51:
            return settings.zero_marks;
        case 52:
            return settings.speed_index;
        case 54:
            return settings.cursor_colour;
        case 72:
            return settings.display_mode;
        default:
            return 0xFFFF;
    }
}

TEST_P(SettingsDamagedFile, ValuesOutsideTheirDomainsAreMadeSafe) {
    const DamageCase c = GetParam();
    std::string file = kDefaultFile;
    // A second byte written for these would spill over: from 51 into the speed at 52, from 72 past
    // the end of the file.
    const bool byte_field = c.offset == 51 || c.offset == 72;
    file[c.offset] = static_cast<char>(c.stored & 0xFF);
    if (!byte_field) {
        file[c.offset + 1] = static_cast<char>(c.stored >> 8);
    }
    write_bytes(program_dir() / "TOVA.BCF", file);
    start();
    load_settings();
    EXPECT_EQ(field_at(c.offset), c.loaded) << "offset " << c.offset << " stored " << c.stored;
}

// Pairs on either side of a limit fix the domains: speed 35 stays while 36 becomes the default 8,
// so values are replaced and not clamped. Cursor colour 0x100 has a low byte of 0, so a check of
// that byte alone would let it through.
INSTANTIATE_TEST_SUITE_P(
    Fields, SettingsDamagedFile,
    ::testing::Values(DamageCase{0, 0x1234, 0x00D0}, DamageCase{0, 0x00E0, 0x00D0},
                      DamageCase{0, 0xFFD0, 0xFFD0}, DamageCase{52, 36, 8},
                      DamageCase{52, 0xFFFF, 8}, DamageCase{52, 35, 35}, DamageCase{48, 8, 3},
                      DamageCase{48, 7, 7}, DamageCase{51, 2, 0}, DamageCase{51, 1, 1},
                      DamageCase{72, 2, 0}, DamageCase{72, 0xFF, 0}, DamageCase{72, 1, 1},
                      DamageCase{18, 16, 15}, DamageCase{18, 0, 0}, DamageCase{54, 0x100, 15}));

}  // namespace
}  // namespace tova::testing
