// TOVA's command keys and its pause rule through the headless binary: each key's message, the
// status line it leaves, the setting it saves with ESC, and what the screen does while paused;
// and the machine's GRCG and GDC clock flags from the command line as the program sees them.
#include <algorithm>
#include <array>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "e2e/tova_run.h"

namespace {

using namespace tova_e2e;

// Offsets of the parameter file's fields.
constexpr std::size_t kSweepZero1 = 2;
constexpr std::size_t kColour1 = 18;
constexpr std::size_t kColour8 = 32;
constexpr std::size_t kRange1 = 34;
constexpr std::size_t kEnableMask = 50;
constexpr std::size_t kZeroMarks = 51;
constexpr std::size_t kSpeedIndex = 52;
constexpr std::size_t kCursorColour = 54;
constexpr std::size_t kScrollZero1 = 56;
constexpr std::size_t kDisplayMode = 72;

constexpr std::array<int, 36> kSpeeds{1,    2,    3,     4,     5,     6,     7,     8,     10,
                                      15,   20,   30,    40,    50,    80,    100,   150,   200,
                                      300,  400,  500,   800,   1000,  1500,  2000,  3000,  4000,
                                      5000, 8000, 10000, 15000, 20000, 30000, 40000, 50000, 60000};

using Changes = std::vector<std::pair<std::size_t, std::uint8_t>>;

Bytes with(Bytes bytes, const Changes& changes) {
    for (const auto& [offset, value] : changes) {
        bytes[offset] = value;
    }
    return bytes;
}

// The status line that the settings of a parameter file give.
std::string status_line(const Bytes& file) {
    static const char kHex[] = "0123456789ABCDEF";
    std::string line = "scale:";
    for (std::size_t n = 0; n < 8; ++n) {
        if ((file[kEnableMask] >> n & 1) != 0) {
            line += std::string("ch") + static_cast<char>('1' + n) + "=" +
                    kHex[file[kRange1 + 2 * n] & 0x0F] + " ";
        } else {
            line += "      ";
        }
    }
    line += "   speed=" + std::to_string(kSpeeds[file[kSpeedIndex]]);
    return rtrim(line);
}

struct KeyCase {
    const char* name;
    Changes file;      // the parameter file read at start-up: the defaults with these bytes
    const char* keys;  // script lines
    const char* message;
    Changes saved;  // what ESC then saves: the file read with these bytes
};

const KeyCase kKeyCases[] = {
    {"q at range 0 gives 7", {{kRange1, 0}}, "key q", "Display range : ch1 = 7", {{kRange1, 7}}},
    {"Q at range 7 gives 0", {{kRange1, 7}}, "key Q", "Display range : ch1 = 0", {{kRange1, 0}}},
    {"a in sweep mode at 0 gives 399",
     {{kSweepZero1, 0}, {kSweepZero1 + 1, 0}},
     "key a",
     "Display offset : ch1 = 399",
     {{kSweepZero1, 0x8F}, {kSweepZero1 + 1, 0x01}}},
    {"A in sweep mode at 399 gives 0",
     {{kSweepZero1, 0x8F}, {kSweepZero1 + 1, 0x01}},
     "key A",
     "Display offset : ch1 = 0",
     {{kSweepZero1, 0}, {kSweepZero1 + 1, 0}}},
    {"a in scroll mode at 0 gives 639, the sweep set untouched",
     {{kDisplayMode, 1}},
     "key a",
     "Display offset : ch1 = 639",
     {{kScrollZero1, 0x7F}, {kScrollZero1 + 1, 0x02}}},
    {"A in scroll mode at 639 gives 0, the sweep set untouched",
     {{kDisplayMode, 1}, {kScrollZero1, 0x7F}, {kScrollZero1 + 1, 0x02}},
     "key A",
     "Display offset : ch1 = 0",
     {{kScrollZero1, 0}, {kScrollZero1 + 1, 0}}},
    {". at index 0 gives the slowest",
     {{kSpeedIndex, 0}},
     "key .",
     "表示速度設定値 : 60000",
     {{kSpeedIndex, 35}}},
    {", at index 35 gives the fastest",
     {{kSpeedIndex, 35}},
     "key ,",
     "表示速度設定値 : 1",
     {{kSpeedIndex, 0}}},
    {"! at colour 15 gives 1", {}, "key !", "Color : ch 1 = 1", {{kColour1, 1}}},
    {"( at colour 0 from the file gives 1",
     {{kColour8, 0}},
     "key (",
     "Color : ch 8 = 1",
     {{kColour8, 1}}},
    {") at 15 gives 1", {}, "key )", "Cursor Color = 1", {{kCursorColour, 1}}},
    {"0 switches every channel on", {{kEnableMask, 0x12}}, "key 0", "", {{kEnableMask, 0xFF}}},
    {"1 switches channel 1 off", {}, "key 1", "", {{kEnableMask, 0xFE}}},
    {"1 twice switches it on again", {}, "key 1\nkey 1", "", {}},
    {"katakana and other unknown codes only empty the message line",
     {},
     "key Q\nkey 0xB1\nkey 0xDF\nkey ~\nkey b",
     "",
     {{kRange1, 4}}},
    {"z switches the zero marks on", {}, "key z", "", {{kZeroMarks, 1}}},
    {"x changes the display mode", {}, "key x", "", {{kDisplayMode, 1}}},
    {"space pauses with its text", {}, "key SPACE", "表示一時停止 (もう一度ｽﾍﾟｰｽｷｰで再開)", {}},
};

TEST(TovaKeys, EachKeysMessageStatusLineAndSavedSetting) {
    for (const KeyCase& c : kKeyCases) {
        const Bytes file = with(default_settings_file(), c.file);
        const Bytes saved = with(file, c.saved);
        const TovaRun run = run_tova(
            "--board sim --run-for 5s",
            std::string("wait 300ms\n") + c.keys + "\nwait 50ms\ntext after.txt\nkey ESC\n",
            [&](const fs::path& dir) { write_settings(dir, file); });
        ASSERT_EQ(run.exit_code, 0) << c.name << ": " << run.stderr_text();
        const std::vector<std::string> rows = run.text_rows("after.txt");
        EXPECT_EQ(rows[24], c.message) << c.name;
        EXPECT_EQ(rows[23], status_line(saved)) << c.name;
        EXPECT_EQ(read_bytes(run.dir / "prog" / "TOVA.BCF"), saved) << c.name;
    }
}

// The 8-dot dump for "P" (also with CAPS lock, 0x50), the 24-dot dump only for 0x70.
TEST(TovaKeys, OnlyLowerCasePChoosesTheTwentyFourDotDump) {
    for (const auto& [key, bytes] :
         {std::pair{"P", std::size_t{32705}}, std::pair{"0x50", std::size_t{32705}},
          std::pair{"0x70", std::size_t{30949}}}) {
        const TovaRun run =
            run_tova("--board sim --run-for 25s", std::string("wait 300ms\nkey ") + key + "\n");
        EXPECT_EQ(read_bytes(run.path("print.raw")).size(), bytes) << key;
    }
}

// --- the pause rule -------------------------------------------------------------------------

// Constant inputs: every trace is a horizontal line, so the sweep's cursor is the only column
// whose rows 0..367 are all lit.
const std::string kConstantInputs =
    " --input 0=const:255 --input 1=const:0 --input 2=const:128 --input 3=const:200"
    " --input 4=const:64 --input 5=const:17 --input 6=const:90 --input 7=const:33";

std::unique_ptr<machine::Frame> picture(const TovaRun& run, const char* name) {
    std::string error;
    std::optional<machine::Frame> frame = host::read_png((run.dir / name).string(), &error);
    if (!frame.has_value()) {
        ADD_FAILURE() << name << ": " << error;
        return std::make_unique<machine::Frame>();
    }
    return std::make_unique<machine::Frame>(*frame);
}

// The sweep cursor's column, -1 when no column of rows 0..367 is lit from top to bottom.
int cursor_column(const machine::Frame& frame) {
    for (int x = 0; x < machine::Frame::kWidth; ++x) {
        bool full = true;
        for (int y = 0; y < 368 && full; ++y) {
            full = (frame.at(x, y) & 0xFFFFFF) != 0;
        }
        if (full) {
            return x;
        }
    }
    return -1;
}

// Lit pixels of graphic rows 0..367 (above the text rows in use), and how many lie in column x.
std::pair<int, int> lit_above_text(const machine::Frame& frame, int x_of_interest) {
    int lit = 0;
    int in_column = 0;
    for (int y = 0; y < 368; ++y) {
        for (int x = 0; x < machine::Frame::kWidth; ++x) {
            if ((frame.at(x, y) & 0xFFFFFF) != 0) {
                ++lit;
                in_column += x == x_of_interest ? 1 : 0;
            }
        }
    }
    return {lit, in_column};
}

TEST(TovaPause, ScrollStopsAtOnceEvenAtTheFastestSpeed) {
    const Bytes file = with(default_settings_file(), {{kDisplayMode, 1}, {kSpeedIndex, 0}});
    const TovaRun run = run_tova("--board sim --run-for 3s" + kConstantInputs,
                                 "wait 500ms\nkey SPACE\nstate p0.json\nwait 20ms\n"
                                 "state p1.json\nscreenshot p1.png\nwait 1s\n"
                                 "state p2.json\nscreenshot p2.png\nkey SPACE\nwait 100ms\n"
                                 "state p3.json\n",
                                 [&](const fs::path& dir) { write_settings(dir, file); });
    ASSERT_EQ(run.exit_code, kStoppedByRunLimit) << run.stderr_text();
    const auto start = [&](const char* name) {
        return run.state(name)["graphics"]["display_start"].get<int>();
    };
    // The pass that takes the space key may still scroll once, then nothing moves.
    const int moved = (start("p1.json") - start("p0.json") + 32768) % 32768;
    EXPECT_TRUE(moved == 0 || moved == 80) << moved;
    EXPECT_EQ(start("p2.json"), start("p1.json"));
    EXPECT_TRUE(
        std::ranges::equal(picture(run, "p2.png")->pixels(), picture(run, "p1.png")->pixels()));
    EXPECT_NE(start("p3.json"), start("p2.json"))
        << "the picture moves again after the second space";
}

struct SweepPauseCase {
    const char* name;
    std::uint8_t speed_index;
    const char* restart_key;  // pressed while paused; nullptr for none
    int stops_at_cursor;      // -1: where the pause caught it
};

TEST(TovaPause, SweepStopsAtOnceFromSpeedTenAndRunsOnToTheRightEdgeBelow) {
    const SweepPauseCase cases[] = {
        {"v = 8 runs on", 7, nullptr, 639},           {"v = 10 stops at once", 8, nullptr, -1},
        {"@ at v = 10 stays empty", 8, "@", 1},       {"X at v = 10 stays empty", 8, "X", -1},
        {"@ at v = 8 sweeps once more", 7, "@", 639},
    };
    for (const SweepPauseCase& c : cases) {
        const Bytes file = with(default_settings_file(), {{kSpeedIndex, c.speed_index}});
        // The pause comes near column 100: about 60 ms of start-up check, then a column per v ms.
        const int pause_ms = 60 + 100 * kSpeeds[c.speed_index];
        std::string script = "wait " + std::to_string(pause_ms) + "ms\nkey SPACE\nwait 20ms\n";
        if (c.restart_key != nullptr) {
            script += std::string("key ") + c.restart_key + "\nwait 20ms\n";
        }
        script += "screenshot a.png\nwait 6s\nscreenshot b.png\nwait 1s\nscreenshot c.png\n";
        const TovaRun run = run_tova("--board sim --run-for 10s" + kConstantInputs, script,
                                     [&](const fs::path& dir) { write_settings(dir, file); });
        ASSERT_EQ(run.exit_code, kStoppedByRunLimit) << c.name << ": " << run.stderr_text();
        const auto a = picture(run, "a.png");
        const auto b = picture(run, "b.png");
        const auto c_png = picture(run, "c.png");
        EXPECT_TRUE(std::ranges::equal(c_png->pixels(), b->pixels()))
            << c.name << ": the display stands still";
        if (c.restart_key == nullptr) {
            const int paused_at = cursor_column(*a);
            EXPECT_GE(paused_at, 90) << c.name;
            EXPECT_LE(paused_at, 112) << c.name;
            const int expected = c.stops_at_cursor < 0 ? paused_at : c.stops_at_cursor;
            EXPECT_EQ(cursor_column(*b), expected) << c.name;
            // Channel 1's trace (row 46 - 31) right of the pause: drawn only if the sweep ran on.
            const bool ran_on = (b->at(600, 15) & 0xFFFFFF) != 0;
            EXPECT_EQ(ran_on, c.stops_at_cursor == 639) << c.name;
            continue;
        }
        if (c.stops_at_cursor == 639) {
            EXPECT_EQ(cursor_column(*b), 639) << c.name << ": the new sweep ran to the edge";
            continue;
        }
        // Both screens cleared; all that stays is the restart's cursor (sweep mode only).
        EXPECT_TRUE(std::ranges::equal(a->pixels(), b->pixels())) << c.name;
        const auto [lit, in_cursor_column] = lit_above_text(*b, 1);
        if (c.stops_at_cursor == 1) {
            EXPECT_EQ(lit, 368) << c.name;
            EXPECT_EQ(in_cursor_column, 368) << c.name;
        } else {
            EXPECT_EQ(lit, 0) << c.name;
        }
    }
}

// --- the machine's flags from the command line --------------------------------------------------

// Without a GRCG the driver writes each plane itself: the same picture. The direct path is the
// slower one, so its sweep may lag a column or two; the columns both have written must agree.
TEST(TovaMachineFlags, TheSamePictureWithAndWithoutTheGrcg) {
    const TovaRun with_grcg =
        run_tova("--board sim --grcg on --run-for 1s" + kConstantInputs, "key Z\n");
    const TovaRun without =
        run_tova("--board sim --grcg off --run-for 1s" + kConstantInputs, "key Z\n");
    ASSERT_EQ(with_grcg.exit_code, kStoppedByRunLimit) << with_grcg.stderr_text();
    ASSERT_EQ(without.exit_code, kStoppedByRunLimit) << without.stderr_text();
    const auto a = picture(with_grcg, "screen.png");
    const auto b = picture(without, "screen.png");
    const int cursor_a = cursor_column(*a);
    const int cursor_b = cursor_column(*b);
    ASSERT_GT(cursor_b, 80);
    EXPECT_LE(cursor_b, cursor_a);
    EXPECT_GE(cursor_b, cursor_a - 3);
    int lit = 0;
    for (int y = 0; y < 368; ++y) {
        for (int x = 0; x < cursor_b - 1; ++x) {
            ASSERT_EQ(a->at(x, y), b->at(x, y)) << "pixel (" << x << ", " << y << ")";
            lit += (a->at(x, y) & 0xFFFFFF) != 0 ? 1 : 0;
        }
    }
    EXPECT_GT(lit, 8 * 80) << "traces, marks and labels to compare";
    // The GRCG's tiles hold the last colour selection's tile only where the driver used it.
    EXPECT_EQ(with_grcg.state()["graphics"]["grcg_tiles"], nlohmann::json({255, 255, 255, 255}));
    EXPECT_EQ(without.state()["graphics"]["grcg_tiles"], nlohmann::json({0, 0, 0, 0}));
}

// The scroll's last parameter byte carries the IM bit when the GDC runs at 5 MHz.
TEST(TovaMachineFlags, FiveMegahertzGdcSetsTheImBitOfTheScroll) {
    const Bytes file = with(default_settings_file(), {{kDisplayMode, 1}});
    for (const auto& [option, byte3] : {std::pair{"", 0x19}, std::pair{" --gdc-5mhz", 0x59}}) {
        const TovaRun run = run_tova(std::string("--board sim --run-for 500ms") + option, "",
                                     [&](const fs::path& dir) { write_settings(dir, file); });
        ASSERT_EQ(run.exit_code, kStoppedByRunLimit) << run.stderr_text();
        const nlohmann::json graphics = run.state()["graphics"];
        EXPECT_NE(graphics["display_start"].get<int>(), 0) << "the picture scrolled";
        EXPECT_EQ(graphics["gdc_parameter_ram"][3].get<int>(), byte3) << option;
    }
}

}  // namespace
