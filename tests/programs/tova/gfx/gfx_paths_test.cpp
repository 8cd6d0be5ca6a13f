// The GRCG path and the direct path give the same planes for the same operations.
#include <gtest/gtest.h>

#include <random>
#include <variant>
#include <vector>

#include "gfx_fixture.h"

namespace gfx_test {
namespace {

// Plays one random list of graphics operations on a machine with a GRCG and again on one without,
// and requires identical planes and origins. make_sequence builds the list once per seed, run
// plays it on a fresh GfxMachine and copies out the result, and the test compares the two copies.
// The runs have to follow one another, because both work through the global tova::gfx_state, which
// each new GfxMachine resets.
struct DrawLine {
    tova::LineRecord r;
};
// Holds the same record as DrawLine but is a separate type, since the type is all that tells run
// whether to draw or erase.
struct EraseLine {
    tova::LineRecord r;
};
struct DrawPoint {
    tova::PointRecord r;
};
struct ErasePoint {
    tova::PointRecord r;
};
struct DrawChar {
    tova::CharRecord r;
};
struct ScrollBy {
    std::uint16_t n;
};
struct Clear {};
using Operation =
    std::variant<DrawLine, EraseLine, DrawPoint, ErasePoint, DrawChar, ScrollBy, Clear>;

// A seeded mix of every operation with colours 0-31 and coordinates that are now and then off the
// screen; short lines dominate, as in the traces.
std::vector<Operation> make_sequence(std::uint32_t seed, int count) {
    std::mt19937 random(seed);
    auto pick = [&random](int low, int high) {
        return std::uniform_int_distribution<int>(low, high)(random);
    };
    // About one value in 51 falls on limit to limit + 2, for example 640 to 642, and the others
    // are on the screen.
    auto coordinate = [&](int limit) {
        return static_cast<std::uint16_t>(pick(0, 50) == 0 ? limit + pick(0, 2)
                                                           : pick(0, limit - 1));
    };
    // Bits 4 and 8 are set at times although only the low four bits select planes, so both paths
    // must treat the extra bits alike.
    auto colour = [&] { return static_cast<std::uint16_t>(pick(0, 31) | (pick(0, 1) << 8)); };
    std::vector<Operation> ops;
    for (int i = 0; i < count; ++i) {
        const int kind = pick(0, 99);
        if (kind < 35) {
            const std::uint16_t x = coordinate(640);
            const std::uint16_t y = coordinate(400);
            // Only x2 is kept near x, within 30 columns and clamped to the screen; the second row
            // may be anywhere.
            ops.push_back(
                DrawLine{{x, y, static_cast<std::uint16_t>(std::clamp(x + pick(-30, 30), 0, 639)),
                          coordinate(400), colour()}});
        } else if (kind < 50) {
            // One x is used for both ends, which makes this a full-height column like the one that
            // wipes ahead of a trace.
            const std::uint16_t x = coordinate(640);
            ops.push_back(EraseLine{{x, 0, x, 399, colour()}});
        } else if (kind < 60) {
            ops.push_back(EraseLine{
                {coordinate(640), coordinate(400), coordinate(640), coordinate(400), colour()}});
        } else if (kind < 70) {
            ops.push_back(DrawPoint{{coordinate(640), coordinate(400), colour()}});
        } else if (kind < 75) {
            ops.push_back(ErasePoint{{coordinate(640), coordinate(400), colour()}});
        } else if (kind < 90) {
            ops.push_back(DrawChar{{coordinate(640), coordinate(400),
                                    static_cast<std::uint16_t>(pick(0, 0x1FF)), colour()}});
        } else if (kind < 99) {
            // 0 to 18 are used as they are, 19 becomes 399, and 20 becomes 400 or 0xFFFF, so the
            // scroll is also tried around the screen height and at the largest count.
            const int n = pick(0, 20);
            ops.push_back(
                ScrollBy{static_cast<std::uint16_t>(n == 20   ? pick(0, 1) == 0 ? 400 : 0xFFFF
                                                    : n == 19 ? 399
                                                              : n)});
        } else {
            ops.push_back(Clear{});
        }
    }
    return ops;
}

// Holds copies, because the machine that owns the planes is gone once run returns.
struct Outcome {
    std::vector<std::vector<std::uint8_t>> planes;
    std::uint16_t origin = 0;
    std::uint16_t display_start = 0;
};

Outcome run(bool grcg, const std::vector<Operation>& ops) {
    GfxMachine gfx(grcg);
    for (const Operation& op : ops) {
        std::visit(
            [](const auto& o) {
                using T = std::decay_t<decltype(o)>;
                // The final else handles Clear, so a type added to Operation needs its own branch
                // before it or it will clear the screen.
                if constexpr (std::is_same_v<T, DrawLine>)
                    tova::gfx_draw_line(o.r);
                else if constexpr (std::is_same_v<T, EraseLine>)
                    tova::gfx_erase_line(o.r);
                else if constexpr (std::is_same_v<T, DrawPoint>)
                    tova::gfx_draw_point(o.r);
                else if constexpr (std::is_same_v<T, ErasePoint>)
                    tova::gfx_erase_point(o.r);
                else if constexpr (std::is_same_v<T, DrawChar>)
                    tova::gfx_draw_char(o.r);
                else if constexpr (std::is_same_v<T, ScrollBy>)
                    tova::gfx_scroll(o.n);
                else
                    tova::gfx_clear();
            },
            op);
        // Checked after each operation, so a GRCG left on is reported even if a later operation
        // would switch it off.
        EXPECT_EQ(gfx.planes().grcg_mode(), 0x00);
    }
    Outcome outcome;
    for (std::size_t k = 0; k < 4; ++k) {
        const auto& p = gfx.planes().plane(k);
        outcome.planes.emplace_back(p.begin(), p.end());
    }
    outcome.origin = tova::gfx_state.display_origin;
    outcome.display_start = gfx.machine().graphics().display_start();
    return outcome;
}

TEST(Paths, SameSequenceGivesIdenticalPlanesWithAndWithoutTheGrcg) {
    for (const std::uint32_t seed : {1U, 2U, 3U}) {
        const std::vector<Operation> ops = make_sequence(seed, 1500);
        const Outcome with = run(true, ops);
        const Outcome without = run(false, ops);
        EXPECT_EQ(with.origin, without.origin) << seed;
        EXPECT_EQ(with.display_start, with.origin);
        EXPECT_EQ(without.display_start, without.origin);
        // Counts non-zero bytes, since two empty screens, as after a late Clear, would match
        // without proving anything.
        std::size_t lit = 0;
        for (std::size_t k = 0; k < 4; ++k) {
            ASSERT_EQ(with.planes[k], without.planes[k]) << "seed " << seed << " plane " << k;
            for (std::uint8_t b : with.planes[k]) {
                lit += b != 0 ? 1 : 0;
            }
        }
        EXPECT_GT(lit, 0U) << "the sequence left something to compare";
    }
}

}  // namespace
}  // namespace gfx_test
