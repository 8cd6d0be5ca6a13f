// boardtest run whole through the headless host: layout, values, bars, keys, the board check and
// the clean-up at the end.
#include <sys/wait.h>

#include <array>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include "e2e/e2e_scratch.h"

#include "host/outputs/png.h"
#include "machine/machine.h"

namespace {

namespace fs = std::filesystem;

// Holds what a finished run left behind. `exit_code` stays -1 when the shell could not be started
// or did not exit normally, so such a run matches none of the codes the tests expect. The dumps
// are not kept in memory: `file` and `text_rows` read them from `dir` at each call.
struct BoardtestRun {
    int exit_code = -1;
    std::string out;  // the host's standard output
    fs::path dir;

    // A file that is missing gives an empty string, not an error, because a stream that failed to
    // open delivers no characters. A host that died early therefore shows up as empty rows.
    [[nodiscard]] std::string file(const char* name) const {
        std::ifstream in(dir / name, std::ios::binary);
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }
    [[nodiscard]] std::vector<std::string> text_rows() const {
        std::vector<std::string> rows;
        std::stringstream lines(file("text.txt"));
        for (std::string line; std::getline(lines, line);) {
            rows.push_back(line);
        }
        // Pads a short or missing dump with empty rows, so that the tests may index rows 0 to 24
        // without checking; lines beyond the 25th are dropped.
        rows.resize(25);
        return rows;
    }
};

// A fresh directory per test, named after it.
fs::path test_dir() {
    // The name depends on the test alone, and the directory is emptied at each call. A test that
    // runs boardtest several times, as the loops over addresses and keys do, must therefore read
    // the files of one run before it starts the next.
    const testing::TestInfo* info = testing::UnitTest::GetInstance()->current_test_info();
    return e2e::fresh_scratch_dir(std::string("boardtest_e2e_") + info->test_suite_name() + "_" +
                                  info->name());
}

// Runs boardtest headless in `dir` with the dumps text.txt, state.json and screen.png; `script`
// (when not empty) is written to script.txt and handed over.
BoardtestRun run_boardtest(const std::string& options, const std::string& script = "") {
    BoardtestRun run;
    run.dir = test_dir();
    // The `cd` makes the relative dump names land in the scratch directory. It also means that a
    // relative path in BOARDTEST_EXE would be looked up from there.
    std::string command = "cd '" + run.dir.string() + "' && '" BOARDTEST_EXE "' --headless";
    command += " --text-dump text.txt --state-dump state.json --screenshot screen.png";
    if (!script.empty()) {
        // The stream is a temporary, so the script is flushed and closed at the end of this
        // statement, before the host starts and reads it.
        std::ofstream(run.dir / "script.txt") << script;
        command += " --script script.txt";
    }
    // The caller's options come last because they may hold "--" and the program's own arguments,
    // as in "-- 10D0"; a host option placed behind them would no longer be one. The error output
    // goes to a file so that `out` holds standard output alone, which the ESC test compares with
    // an empty string.
    command += " " + options + " 2>stderr.txt";
    FILE* pipe = popen(command.c_str(), "r");
    if (pipe == nullptr) {
        return run;
    }
    std::array<char, 4096> buffer{};
    // Reads to the end of the output before `pclose`; closing earlier could break the pipe under a
    // host that is still writing.
    for (std::size_t n; (n = std::fread(buffer.data(), 1, buffer.size(), pipe)) > 0;) {
        run.out.append(buffer.data(), n);
    }
    const int status = pclose(pipe);
    run.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return run;
}

// The exit code of a run that its --run-for limit ended. It differs from 0 after ESC or ctrl-C and
// from 1 without a board, so the code alone tells which way a run ended.
constexpr int kStoppedByRunFor = 124;

// Each press takes 5 ms of script time, which the --run-for limit has to cover: 257 presses need
// 1285 ms.
std::string keys(const std::string& key, int count) {
    std::string script;
    for (int i = 0; i < count; ++i) {
        script += "key " + key + "\nwait 5ms\n";
    }
    return script;
}

// The row of an item as the text screen shows it: label, number, voltage.
std::string item_row(const char* label, const char* number, const char* voltage) {
    return std::string(label) + number + "   " + voltage;
}

TEST(BoardtestE2e, LayoutAndValuesFromConstantInputs) {
    const BoardtestRun run = run_boardtest(
        "--run-for 1s --input 0=const:0 --input 1=const:1 --input 2=const:2 --input 3=const:127 "
        "--input 4=const:128 --input 5=const:255 --input 6=const:0 --input 7=const:0");
    ASSERT_EQ(run.exit_code, kStoppedByRunFor) << run.file("stderr.txt");
    const std::vector<std::string> rows = run.text_rows();
    EXPECT_EQ(rows[0], "8bit A/D(8ch),D/A(4ch) 基板テストプログラム");
    EXPECT_EQ(rows[1], "");
    EXPECT_EQ(rows[2], item_row("A/D 0 : ", "  0", "0.00V"));
    // The voltage is code * 5 / 255 cut to two decimals, not rounded: code 1 is 0.0196 V and shows
    // 0.01V, code 2 is 0.0392 V and shows 0.03V, code 128 is 2.5098 V and shows 2.50V.
    EXPECT_EQ(rows[3], item_row("A/D 1 : ", "  1", "0.01V"));
    EXPECT_EQ(rows[4], item_row("A/D 2 : ", "  2", "0.03V"));
    EXPECT_EQ(rows[5], item_row("A/D 3 : ", "127", "2.49V"));
    EXPECT_EQ(rows[6], item_row("A/D 4 : ", "128", "2.50V"));
    EXPECT_EQ(rows[7], item_row("A/D 5 : ", "255", "5.00V"));
    EXPECT_EQ(rows[8], item_row("A/D 6 : ", "  0", "0.00V"));
    EXPECT_EQ(rows[9], item_row("A/D 7 : ", "  0", "0.00V"));
    EXPECT_EQ(rows[10], "");
    for (int output = 0; output < 4; ++output) {
        const std::string label = "D/A " + std::to_string(output) + " : ";
        EXPECT_EQ(rows[static_cast<std::size_t>(11 + output)],
                  item_row(label.c_str(), "  0", "0.00V"));
    }
    for (std::size_t row = 15; row < 23; ++row) {
        EXPECT_EQ(rows[row], "") << "row " << row;
    }
    EXPECT_EQ(rows[23], " ESC   D/A↑  1   2   3   4");
    EXPECT_EQ(rows[24], "終了      ↓  Q   W   E   R" + std::string(33, ' ') + "I/O adrs=00D0");
}

// Pixel lines 16 * row + 4 ... 16 * row + 11 carry the bar of a text row.
constexpr int bar_top(int row) {
    return 16 * row + 4;
}

TEST(BoardtestE2e, BarsBeginAtColumn48AndClearTheRestOfTheLine) {
    const BoardtestRun run = run_boardtest(
        "--run-for 1s --input 0=const:0 --input 1=const:255 --input 2=const:127 "
        "--input 3=const:1");
    ASSERT_EQ(run.exit_code, kStoppedByRunFor) << run.file("stderr.txt");
    std::string error;
    const std::optional<machine::Frame> frame =
        host::read_png((run.dir / "screen.png").string(), &error);
    ASSERT_TRUE(frame.has_value()) << error;
    // Both colours are taken from the picture itself, so the test does not depend on the palette.
    // The background comes from the line just above row 2's bar; the bar colour from the right
    // edge of row 3, which a bar for 255 reaches (384 + 255 = 639). Were the two equal, a blank
    // picture would pass the checks below.
    const std::uint32_t background = frame->at(639, bar_top(2) - 1);
    const std::uint32_t bar = frame->at(639, bar_top(3));
    ASSERT_NE(bar, background);

    struct BarCase {
        int row;
        int last_bar_x;  // 384 + value
    };
    for (const BarCase c :
         {BarCase{2, 384}, BarCase{3, 639}, BarCase{4, 511}, BarCase{5, 385}, BarCase{11, 384}}) {
        for (int y = bar_top(c.row) - 1; y <= bar_top(c.row) + 8; ++y) {
            const bool bar_line = y >= bar_top(c.row) && y < bar_top(c.row) + 8;
            for (int x = 376; x < 640; ++x) {
                const bool in_bar = bar_line && x >= 384 && x <= c.last_bar_x;
                ASSERT_EQ(frame->at(x, y), in_bar ? bar : background)
                    << "row " << c.row << " x " << x << " y " << y;
            }
        }
    }
}

TEST(BoardtestE2e, KeysRaiseAndLowerTheOutputsWithinTheirBounds) {
    // Output 0: "Q" at 0 stays 0, then up by 3 and down by 1 with lower-case "q" → 2.
    // Output 1: 257 presses of "2" stop at 255. Output 2: "3" once, then "e" and "E" → 0.
    // Output 3: "4" twice and "R" once → 1.
    const std::string script = keys("Q", 1) + keys("1", 3) + keys("q", 1) + keys("2", 257) +
                               keys("3", 1) + keys("e", 1) + keys("E", 1) + keys("4", 2) +
                               keys("R", 1) + "wait 200ms\n";
    // The script makes 268 presses of 5 ms and then waits 200 ms, 1.54 s together, well within the
    // 4 s. The last wait gives the program time to show the final key's effect.
    const BoardtestRun run = run_boardtest("--run-for 4s --input 0=const:0", script);
    ASSERT_EQ(run.exit_code, kStoppedByRunFor) << run.file("stderr.txt");
    const std::vector<std::string> rows = run.text_rows();
    EXPECT_EQ(rows[11], item_row("D/A 0 : ", "  2", "0.03V"));
    // A byte that wrapped would show 1 after 257 presses, so 255 here proves that the output stops
    // at its upper bound.
    EXPECT_EQ(rows[12], item_row("D/A 1 : ", "255", "5.00V"));
    EXPECT_EQ(rows[13], item_row("D/A 2 : ", "  0", "0.00V"));
    EXPECT_EQ(rows[14], item_row("D/A 3 : ", "  1", "0.01V"));
}

TEST(BoardtestE2e, WithoutABoardTheMessageEndsTheRunWithCode1) {
    const BoardtestRun run = run_boardtest("--run-for 5s --board none");
    EXPECT_EQ(run.exit_code, 1) << run.file("stderr.txt");
    EXPECT_NE(run.out.find("基板がつながっていません"), std::string::npos) << run.out;
    // The message, and nothing of the layout.
    const std::vector<std::string> rows = run.text_rows();
    EXPECT_EQ(rows[0], "基板がつながっていません");
    for (std::size_t row = 1; row < 24; ++row) {
        EXPECT_EQ(rows[row], "") << "row " << row;
    }
}

TEST(BoardtestE2e, TheBaseAddressComesFromTheCommandLine) {
    // `options` may carry the program's own argument behind "--". A null `bottom_text` marks the
    // case in which no board is found: the board sits at 10D0, the program is given no address,
    // and it ends with code 1.
    struct AddressCase {
        const char* options;
        int exit_code;
        const char* bottom_text;
    };
    for (const AddressCase c :
         {AddressCase{"--run-for 1s --board-address 10D0 -- 10D0", kStoppedByRunFor,
                      "I/O adrs=10D0"},
          AddressCase{"--run-for 1s --board-address 10D0 -- 10d0", kStoppedByRunFor,
                      "I/O adrs=10D0"},
          AddressCase{"--run-for 1s -- d0", kStoppedByRunFor, "I/O adrs=00D0"},
          AddressCase{"--run-for 1s -- xyz", kStoppedByRunFor, "I/O adrs=00D0"},
          AddressCase{"--run-for 5s --board-address 10D0", 1, nullptr}}) {
        const BoardtestRun run = run_boardtest("--input 2=const:200 " + std::string(c.options));
        EXPECT_EQ(run.exit_code, c.exit_code) << c.options << ": " << run.file("stderr.txt");
        const std::vector<std::string> rows = run.text_rows();
        if (c.bottom_text == nullptr) {
            EXPECT_NE(run.out.find("基板がつながっていません"), std::string::npos) << c.options;
            continue;
        }
        EXPECT_NE(rows[24].find(c.bottom_text), std::string::npos) << c.options << ": " << rows[24];
        // Code 200 is 3.92 V. Seeing it shows that conversions really come from the board at this
        // address, where the bottom line alone would only repeat the argument.
        EXPECT_EQ(rows[4], item_row("A/D 2 : ", "200", "3.92V")) << c.options;
    }
}

TEST(BoardtestE2e, DaOutputsReachTheirLoopbackInputs) {
    const std::string script = keys("1", 5) + keys("4", 3) + "wait 200ms\n";
    const BoardtestRun run = run_boardtest(
        "--run-for 2s --input 4=dac:0 --input 5=dac:1 --input 6=dac:2 --input 7=dac:3", script);
    ASSERT_EQ(run.exit_code, kStoppedByRunFor) << run.file("stderr.txt");
    const std::vector<std::string> rows = run.text_rows();
    // Input 4 follows output 0, which five presses of "1" raised to 5; 5 * 5 / 255 is 0.098 V, cut
    // to 0.09V.
    EXPECT_EQ(rows[6], item_row("A/D 4 : ", "  5", "0.09V"));
    EXPECT_EQ(rows[7], item_row("A/D 5 : ", "  0", "0.00V"));
    EXPECT_EQ(rows[9], item_row("A/D 7 : ", "  3", "0.05V"));
    const nlohmann::json state = nlohmann::json::parse(run.file("state.json"));
    EXPECT_EQ(state["board"]["da"], nlohmann::json::array({5, 0, 0, 3})) << state["board"].dump();
}

// Takes the assignments from a new machine with the default configuration, on which no program has
// run, so the tests need no copy of the table.
nlohmann::json power_on_function_keys() {
    machine::Machine machine{machine::MachineConfig{}};
    return machine.state()["text"]["function_keys"];
}

TEST(BoardtestE2e, EscAndCtrlCEndTheRunAndPutTheKeysAndScreenBack) {
    for (const char* key : {"ESC", "CTRL-C"}) {
        // The key comes at 300 ms, when the layout is up, and the 5 s limit is only a backstop: a
        // program that ignored the key would end with 124 instead of 0.
        const BoardtestRun run =
            run_boardtest("--run-for 5s", std::string("wait 300ms\nkey ") + key + "\n");
        EXPECT_EQ(run.exit_code, 0) << key << ": " << run.file("stderr.txt");
        EXPECT_EQ(run.out, "") << key;
        const nlohmann::json state = nlohmann::json::parse(run.file("state.json"));
        const nlohmann::json& text = state["text"];
        EXPECT_EQ(text["function_keys"], power_on_function_keys()) << key;
        EXPECT_TRUE(text["cursor_shown"]) << key;
        EXPECT_TRUE(text["function_key_row_shown"]) << key;
        EXPECT_EQ(text["cursor"]["row"], 0) << key;
        EXPECT_EQ(text["cursor"]["column"], 0) << key;
        // The text stays; the graphic screen is off.
        EXPECT_FALSE(state["graphics"]["display_enabled"]) << key;
        EXPECT_EQ(text["rows"][0], "8bit A/D(8ch),D/A(4ch) 基板テストプログラム") << key;
    }
}

TEST(BoardtestE2e, WhileRunningTheFunctionKeysSendTheProgramsCodesAndDoNothing) {
    const std::string script =
        "wait 100ms\nkey F1\nwait 5ms\nkey SHIFT-F10\nwait 5ms\nkey HELP\n"
        "wait 5ms\nkey UP\nwait 5ms\nkey 1\nwait 200ms\n";
    const BoardtestRun run = run_boardtest("--run-for 1s", script);
    ASSERT_EQ(run.exit_code, kStoppedByRunFor) << run.file("stderr.txt");
    const nlohmann::json state = nlohmann::json::parse(run.file("state.json"));
    // The run limit stops the host while the program is still running, so the dump shows the
    // program's own assignments, before any clean-up puts the old ones back.
    EXPECT_NE(state["text"]["function_keys"], power_on_function_keys());
    const std::vector<std::string> rows = run.text_rows();
    // The closing press of "1" proves that the keyboard is still being read, and the count of
    // exactly 1 that none of the keys before it acted as "1".
    EXPECT_EQ(rows[11], item_row("D/A 0 : ", "  1", "0.01V"));
    EXPECT_EQ(rows[12], item_row("D/A 1 : ", "  0", "0.00V"));
}

}  // namespace
