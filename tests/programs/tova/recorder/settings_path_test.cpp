#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "recorder/settings.h"
#include "programs/tova/recorder/settings_fixture.h"

namespace tova::testing {
namespace {

struct PathCase {
    const char* name;
    std::string program_path;
    std::vector<std::string> environment;
    std::string expected;
};

class SettingsPath : public SettingsFixture, public ::testing::WithParamInterface<PathCase> {};

TEST_P(SettingsPath, ReplacesTheProgramNameBehindTheLastBackslash) {
    machine::DosConfig dos;
    dos.program_path = GetParam().program_path;
    dos.environment = GetParam().environment;
    start(dos);
    EXPECT_EQ(std::string(settings_path()), GetParam().expected);
}

const std::string kLongDirectory =
    "A:\\" + std::string(60, 'D') + "\\" + std::string(50, 'E') + "\\";

INSTANTIATE_TEST_SUITE_P(
    Paths, SettingsPath,
    ::testing::Values(
        PathCase{"root", "A:\\TOVA.EXE", {"PATH=A:\\"}, "A:\\TOVA.BCF"},
        PathCase{"tools", "A:\\TOOLS\\TOVA.EXE", {"PATH=A:\\"}, "A:\\TOOLS\\TOVA.BCF"},
        PathCase{"renamed_program", "B:\\BIN\\REC.COM", {"A=1", "B=2"}, "B:\\BIN\\TOVA.BCF"},
        PathCase{"no_backslash", "TOVA.EXE", {"PATH=A:\\"}, "TOVA.BCF"},
        // No strings: the block is one NUL, and what follows is no double NUL with the word 1.
        PathCase{"empty_environment", "A:\\TOVA.EXE", {}, "TOVA.BCF"},
        // 115 bytes of directory + "TOVA.BCF" + NUL = 124: fits.
        PathCase{
            "long_fits", kLongDirectory + "TOVA.EXE", {"PATH=A:\\"}, kLongDirectory + "TOVA.BCF"},
        // Beyond the 128-byte buffer: the current directory's file, never a cut path.
        PathCase{"too_long",
                 kLongDirectory + std::string(20, 'F') + "\\TOVA.EXE",
                 {"PATH=A:\\"},
                 "TOVA.BCF"}),
    [](const auto& case_info) { return std::string(case_info.param.name); });

TEST_F(SettingsFixture, PathLimitIsExactlyTheBuffer) {
    // Directory of 119 bytes: 119 + 8 + 1 = 128 fits; one more does not.
    const std::string dir119 = "A:\\" + std::string(115, 'D') + "\\";
    ASSERT_EQ(dir119.size(), 119U);
    machine::DosConfig dos;
    dos.program_path = dir119 + "TOVA.EXE";
    start(dos);
    EXPECT_EQ(std::string(settings_path()), dir119 + "TOVA.BCF");
    dos.program_path = "A:\\" + std::string(116, 'D') + "\\TOVA.EXE";
    start(dos);
    EXPECT_EQ(std::string(settings_path()), "TOVA.BCF");
}

TEST_F(SettingsFixture, EnvironmentWithoutDoubleNulWithin32KiBFallsBack) {
    machine::Machine& m = start();
    // An environment segment of our own: 32 KiB of text, the end marker only behind it.
    constexpr std::uint16_t kSegment = 0x3000;
    std::uint8_t* env = m.memory().raw(machine::Memory::physical(kSegment, 0));
    std::fill(env, env + 0x8000, std::uint8_t{'X'});
    const std::string tail = std::string("\0\0\x01\0A:\\X\\TOVA.EXE\0", 17);
    std::copy(tail.begin(), tail.end(), env + 0x7FFF);
    m.memory().write_word(machine::Memory::physical(machine::Dos::kPspSegment, 0x2C), kSegment);
    EXPECT_EQ(std::string(settings_path()), "TOVA.BCF");
    // Moved one byte earlier, the pair lies inside the window.
    std::copy(tail.begin(), tail.end(), env + 0x7FFE);
    EXPECT_EQ(std::string(settings_path()), "A:\\X\\TOVA.BCF");
}

TEST_F(SettingsFixture, SaveAndLoadFollowTheProgramsSubdirectory) {
    fs::create_directories(program_dir() / "tools");
    machine::DosConfig dos;
    dos.program_path = "A:\\TOOLS\\TOVA.EXE";
    start(dos);
    settings.speed_index = 5;
    save_settings();
    EXPECT_EQ(read_bytes(program_dir() / "tools" / "TOVA.BCF").size(), 73U);
    reset_settings();
    load_settings();
    EXPECT_EQ(settings.speed_index, 5);
}

}  // namespace
}  // namespace tova::testing
