// What a person sees of TOVA's chart, pixel for pixel: the real binary runs headless with fixed
// inputs, and its screenshot is compared with the picture the recorder's rules give (traces at
// their rows or columns, cursor, erase ahead of the pens, zero marks, labels, the lines under the
// text rows left alone).
#include <sys/wait.h>

#include <array>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include "e2e/e2e_scratch.h"
#include "support/expected_font.h"

#include "host/outputs/png.h"

namespace {

namespace fs = std::filesystem;

constexpr int kStoppedByRunLimit = 124;
constexpr int kWidth = 640;
constexpr int kPenRow = 367;  // the last graphic row above the status line

// Inputs 0..7 held at fixed codes; each channel's trace is thus one straight line.
constexpr std::array<int, 8> kInputs{255, 0, 128, 200, 64, 17, 90, 33};
// The defaults of the settings.
constexpr std::array<int, 8> kSweepZero{46, 92, 138, 184, 230, 276, 322, 368};
constexpr std::array<int, 8> kScrollZero{0, 80, 160, 240, 320, 400, 480, 560};
constexpr std::array<int, 8> kColour{15, 14, 13, 12, 11, 10, 9, 5};
constexpr int kCursorColour = 15;
constexpr int kRange = 3;

int deflection(std::size_t channel) {
    return kInputs[channel] >> kRange;
}

// Palette indices of the visible graphic rows 0..367, as the program should have drawn them.
struct Picture {
    std::array<std::array<int, kWidth>, kPenRow + 1> index{};

    void put(int x, int y, int colour) {
        if (x >= 0 && x < kWidth && y >= 0 && y <= kPenRow) {
            index[static_cast<std::size_t>(y)][static_cast<std::size_t>(x)] |= colour;
        }
    }
    void digit(int x, int y, std::size_t channel) {
        for (int r = 0; r < 8; ++r) {
            for (int c = 0; c < 8; ++c) {
                if ((expected::kDigitGlyphs[channel + 1][static_cast<std::size_t>(r)] &
                     (0x80 >> c)) != 0) {
                    put(x + c, y + r, kColour[channel]);
                }
            }
        }
    }
};

// The screenshot as palette indices (through the palette of the state dump), -1 for a colour
// that is in no palette entry, such as the text layer's.
class Screen {
  public:
    Screen(const machine::Frame& frame, const nlohmann::json& palette) : frame_(frame) {
        for (std::size_t i = 0; i < palette.size(); ++i) {
            const auto level = [&](std::size_t c) {
                return palette[i][c].get<std::uint32_t>() * 17U;
            };
            by_rgb_.emplace((level(0) << 16) | (level(1) << 8) | level(2), static_cast<int>(i));
        }
    }
    [[nodiscard]] int index(int x, int y) const {
        const auto found = by_rgb_.find(frame_.at(x, y) & 0xFFFFFF);
        return found == by_rgb_.end() ? -1 : found->second;
    }
    [[nodiscard]] bool black(int x, int y) const { return (frame_.at(x, y) & 0xFFFFFF) == 0; }

