// The window of the real binaries under Xvfb: the information panel read back from --window-shot
// by its glyphs' pixels, the panel shown and hidden by F11 (typed with xdotool), the title read
// with xprop, and --screenshot still the PC-98 screen alone.
#include <png.h>
#include <sys/wait.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "e2e/e2e_scratch.h"
#include "support/words.h"

namespace {

namespace fs = std::filesystem;

// The panel's geometry as the window draws it: below the 640 x 400 screen, 8 pixels of margin,
// then rows of 8 x 16 cells.
constexpr int kScreenHeight = 400;
constexpr int kPanelTop = kScreenHeight + 8;
constexpr int kColumns = 80;
constexpr int kPanelRows = 20;

struct Picture {
    int width = 0;
    int height = 0;
    std::vector<std::uint32_t> pixels;  // 0xRRGGBB
    [[nodiscard]] std::uint32_t at(int x, int y) const {
        return pixels[static_cast<std::size_t>(y * width + x)];
    }
};

// Any PNG, as 8-bit RGB, through libpng's simplified reader.
std::optional<Picture> read_picture(const fs::path& path) {
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (png_image_begin_read_from_file(&image, path.c_str()) == 0) {
        return std::nullopt;
    }
    image.format = PNG_FORMAT_RGB;
    std::vector<png_byte> bytes(PNG_IMAGE_SIZE(image));
    if (png_image_finish_read(&image, nullptr, bytes.data(), 0, nullptr) == 0) {
        return std::nullopt;
    }
    Picture picture{static_cast<int>(image.width), static_cast<int>(image.height), {}};
    for (std::size_t i = 0; i + 2 < bytes.size(); i += 3) {
        picture.pixels.push_back((std::uint32_t{bytes[i]} << 16) |
                                 (std::uint32_t{bytes[i + 1]} << 8) | bytes[i + 2]);
    }
    return picture;
}

using GlyphBits = std::array<std::uint8_t, 16>;

// The printable ASCII glyphs of GNU Unifont, read from its own hex file.
const std::map<GlyphBits, char>& ascii_glyphs() {
    static const std::map<GlyphBits, char> glyphs = [] {
        std::map<GlyphBits, char> found;
        std::ifstream in(std::string(PC98_UNIFONT_DIR) + "/unifont.hex");
        for (std::string line; std::getline(in, line);) {
            const std::size_t colon = line.find(':');
            if (colon == std::string::npos || line.size() != colon + 33) {
                continue;
            }
            const unsigned long code = std::stoul(line.substr(0, colon), nullptr, 16);
            if (code < 0x20 || code > 0x7E) {
                continue;
            }
            GlyphBits bits{};
            for (std::size_t row = 0; row < bits.size(); ++row) {
                bits[row] = static_cast<std::uint8_t>(
                    std::stoul(line.substr(colon + 1 + 2 * row, 2), nullptr, 16));
            }
            found.emplace(bits, static_cast<char>(code));
        }
        return found;
    }();
    return glyphs;
}

// The text of the panel's rows, each cell matched against the glyphs; '?' where none matches.
std::vector<std::string> panel_text(const Picture& shot) {
    const std::uint32_t background = shot.at(0, kScreenHeight);
    std::vector<std::string> rows;
    for (int row = 0; row < kPanelRows; ++row) {
        std::string text;
        for (int column = 0; column < kColumns; ++column) {
            GlyphBits bits{};
            for (int y = 0; y < 16; ++y) {
                for (int x = 0; x < 8; ++x) {
                    if (shot.at(column * 8 + x, kPanelTop + row * 16 + y) != background) {
                        bits[static_cast<std::size_t>(y)] |= static_cast<std::uint8_t>(0x80 >> x);
                    }
                }
            }
            const auto glyph = ascii_glyphs().find(bits);
            text += glyph == ascii_glyphs().end() ? '?' : glyph->second;
        }
        rows.push_back(text.substr(0, text.find_last_not_of(' ') + 1));
    }
    return rows;
}

using support::squeezed;

bool have_display_tools() {
    return std::system("command -v xvfb-run xdotool xprop xwininfo >/dev/null 2>&1") == 0;
}

fs::path test_dir() {
    const testing::TestInfo* info = testing::UnitTest::GetInstance()->current_test_info();
    return e2e::fresh_scratch_dir(std::string("window_e2e_") + info->name());
}

// Runs `script` (sh) in `dir` on a virtual X display of its own; its exit code.
int run_on_xvfb(const fs::path& dir, const std::string& script) {
    // Under the sanitizers: D-Bus, which SDL's X11 driver opens, leaks at exit.
    std::ofstream(dir / "run.sh") << "cd '" << dir.string() << "'\n"
                                  << "export LSAN_OPTIONS=suppressions='" TESTS_SOURCE_DIR
                                     "/e2e/window_lsan.supp':print_suppressions=0\n"
                                  << script;
    const std::string command = "xvfb-run -a -s '-screen 0 1280x1024x24' sh '" +
                                (dir / "run.sh").string() + "' >'" + (dir / "out.txt").string() +
                                "' 2>&1";
    const int status = std::system(command.c_str());
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

std::string read_text(const fs::path& path) {
    std::ifstream in(path);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

struct PanelCase {
    const char* program;
    const char* options;
    std::vector<std::pair<int, std::string>> rows;  // row, its words
};

class WindowPanelE2E : public ::testing::TestWithParam<PanelCase> {};

// The panel's figures for constant inputs, at the end of a run in the window; the screenshot of
// the same run is the screen alone, the same as a run's without the panel.
TEST_P(WindowPanelE2E, ShowsConstantInputsAndLeavesTheScreenshotAlone) {
    if (!have_display_tools()) {
        GTEST_SKIP() << "needs xvfb-run, xdotool, xprop and xwininfo (scripts/install-deps.sh)";
    }
    const PanelCase& c = GetParam();
    const fs::path dir = test_dir();
    // boardtest's key 4 raises D/A output 3 by one step.
    std::ofstream(dir / "keys.txt") << "wait 500ms\nkey 4\nkey 4\nkey 4\n";
    const std::string exe = c.program == std::string("tova") ? TOVA_EXE : BOARDTEST_EXE;
    const std::string run = "'" + exe + "' --run-for 2s " + c.options;
    ASSERT_EQ(run_on_xvfb(dir, run + " --panel --window-shot shot.png --screenshot screen.png\n" +
                                   run + " --screenshot without-panel.png\n"),
              124)
        << read_text(dir / "out.txt");

    const std::optional<Picture> shot = read_picture(dir / "shot.png");
    const std::optional<Picture> screen = read_picture(dir / "screen.png");
    const std::optional<Picture> without_panel = read_picture(dir / "without-panel.png");
    ASSERT_TRUE(shot && screen && without_panel);
    EXPECT_EQ(screen->width, 640);
    EXPECT_EQ(screen->height, kScreenHeight);
    EXPECT_EQ(screen->pixels, without_panel->pixels) << "the panel is not in --screenshot";
    ASSERT_EQ(shot->width, 640);
    ASSERT_GT(shot->height, kPanelTop + kPanelRows * 16);
    EXPECT_TRUE(std::equal(screen->pixels.begin(), screen->pixels.end(), shot->pixels.begin()))
        << "the window shows the screen above the panel";

    const std::vector<std::string> text = panel_text(*shot);
    for (const auto& [row, words] : c.rows) {
        EXPECT_EQ(squeezed(text[static_cast<std::size_t>(row)]), words) << "row " << row;
    }
    EXPECT_EQ(squeezed(text[12]).substr(0, 20), "machine time 2.000 s");
    EXPECT_NE(text[12].find("stopped by the run limit"), std::string::npos) << text[12];
    EXPECT_EQ(squeezed(text[13]), "recording none");
    if (c.program == std::string("tova")) {
        // Key 4, typed three times, left TOVA's channel 4 off.
        EXPECT_EQ(squeezed(text[4]).substr(0, 18), "ch4 3 ramp:0.2 off") << text[4];
    }
}

INSTANTIATE_TEST_SUITE_P(
    Programs, WindowPanelE2E,
    ::testing::Values(
        PanelCase{"tova",
                  "--input 0=const:200 --input 1=const:51:name=oven:scale=0..500degC "
                  "--input 7=const:255 --script keys.txt",
                  {{0, "pen in source name value code volts min max"},
                   {1, "ch1 0 const:200 200 3.92 V 200 200"},
                   {2, "ch2 1 const:51 oven 100 degC 51 1.00 V 51 51"},
                   {8, "ch8 7 const:255 255 5.00 V 255 255"},
                   {15,
                    "TOVA 0 all on 1..8 channel on/off SHIFT+1..8 colour SHIFT+9 cursor "
                    "colour"}}},
        PanelCase{"boardtest",
                  "--input 3=const:0 --input 5=dac:3 --script keys.txt",
                  {{4, "ch4 3 const:0 0 0.00 V 0 0"},
                   {6, "ch6 5 dac:3 3 0.05 V 0 3"},
                   {11, "D/A 0: 0 0.00 V 1: 0 0.00 V 2: 0 0.00 V 3: 3 0.05 V"},
                   {15, "boardtest 1 2 3 4 raise D/A output 0..3 Q W E R lower it"}}}),
    [](const auto& param_info) { return std::string(param_info.param.program); });

// F11 shows a hidden panel and hides a shown one; the title names the program, the board and
// the state; a --scale too large is lowered with a warning. Both programs run at once on one
// display, each window found by its title.
TEST(WindowE2E, F11TogglesThePanelAndTheTitleSaysWhatRuns) {
    if (!have_display_tools()) {
        GTEST_SKIP() << "needs xvfb-run, xdotool, xprop and xwininfo (scripts/install-deps.sh)";
    }
    const fs::path dir = test_dir();
    // A window not found within 30 s ends the search, and the test with it.
    const std::string script =
        std::string("tova='") + TOVA_EXE + "'\nboardtest='" + BOARDTEST_EXE + "'\n" + R"(
"$tova" --run-for 4s --window-shot tova.png &
tova_pid=$!
"$boardtest" --run-for 4s --panel --board-address 10D0 --scale 9 --window-shot boardtest.png \
  10D0 2>boardtest-err.txt &
boardtest_pid=$!
t=$(timeout 30 xdotool search --sync --name '^TOVA')
b=$(timeout 30 xdotool search --sync --name '^boardtest')
xprop -id "$t" _NET_WM_NAME >title.txt
xprop -id "$b" _NET_WM_NAME >>title.txt
xwininfo -id "$b" | grep Width >boardtest-size.txt
xdotool key --window "$t" F11
xdotool key --window "$b" F11
wait $tova_pid; echo tova $? >codes.txt
wait $boardtest_pid; echo boardtest $? >>codes.txt
)";
    ASSERT_EQ(run_on_xvfb(dir, script), 0) << read_text(dir / "out.txt");
    EXPECT_EQ(read_text(dir / "codes.txt"), "tova 124\nboardtest 124\n");
    EXPECT_EQ(read_text(dir / "title.txt"),
              "_NET_WM_NAME(UTF8_STRING) = \"TOVA - simulated board at 00D0 - running\"\n"
              "_NET_WM_NAME(UTF8_STRING) = \"boardtest - simulated board at 10D0 - running\"\n");

    const std::optional<Picture> tova = read_picture(dir / "tova.png");
    const std::optional<Picture> boardtest = read_picture(dir / "boardtest.png");
    ASSERT_TRUE(tova && boardtest);
    EXPECT_GT(tova->height, kScreenHeight) << "F11 showed the panel";
    EXPECT_EQ(boardtest->height, kScreenHeight) << "F11 hid the panel";

    EXPECT_NE(read_text(dir / "boardtest-err.txt")
                  .find("--scale 9 does not fit the display (1280 x 1024 usable); the window "
                        "opens at scale 1"),
              std::string::npos)
        << read_text(dir / "boardtest-err.txt");
    EXPECT_EQ(squeezed(read_text(dir / "boardtest-size.txt")), "Width: 640");
}

// F12 writes the screen as shown into a PNG named with the machine time, in the host's current
// directory, says so on stderr, and the run goes on.
TEST(WindowE2E, F12WritesAScreenshotNamedWithTheMachineTime) {
    if (!have_display_tools()) {
        GTEST_SKIP() << "needs xvfb-run, xdotool, xprop and xwininfo (scripts/install-deps.sh)";
    }
    const fs::path dir = test_dir();
    const std::string script = std::string("tova='") + TOVA_EXE + "'\n" + R"(
"$tova" --run-for 3s --no-printer --program-dir . 2>err.txt &
pid=$!
t=$(timeout 30 xdotool search --sync --name '^TOVA')
xdotool key --window "$t" F12
wait $pid; echo $? >code.txt
)";
    ASSERT_EQ(run_on_xvfb(dir, script), 0) << read_text(dir / "out.txt");
    EXPECT_EQ(read_text(dir / "code.txt"), "124\n") << read_text(dir / "err.txt");
    std::vector<std::string> shots;
    for (const fs::directory_entry& entry : fs::directory_iterator(dir)) {
        const std::string name = entry.path().filename().string();
        if (name.rfind("TOVA-", 0) == 0 && entry.path().extension() == ".png") {
            shots.push_back(name);
        }
    }
    ASSERT_EQ(shots.size(), 1U) << read_text(dir / "err.txt");
    // "TOVA-1.234s.png": seconds and milliseconds of machine time, within the run.
    const double seconds = std::stod(shots[0].substr(5));
    EXPECT_GE(seconds, 0.0);
    EXPECT_LT(seconds, 3.0);
    EXPECT_NE(read_text(dir / "err.txt").find("screenshot: " + shots[0] + "\n"), std::string::npos);
    const std::optional<Picture> shot = read_picture(dir / shots[0]);
    ASSERT_TRUE(shot);
    EXPECT_EQ(shot->width, 640);
    EXPECT_EQ(shot->height, kScreenHeight);
}

}  // namespace
