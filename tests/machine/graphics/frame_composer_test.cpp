// The window's composer: after each change made through the seam, its frame is the full
// composition of the picture, and every pixel that changed lies in the rectangle it reports; a
// step of the display start by whole lines is a move, and only what it does not carry is
// composed.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "machine/frame.h"
#include "machine/graphics/compose.h"
#include "machine/graphics/frame_composer.h"
#include "machine/machine.h"
#include "platform/platform.h"
#include "support/seam_picture.h"

namespace machine {
namespace {

// Runs one FrameComposer through lists of machine changes and, after each, compares the frame it
// keeps up to date with one that compose_frame makes from scratch. The entries of a list build on
// each other: machine, composer and shown frame carry over, so reordering or removing one can
// change what a later one shows. The first test holds the reported rectangle against the pixels
// that really changed. The other two read last_move() to tell which lines were carried from the
// previous picture and which were composed or left standing.
struct Step {
    const char* name;
    std::function<void()> action;
    bool changes_picture;
    // Nothing was stored where the picture shows it: no rectangle at all.
    bool reports_nothing = false;
};

using test_support::console;
using test_support::grcg_store;
using test_support::set_display_start_word;

// The right and bottom edges are exclusive, and a missing rectangle holds no pixel, so a changed
// pixel with nothing reported fails the test.
bool inside(const std::optional<FrameRect>& rect, int x, int y) {
    return rect.has_value() && x >= rect->x && x < rect->x + rect->width && y >= rect->y &&
           y < rect->y + rect->height;
}

TEST(FrameComposer, KeepsTheFullCompositionAndBoundsEveryChange) {
    Machine machine;
    CurrentMachine bind(machine);
    platform::port_out(0x6A, 0x01);
    platform::crt_bios(0x42, 0xC0);
    platform::crt_bios(0x40, 0);
    const std::vector<Step> steps = {
        {"a GRCG store", [] { grcg_store(12345, 0x81); }, true},
        {"nothing", [] {}, false, true},
        {"a store below the picture", [] { grcg_store(32500, 0xFF); }, false, true},
        {"a plain store in the last plane's window", [] { platform::poke_byte(0xE000, 0, 0xF0); },
         true},
        {"the same byte again", [] { platform::poke_byte(0xE000, 0, 0xF0); }, false},
        {"text, and the cursor moving on", [] { console("TOVA"); }, true},
        {"the cursor home", [] { console("\x1b[H"); }, true},
        {"the cursor hidden", [] { console("\x1b[>5h"); }, true},
        {"a character stored straight into the text VRAM",
         [] { platform::poke_byte(0xA000, 2 * (80 * 5 + 10), 'Z'); }, true},
        {"its attribute, reversed, stored straight",
         [] { platform::poke_byte(0xA200, 2 * (80 * 5 + 10), 0xE5); }, true},
        {"the same attribute again", [] { platform::poke_byte(0xA200, 2 * (80 * 5 + 10), 0xE5); },
         false},
        {"the function key row hidden", [] { console("\x1b[>1h"); }, true},
        {"a character stored under where the key row was",
         [] { platform::poke_byte(0xA000, 2 * (80 * 24 + 3), 'k'); }, true},
        {"the function key row shown again", [] { console("\x1b[>1l"); }, true},
        {"a colour of the palette",
         [] {
             // The index must be written before the level: 0xA8 selects entry 5, then 0xAA sets
             // its green to 15.
             platform::port_out(0xA8, 5);
             platform::port_out(0xAA, 15);
         },
         true},
        {"the display start", [] { set_display_start_word(16000); }, true},
        {"a store that the new start shows near the top", [] { grcg_store(0, 0x3C); }, true},
        {"a text line cleared", [] { console("\x1b[2K"); }, true},
        {"the graphic display off", [] { platform::crt_bios(0x41, 0); }, true},
        {"a store while it is off", [] { grcg_store(1800, 0xFF); }, false},
        {"the graphic display on", [] { platform::crt_bios(0x40, 0); }, true},
    };
    FrameComposer composer;
    auto shown = std::make_unique<Frame>();
    auto before = std::make_unique<Frame>();
    auto expected = std::make_unique<Frame>();
    composer.update(machine, *shown);
    // The first step needs a previous picture to be compared with; it is composed independently,
    // so that it does not rest on the composer under test.
    compose_frame(machine, *before);
    ASSERT_TRUE(std::ranges::equal(shown->pixels(), before->pixels())) << "the first frame";
    for (const Step& step : steps) {
        step.action();
        const std::optional<FrameRect> changed = composer.update(machine, *shown);
        compose_frame(machine, *expected);
        ASSERT_TRUE(std::ranges::equal(shown->pixels(), expected->pixels())) << step.name;
        // Whether the picture changed is worked out from two full compositions, never from what
        // the composer reports.
        bool any = false;
        for (int y = 0; y < Frame::kHeight; ++y) {
            for (int x = 0; x < Frame::kWidth; ++x) {
                if (before->at(x, y) != expected->at(x, y)) {
                    any = true;
                    // The rectangle may be larger than the change; what fails is a changed pixel
                    // outside it.
                    ASSERT_TRUE(inside(changed, x, y)) << step.name << " at " << x << "," << y;
                }
            }
        }
        EXPECT_EQ(any, step.changes_picture) << step.name;
        // A step that leaves the picture alone without this flag, such as storing the same byte
        // again, may still report a rectangle.
        if (step.reports_nothing) {
            EXPECT_FALSE(changed.has_value()) << step.name;
        }
        // The full composition just made becomes the next step's previous picture; the older one
        // is overwritten by the next compose_frame.
        std::swap(before, expected);
    }
}

constexpr std::uint16_t kLineWords = Frame::kWidth / 16;  // the display start counts words

// One step of the display start together with what else happens before the composer's next update.
// Steps can be negative or not a whole number of lines; such cases expect moved_lines to be 0.
struct MoveCase {
    const char* name;
    std::function<void()> action;
    // The display start's step in words, after the action.
    int step_words;
    int moved_lines;  // 0: composed whole
    // A display start (in words) set and composed before the action, where the step begins.
    std::optional<std::uint16_t> from_word = std::nullopt;
};

bool in_any(const std::vector<FrameRect>& rects, int x, int y) {
    for (const FrameRect& r : rects) {
        if (x >= r.x && x < r.x + r.width && y >= r.y && y < r.y + r.height) {
            return true;
        }
    }
    return false;
}

TEST(FrameComposer, MovesThePictureByTheDisplayStartsStepAndComposesTheRest) {
    Machine machine;
    CurrentMachine bind(machine);
    test_support::show_busy_planes();
    console("\x1b[2;10Hscale:ch1=3\x1b[24;1Hspeed=10");  // two rows of text, the cursor after
    // A move needs a step up by whole lines that leaves some old line in view: 399 lines keep one,
    // 400 keep none. A palette change alters colours all over the picture, so even a one-line step
    // is then composed whole.
    const std::vector<MoveCase> cases = {
        {"one line up", [] {}, kLineWords, 1},
        {"seven lines up", [] {}, 7 * kLineWords, 7},
        {"up, with a store and new text",
         [] {
             grcg_store(80 * 390 + 8, 0x5A);
             console("\x1b[12;40Hmark");
         },
         3 * kLineWords, 3},
        {"the text cleared while it moves", [] { console("\x1b[2J"); }, 2 * kLineWords, 2},
        {"up over the planes' end", [] {}, 5 * kLineWords, 5, 16300},
        {"all but one line", [] {}, 399 * kLineWords, 399},
        {"a whole picture's height", [] {}, 400 * kLineWords, 0},
        {"one line down", [] {}, -kLineWords, 0},
        {"half a line up", [] {}, kLineWords / 2, 0},
        {"up, with a colour of the palette",
         [] {
             platform::port_out(0xA8, 3);
             platform::port_out(0xAA, 9);
         },
         kLineWords, 0},
    };
    FrameComposer composer;
    auto shown = std::make_unique<Frame>();
    auto before = std::make_unique<Frame>();
    auto expected = std::make_unique<Frame>();
    std::uint16_t start_word = 0;
    set_display_start_word(start_word);
    composer.update(machine, *shown);
    for (const MoveCase& c : cases) {
        // The jump to the new start is composed here, before the picture is saved, so that the
        // step measured below holds the case's own lines and nothing else.
        if (c.from_word.has_value()) {
            start_word = *c.from_word;
            set_display_start_word(start_word);
            composer.update(machine, *shown);
        }
        *before = *shown;
        c.action();
        // The start wraps at 16384 words: from 16300, five lines up give 16300 + 200 = 16500,
        // which becomes 116. The mask also brings a negative sum back into range.
        start_word = static_cast<std::uint16_t>((start_word + c.step_words) & 0x3FFF);
        set_display_start_word(start_word);
        const std::optional<FrameRect> changed = composer.update(machine, *shown);
        compose_frame(machine, *expected);
        ASSERT_TRUE(std::ranges::equal(shown->pixels(), expected->pixels())) << c.name;
        const FrameMove& move = composer.last_move();
        ASSERT_EQ(move.lines, c.moved_lines) << c.name;
        if (move.lines == 0) {
            continue;
        }
        // A move shifts the whole picture, so the rectangle must be the full frame even where few
        // lines were composed.
        EXPECT_EQ(changed, (FrameRect{0, 0, Frame::kWidth, Frame::kHeight})) << c.name;
        int composed_lines = 0;
        for (int y = 0; y < Frame::kHeight; ++y) {
            bool composed = false;
            for (int x = 0; x < Frame::kWidth; ++x) {
                if (in_any(move.composed, x, y)) {
                    composed = true;
                } else {
                    // Row y is carried from row y + lines, so the last rows have no source: after
                    // a move of 7, rows 393 to 399 must lie in a composed rectangle.
                    ASSERT_LT(y + move.lines, Frame::kHeight) << c.name << ": a new line left out";
                    ASSERT_EQ(shown->at(x, y), before->at(x, y + move.lines))
                        << c.name << " at " << x << "," << y;
                }
            }
            composed_lines += composed ? 1 : 0;
        }
        // The new lines, and for each row of text (those typed and the function keys' row, four
        // at most) its cells' lines where it stands and where the move carried it.
        EXPECT_LE(composed_lines, std::min(Frame::kHeight, move.lines + 4 * (16 + move.lines)))
            << c.name;
    }
}

// Over a plain picture the text's lines stand while the picture moves under them: the composer
// keeps them as they were, among the parts it did not move, unless the text or the picture under
// it changed.
TEST(FrameComposer, KeepsTextStandingOverAPlainPicture) {
    Machine machine;
    CurrentMachine bind(machine);
    test_support::show_plain_planes_with_diagonal();
    console("\x1b[2;10Hscale:ch1=3\x1b[24;1Hspeed=10");
    struct KeepCase {
        const char* name;
        std::function<void(std::uint16_t start_word)> action;  // given the new display start
        int lines;
        bool text_kept;  // the last text row's lines as they were
    };
    const auto store_under_text = [](std::uint16_t start_word) {
        grcg_store(static_cast<std::uint16_t>(start_word * 2 + 80 * 375 + 2), 0x18);
    };
    const std::vector<KeepCase> cases = {
        {"one line up", [](std::uint16_t) {}, 1, true},
        {"sixteen lines up", [](std::uint16_t) {}, 16, true},
        {"new text in the row", [](std::uint16_t) { console("\x1b[24;20Hx"); }, 2, false},
        {"a store under the text", store_under_text, 3, false},
        {"under the stored byte again", [](std::uint16_t) {}, 1, false},
        {"up over the planes' end", [](std::uint16_t) {}, 400 - 4, true},
        {"the text cleared", [](std::uint16_t) { console("\x1b[2J"); }, 2, false},
        {"blank lines up", [](std::uint16_t) {}, 3, false},
    };
    FrameComposer composer;
    auto shown = std::make_unique<Frame>();
    auto before = std::make_unique<Frame>();
    auto expected = std::make_unique<Frame>();
    std::uint16_t start_word = 0x3F00;  // near the planes' end
    set_display_start_word(start_word);
    composer.update(machine, *shown);
    for (const KeepCase& c : cases) {
        *before = *shown;
        start_word = static_cast<std::uint16_t>((start_word + c.lines * kLineWords) & 0x3FFF);
        // The start is set before the action here, since the store under the text is placed
        // relative to the new start.
        set_display_start_word(start_word);
        c.action(start_word);
        composer.update(machine, *shown);
        compose_frame(machine, *expected);
        ASSERT_TRUE(std::ranges::equal(shown->pixels(), expected->pixels())) << c.name;
        const FrameMove& move = composer.last_move();
        ASSERT_EQ(move.lines, c.lines) << c.name;
        for (int y = 23 * 16; y < 24 * 16; ++y) {
            const bool same =
                std::equal(shown->row(y), shown->row(y) + Frame::kWidth, before->row(y));
            // A case with text_kept false asks nothing here; it does not demand that the line
            // differ.
            EXPECT_TRUE(!c.text_kept || same) << c.name << ": line " << y;
            // In all cases, a line whose left edge is in no composed rectangle must look as it did
            // before the move.
            EXPECT_TRUE(in_any(move.composed, 0, y) || same) << c.name << ": line " << y;
        }
    }
}

}  // namespace
}  // namespace machine