  private:
    const machine::Frame& frame_;
    std::map<std::uint32_t, int> by_rgb_;
};

struct PictureRun {
    int exit_code = -1;
    std::unique_ptr<machine::Frame> frame;
    nlohmann::json state;
};

PictureRun run_tova(const std::string& name, const std::string& script,
                    const std::string& run_for) {
    const fs::path dir = e2e::fresh_scratch_dir("tova_picture_" + name);
    fs::create_directories(dir / "prog");
    fs::create_directories(dir / "cwd");
    std::ofstream(dir / "script.txt") << script;
    std::string command = "cd '" + dir.string() + "' && '" TOVA_EXE "' --headless --board sim";
    command += " --program-dir prog --cwd cwd --script script.txt --run-for " + run_for;
    command += " --screenshot screen.png --state-dump state.json";
    for (std::size_t n = 0; n < kInputs.size(); ++n) {
        command += " --input " + std::to_string(n) + "=const:" + std::to_string(kInputs[n]);
    }
    command += " >stdout.txt 2>stderr.txt";
    PictureRun run;
    const int status = std::system(command.c_str());
    run.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    std::string error;
    std::optional<machine::Frame> frame = host::read_png((dir / "screen.png").string(), &error);
    EXPECT_TRUE(frame.has_value()) << error;
    if (frame.has_value()) {
        run.frame = std::make_unique<machine::Frame>(*frame);
    }
    std::ifstream in(dir / "state.json");
    run.state = nlohmann::json::parse(in, nullptr, false);
    return run;
}

// Compares rows 0..last_row of the screen with the picture; reports the first differences.
void expect_picture(const Screen& screen, const Picture& expected, int last_row) {
    int differing = 0;
    for (int y = 0; y <= last_row; ++y) {
        for (int x = 0; x < kWidth; ++x) {
            const int want =
                expected.index[static_cast<std::size_t>(y)][static_cast<std::size_t>(x)];
            const int got = screen.index(x, y);
            if (got != want && ++differing <= 10) {
                ADD_FAILURE() << "pixel (" << x << ", " << y << "): colour " << got << ", expected "
                              << want;
            }
        }
    }
    EXPECT_EQ(differing, 0);
}

// The message line (graphic rows 384..399) is empty in these runs: what shows there is graphics.
void expect_nothing_under_the_message_line(const Screen& screen) {
    int lit = 0;
    for (int y = 384; y < 400; ++y) {
        for (int x = 0; x < kWidth; ++x) {
            lit += screen.black(x, y) ? 0 : 1;
        }
    }
    EXPECT_EQ(lit, 0);
}

// The first sweep, with the zero marks switched on at once: flat traces left of the cursor, the
// cursor one column ahead of the pens, nothing right of it yet, a mark every ten columns from
// column 10 on (column 0 was entered before the key), and the labels 16 columns apart.
TEST(TovaPicture, FirstSweepWithZeroMarksAndLabels) {
    const PictureRun run = run_tova("sweep", "key Z\n", "3s");
    ASSERT_EQ(run.exit_code, kStoppedByRunLimit);
    ASSERT_TRUE(run.frame && !run.state.is_discarded());
    const Screen screen(*run.frame, run.state["graphics"]["palette"]);

    // The cursor: the one column whose rows 0..367 are all in the cursor colour.
    int cursor = -1;
    for (int x = 0; x < kWidth; ++x) {
        bool full = true;
        for (int y = 0; y <= kPenRow && full; ++y) {
            full = screen.index(x, y) == kCursorColour;
        }
        if (full) {
            ASSERT_EQ(cursor, -1) << "a second cursor column at " << x;
            cursor = x;
        }
    }
    // About 2.9 s of sweep at 10 ms a column, past every label slot of the first set.
    ASSERT_GT(cursor, 250);
    ASSERT_LT(cursor, 300);

    Picture expected;
    const int pens = cursor - 1;  // the column the pens write now
    for (int y = 0; y <= kPenRow; ++y) {
        expected.put(cursor, y, kCursorColour);
    }
    for (std::size_t n = 0; n < 8; ++n) {
        const int trace_y = kSweepZero[n] - deflection(n);
        for (int x = 0; x <= pens; ++x) {
            expected.put(x, trace_y, kColour[n]);
            if (x >= 10 && x % 10 == 0) {
                expected.put(x, kSweepZero[n], kColour[n]);
            }
        }
        const int label_column = 16 * static_cast<int>(n + 1);
        expected.digit(label_column - 8, trace_y - 12, n);
    }
    expect_picture(screen, expected, kPenRow);
    expect_nothing_under_the_message_line(screen);
}

// Scroll mode with the zero marks on: each channel a vertical line from the row where the scroll
// display began up to the pen row, the marks every ten rows on the zero columns, the labels right
// of their traces, and nothing under the rows of the text screen.
TEST(TovaPicture, ScrollWithZeroMarksAndLabels) {
    const PictureRun run = run_tova("scroll", "key Z\nwait 50ms\nkey X\n", "2s");
    ASSERT_EQ(run.exit_code, kStoppedByRunLimit);
    ASSERT_TRUE(run.frame && !run.state.is_discarded());
    const Screen screen(*run.frame, run.state["graphics"]["palette"]);

    // The rows scrolled since the display restart: channel 1's trace begins at 367 - rows.
    const int trace_x = kScrollZero[0] + deflection(0);
    int top = 0;
    while (top <= kPenRow && screen.index(trace_x, top) == 0) {
        ++top;
    }
    const int rows = kPenRow - top;
    // About 1.9 s of scroll at 10 ms a row, past every label slot, less than one screen.
    ASSERT_GT(rows, 150);
    ASSERT_LT(rows, 200);

    // Row 367 may or may not hold the pens of the row in progress; rows above it are settled.
    Picture expected;
    const int last_row = kPenRow - 1;
    for (std::size_t n = 0; n < 8; ++n) {
        const int x = kScrollZero[n] + deflection(n);
        for (int y = top; y <= last_row; ++y) {
            expected.put(x, y, kColour[n]);
        }
        // The row counted r was written at 367 and has moved up by rows - r since.
        for (int r = 0; r < rows; r += 10) {
            expected.put(kScrollZero[n], kPenRow - (rows - r), kColour[n]);
        }
        const int label_row = 16 * static_cast<int>(n + 1);
        expected.digit(x + 4, 360 - (rows - label_row), n);
    }
    expect_picture(screen, expected, last_row);
    expect_nothing_under_the_message_line(screen);
    // Status line columns 69..79 are never written: below the pen row there is no graphics.
    for (int y = kPenRow + 1; y < 384; ++y) {
        for (int x = 69 * 8; x < kWidth; ++x) {
            ASSERT_TRUE(screen.black(x, y)) << "pixel (" << x << ", " << y << ")";
        }
    }
}

}  // namespace
