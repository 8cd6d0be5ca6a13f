#include <gtest/gtest.h>

#include <string>

#include "acquisition/acquisition.h"
#include "host/cli/board_words.h"
#include "machine/machine.h"
#include "programs/tova/acquisition/sampling_fixture.h"
#include "recorder/console.h"
#include "recorder/settings.h"
#include "recorder/startup_check.h"

namespace tova::testing {
namespace {

const std::string kWarningUtf8 = "注意:A/Dｺﾝﾊﾞｰﾀ(I/Oﾎﾞｰﾄﾞ)がつながっていません";

class StartupCheck : public SamplingFixture {
  protected:
    machine::Machine& start_check(std::optional<machine::AdDaBoardConfig> board,
                                  std::uint8_t mask) {
        machine::Machine& m = start(std::move(board));
        reset_console_state();
        m.text().output(
            std::string_view("\x1B[>1h"));  // the function-key row hidden, as TOVA has it
        settings.enable_mask.store(mask);
        acquisition_start();
        return m;
    }
    std::string message_line() const { return machine_->text().row_text(24); }
};

TEST_F(StartupCheck, WarningTextBytes) {
    EXPECT_EQ(std::string(kBoardWarning),
              "\x92\x8D\x88\xD3:A/D\xBA\xDD\xCA\xDE\xB0\xC0(I/O\xCE\xDE\xB0\xC4\xDE)"
              "\x82\xAA\x82\xC2\x82\xC8\x82\xAA\x82\xC1\x82\xC4\x82\xA2\x82\xDC\x82\xB9\x82\xF1");
}

class StartupCheckPhase : public StartupCheck, public ::testing::WithParamInterface<int> {};

// With all eight inputs the check ends at the second scan completed after its counters were set
// to 0: 9 to 16 ticks after the first 50, wherever the rotation stood.
TEST_P(StartupCheckPhase, WorkingBoardWithEightChannelsPassesWithin9To16Ticks) {
    machine::Machine& m = start_check(default_board(), 0xFF);
    for (int i = 0; i < GetParam(); ++i) {
        wait_one_tick();
    }
    const std::uint64_t before = m.interrupts_delivered(0x08);
    run_startup_check();
    EXPECT_GE(acquisition.tick_count.load(), 9);
    EXPECT_LE(acquisition.tick_count.load(), 16);
    // The first 50 ticks, then the ticks of the two scans, and not one more.
    EXPECT_EQ(m.interrupts_delivered(0x08) - before, 50U + acquisition.tick_count.load());
    EXPECT_EQ(acquisition.scan_count.load(), 2);
    EXPECT_EQ(message_line(), "");
}

INSTANTIATE_TEST_SUITE_P(RotationPhases, StartupCheckPhase, ::testing::Range(0, 8));

struct MaskCase {
    std::uint8_t mask;
    std::uint16_t ticks;
};

class StartupCheckMask : public StartupCheck, public ::testing::WithParamInterface<MaskCase> {};

TEST_P(StartupCheckMask, FewChannelsPassAfterTwoScans) {
    machine::Machine& m = start_check(default_board(), GetParam().mask);
    const std::uint64_t before = m.interrupts_delivered(0x08);
    run_startup_check();
    EXPECT_EQ(acquisition.tick_count.load(), GetParam().ticks);
    EXPECT_EQ(m.interrupts_delivered(0x08) - before, 50U + GetParam().ticks);
    EXPECT_EQ(message_line(), "");
}

INSTANTIATE_TEST_SUITE_P(Masks, StartupCheckMask,
                         ::testing::Values(MaskCase{0x01, 2}, MaskCase{0x80, 2},
                                           // No channel: a scan at every tick.
                                           MaskCase{0x00, 2}));

TEST_F(StartupCheck, NoBoardFailsTheEchoTestAndWarnsAfter50Ticks) {
    machine::Machine& m = start_check(std::nullopt, 0xFF);
    const std::uint64_t before = m.interrupts_delivered(0x08);
    run_startup_check();
    EXPECT_EQ(message_line(), kWarningUtf8);
    // The check did not wait for scans: about 50 ticks and the warning's own time.
    EXPECT_GE(m.interrupts_delivered(0x08) - before, 50U);
    EXPECT_LT(m.interrupts_delivered(0x08) - before, 60U);
    EXPECT_EQ(acquisition.scan_count.load() > 0, true) << "the handler runs all the same";
}

TEST_F(StartupCheck, BoardThatNeverSetsPc3Warns) {
    machine::AdDaBoardConfig board = default_board();
    board.silent = true;
    start_check(board, 0xFF);
    run_startup_check();
    EXPECT_EQ(message_line(), kWarningUtf8);
}

TEST_F(StartupCheck, SlowConversionsWarn) {
    machine::AdDaBoardConfig board = default_board();
    board.conversion_time = machine::microseconds(1'200);
    start_check(board, 0x01);
    run_startup_check();
    EXPECT_EQ(message_line(), kWarningUtf8);
}

// Results missing in the first 50 ticks do not count: a board that answers from tick 20 on passes.
TEST_F(StartupCheck, MissingResultsDuringTheFirst50TicksDoNotCount) {
    machine::AdDaBoardConfig board = default_board();
    board.silent = true;
    machine::Machine& m = start_check(board, 0xFF);
    for (int i = 0; i < 20; ++i) {
        wait_one_tick();
    }
    ASSERT_NE(acquisition.acq_status.load() & kResultMissing, 0);
    ASSERT_EQ(host::board_command(m, "silent off"), "");
    run_startup_check();
    EXPECT_EQ(message_line(), "");
}

}  // namespace
}  // namespace tova::testing
