// TOVA run whole through the headless host: start-up with and without the board, the help
// screen, the hard copy on the printer, and the two ways out with what they leave behind.
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "e2e/tova_run.h"
#include "support/expected_help.h"

namespace {

using namespace tova_e2e;

TEST(TovaStartUp, SimulatedBoardGivesNoWarning) {
    const TovaRun run = run_tova("--board sim --run-for 1s", "");
    ASSERT_EQ(run.exit_code, kStoppedByRunLimit) << run.stderr_text();
    const auto rows = run.text_rows();
    EXPECT_EQ(rows[24], "");
    EXPECT_EQ(rows[23], kDefaultStatusLine);
    EXPECT_GT(run.lit_pixels(0, 368), 0) << "the traces are drawn";
    const nlohmann::json state = run.state();
    EXPECT_FALSE(state["text"]["function_key_row_shown"].get<bool>());
    EXPECT_FALSE(state["text"]["cursor_shown"].get<bool>());
    // The ctrl-C vector no longer holds the boot vector: it points at the program's handler.
    EXPECT_NE(state["vectors"]["0x23"].get<std::string>().substr(0, 5), "F000:");
}

TEST(TovaStartUp, NoBoardGivesTheWarningAndRunsOn) {
    const TovaRun run = run_tova("--board none --run-for 2s", "wait 1s\nkey z\n");
    ASSERT_EQ(run.exit_code, kStoppedByRunLimit) << run.stderr_text();
    EXPECT_EQ(run.text_rows()[23], kDefaultStatusLine);

    // Before any key the warning stands on the message line; a key erases it.
    const TovaRun early = run_tova("--board none --run-for 500ms", "");
    EXPECT_EQ(early.text_rows()[24], kBoardWarning);
    EXPECT_EQ(run.text_rows()[24], "") << "the key erased the warning; the program ran on";
}

TEST(TovaHelp, RowsAndTheAddressFromTheCommandLine) {
    const std::vector<std::string>& expected_rows = expected::help_rows();
    const TovaRun plain = run_tova("--board sim --run-for 500ms", "wait 200ms\nkey ?\n");
    const auto rows = plain.text_rows();
    for (std::size_t r = 0; r < expected_rows.size(); ++r) {
        EXPECT_EQ(rows[r], expected_rows[r]) << "row " << r;
    }
    for (std::size_t r = 20; r < 23; ++r) {
        EXPECT_EQ(rows[r], "") << "row " << r;
    }
    EXPECT_EQ(rows[23], kDefaultStatusLine);
    EXPECT_EQ(rows[24], "");

    const TovaRun moved = run_tova("--board sim --board-address 10D0 --run-for 500ms",
                                   "wait 200ms\nkey ?\n", {}, "10D0");
    const auto moved_rows = moved.text_rows();
    EXPECT_EQ(moved_rows[19], "(8255 I/Oﾎﾞｰﾄﾞｱﾄﾞﾚｽ=10D0)");
    EXPECT_EQ(moved_rows[24], "") << "the board at 10D0 answers";
}

// What both ways out leave behind.
void expect_machine_given_back(const TovaRun& run) {
    ASSERT_EQ(run.exit_code, 0) << run.stderr_text();
    const nlohmann::json state = run.state();
    ASSERT_FALSE(state.is_discarded());
    EXPECT_TRUE(state["vector_0x08_is_bios"].get<bool>()) << "the old interrupt 0x08 vector";
    EXPECT_NE(state["pic"]["mask"].get<int>() & 0x01, 0) << "IRQ 0 masked";
    EXPECT_TRUE(state["text"]["function_key_row_shown"].get<bool>());
    EXPECT_TRUE(state["text"]["cursor_shown"].get<bool>());
    const nlohmann::json& rows = state["text"]["rows"];
    ASSERT_TRUE(rows.is_array());
    EXPECT_EQ(rtrim(rows[0].get<std::string>()), kClosingText);
    for (std::size_t r = 1; r < 24; ++r) {
        EXPECT_EQ(rtrim(rows[r].get<std::string>()), "") << "row " << r;
    }
    EXPECT_EQ(state["text"]["cursor"]["row"], 0);
    EXPECT_EQ(state["text"]["cursor"]["column"], 21) << "no line break after the closing text";
    EXPECT_EQ(state["board"]["ppi"]["mode_word"], "0x9B") << "the 8255 left with all inputs";
    // Text rows 1 to 23 lie over graphic rows 16 to 383: with the planes empty, all black.
    EXPECT_EQ(run.lit_pixels(16, 384), 0) << "the graphic planes are empty";
    EXPECT_TRUE(state["graphics"]["planes_empty"].get<bool>());
    EXPECT_TRUE(state["graphics"]["display_enabled"].get<bool>()) << "the graphic screen stays on";
    EXPECT_TRUE(state["graphics"]["analog_mode"].get<bool>()) << "in 16-colour mode";
    // Counter 0 keeps the program's rate: 2.4576 MHz / 2458, about 1 kHz.
    EXPECT_EQ(state["timer"]["count"], 2458);
    EXPECT_TRUE(state["timer"]["running"].get<bool>());
}

TEST(TovaWaysOut, CtrlCLeavesTheParameterFileUntouched) {
    Bytes mine = default_settings_file();
    mine[52] = 0x03;  // speed index 3
    const TovaRun run = run_tova("--board sim --run-for 5s", "wait 300ms\nkey .\nkey 0x03\n",
                                 [&](const fs::path& dir) {
                                     std::ofstream(dir / "prog" / "TOVA.BCF", std::ios::binary)
                                         .write(reinterpret_cast<const char*>(mine.data()),
                                                static_cast<std::streamsize>(mine.size()));
                                 });
    expect_machine_given_back(run);
    EXPECT_EQ(read_bytes(run.dir / "prog" / "TOVA.BCF"), mine);

    const TovaRun none = run_tova("--board sim --run-for 5s", "wait 300ms\nkey 0x03\n");
    EXPECT_EQ(none.exit_code, 0);
    EXPECT_FALSE(fs::exists(none.dir / "prog" / "TOVA.BCF"));
    EXPECT_FALSE(fs::exists(none.dir / "cwd" / "TOVA.BCF"));
}

TEST(TovaWaysOut, EscWritesTheDefaultsWhenNothingChanged) {
    const TovaRun run = run_tova("--board sim --run-for 5s", "wait 300ms\nkey ESC\n");
    expect_machine_given_back(run);
    EXPECT_EQ(read_bytes(run.dir / "prog" / "TOVA.BCF"), default_settings_file());
}

TEST(TovaWaysOut, EscSavesWhatTheKeysChanged) {
    const TovaRun run = run_tova("--board sim --run-for 5s", "wait 300ms\nkey ,\nkey Q\nkey ESC\n");
    ASSERT_EQ(run.exit_code, 0);
    Bytes expected = default_settings_file();
    expected[34] = 4;  // channel_range[0], after the address, the zero positions and the colours
    expected[52] = 9;  // speed_index, after the enable mask and the zero-mark flag
    EXPECT_EQ(read_bytes(run.dir / "prog" / "TOVA.BCF"), expected);
}

TEST(TovaHardCopy, BothDumpsReachThePrinterFile) {
    struct Case {
        const char* key;
        std::size_t bytes;
        const char* header;
    };
    for (const Case c : {Case{"P", 32705,
                              "\x1BT16\x1B"
                              "D\x1BS0640"},
                         Case{"p", 30949,
                              "\x1BT18\x1B"
                              "D\x1BJ0640"}}) {
        const TovaRun run =
            run_tova("--board sim --run-for 25s --printout-png print.png",
                     std::string("wait 300ms\nkey ") + c.key + "\nwait 2s\ntext during.txt\n");
        ASSERT_EQ(run.exit_code, kStoppedByRunLimit) << run.stderr_text();
        const Bytes printed = read_bytes(run.dir / "print.raw");
        ASSERT_EQ(printed.size(), c.bytes) << c.key;
        EXPECT_EQ(std::string(printed.begin(), printed.begin() + 12), c.header);
        EXPECT_EQ(std::string(printed.end() - 5, printed.end()), std::string("\x0C\x1B"
                                                                             "A\x1BM"));
        EXPECT_TRUE(fs::exists(run.dir / "print-1.png")) << "one picture for the one job";
        EXPECT_FALSE(fs::exists(run.dir / "print-2.png"));
        EXPECT_EQ(run.text_rows("during.txt")[24], "ｸﾞﾗﾌｨｯｸ ﾌﾟﾘﾝﾄ中")
            << "the print text while the dump runs";
        EXPECT_EQ(run.text_rows()[24], "") << "the print text is erased afterwards";
        EXPECT_EQ(run.state()["printer"]["byte_count"], c.bytes);
    }
}

// With no printer on the port the dump does not wait for one: what it takes is the reading of
// the planes (four plane bytes per pixel), well under a second, and the display goes on.
TEST(TovaHardCopy, WithoutAPrinterTheDumpDoesNotWait) {
    const TovaRun run = run_tova("--board sim --run-for 3s --no-printer",
                                 "wait 300ms\nkey P\nwait 1s\ntext after.txt\n");
    ASSERT_EQ(run.exit_code, kStoppedByRunLimit) << run.stderr_text();
    EXPECT_EQ(run.text_rows("after.txt")[24], "") << "the print text is erased: the dump is over";
    EXPECT_EQ(run.state()["printer"]["byte_count"], 0);
    EXPECT_FALSE(fs::exists(run.path("print.raw")));
    EXPECT_EQ(run.text_rows()[23], kDefaultStatusLine);
}

}  // namespace
