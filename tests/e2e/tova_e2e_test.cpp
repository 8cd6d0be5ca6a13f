// TOVA run whole through the headless host: start-up with and without the board, the help
// screen, the hard copy on the printer, and the two ways out with what they leave behind.
#include <sys/wait.h>

#include <array>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include "e2e/e2e_scratch.h"

#include "host/png.h"

namespace {

namespace fs = std::filesystem;

using Bytes = std::vector<std::uint8_t>;

constexpr int kStoppedByRunLimit = 124;

// "注意:A/Dｺﾝﾊﾞｰﾀ(I/Oﾎﾞｰﾄﾞ)がつながっていません"
const std::string kBoardWarning = "注意:A/Dｺﾝﾊﾞｰﾀ(I/Oﾎﾞｰﾄﾞ)がつながっていません";
const std::string kClosingText = "ﾌﾟﾛｸﾞﾗﾑを終了しました";
const std::string kDefaultStatusLine =
    "scale:ch1=3 ch2=3 ch3=3 ch4=3 ch5=3 ch6=3 ch7=3 ch8=3    speed=10";

std::string rtrim(std::string s) {
    while (!s.empty() && s.back() == ' ') {
        s.pop_back();
    }
    return s;
}

// The 73 bytes the program's defaults make.
Bytes default_settings_file() {
    Bytes out;
    auto word = [&](unsigned v) {
        out.push_back(static_cast<std::uint8_t>(v & 0xFF));
        out.push_back(static_cast<std::uint8_t>(v >> 8));
    };
    word(0x00D0);
    for (unsigned v : {46U, 92U, 138U, 184U, 230U, 276U, 322U, 368U}) {
        word(v);
    }
    for (unsigned v : {15U, 14U, 13U, 12U, 11U, 10U, 9U, 5U}) {
        word(v);
    }
    for (int i = 0; i < 8; ++i) {
        word(3);
    }
    out.push_back(0xFF);
    out.push_back(0x00);
    word(8);
    word(15);
    for (unsigned v : {0U, 80U, 160U, 240U, 320U, 400U, 480U, 560U}) {
        word(v);
    }
    out.push_back(0x00);
    return out;
}

Bytes read_bytes(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

struct TovaRun {
    int exit_code = -1;
    fs::path dir;

    [[nodiscard]] fs::path path(const char* name) const { return dir / name; }
    [[nodiscard]] std::vector<std::string> text_rows() const {
        std::vector<std::string> rows;
        std::ifstream in(dir / "text.txt", std::ios::binary);
        for (std::string line; std::getline(in, line);) {
            rows.push_back(rtrim(line));
        }
        rows.resize(25);
        return rows;
    }
    [[nodiscard]] nlohmann::json state() const {
        std::ifstream in(dir / "state.json");
        return nlohmann::json::parse(in, nullptr, false);
    }
    // Pixels off black in the screen rows [top, bottom).
    [[nodiscard]] int lit_pixels(int top, int bottom) const {
        std::string error;
        const std::optional<machine::Frame> frame =
            host::read_png((dir / "screen.png").string(), &error);
        if (!frame.has_value()) {
            ADD_FAILURE() << error;
            return -1;
        }
        int lit = 0;
        for (int y = top; y < bottom; ++y) {
            for (int x = 0; x < machine::Frame::kWidth; ++x) {
                lit += (frame->at(x, y) & 0xFFFFFF) != 0 ? 1 : 0;
            }
        }
        return lit;
    }
    [[nodiscard]] std::string stderr_text() const {
        std::ifstream in(dir / "stderr.txt");
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }
};

// A fresh directory per run with a program directory "prog" and a current directory "cwd".
fs::path test_dir() {
    static int runs = 0;
    const testing::TestInfo* info = testing::UnitTest::GetInstance()->current_test_info();
    std::string name = std::string("tova_e2e_") + info->test_suite_name() + "_" + info->name() +
                       "_" + std::to_string(++runs);
    const fs::path dir = e2e::fresh_scratch_dir(name);
    fs::create_directories(dir / "prog");
    fs::create_directories(dir / "cwd");
    return dir;
}

// Runs TOVA headless with the dumps text.txt and state.json and the printer on print.raw;
// `script` goes to script.txt; `tail` is the DOS command line.
TovaRun run_tova(const std::string& options, const std::string& script,
                 const std::function<void(const fs::path&)>& prepare = {},
                 const std::string& tail = "") {
    TovaRun run;
    run.dir = test_dir();
    if (prepare) {
        prepare(run.dir);
    }
    std::string command = "cd '" + run.dir.string() + "' && '" TOVA_EXE "' --headless";
    command += " --text-dump text.txt --state-dump state.json --screenshot screen.png";
    command += " --printer print.raw";
    command += " --program-dir prog --cwd cwd";
    std::ofstream(run.dir / "script.txt") << script;
    command += " --script script.txt " + options;
    if (!tail.empty()) {
        command += " -- " + tail;
    }
    command += " >stdout.txt 2>stderr.txt";
    const int status = std::system(command.c_str());
    run.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return run;
}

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
    const TovaRun plain = run_tova("--board sim --run-for 500ms", "wait 200ms\nkey ?\n");
    const auto rows = plain.text_rows();
    EXPECT_EQ(rows[0], "* 8 ch A/D ｺﾝﾊﾞ-ﾀ ﾃﾞｰﾀ表示ﾌﾟﾛｸﾞﾗﾑ (TOVA.EXE)  1996-02-19");
    EXPECT_EQ(rows[1], "");
    EXPECT_EQ(rows[2], " 0         : 全chをon");
    EXPECT_EQ(rows[14], "             (表示速度10未満のときは画面右端で停止)");
    EXPECT_EQ(rows[17], " ctrl-C    : Quit (ﾊﾟﾗﾒｰﾀｾｰﾌﾞなし)");
    EXPECT_EQ(rows[18], "");
    EXPECT_EQ(rows[19], "(8255 I/Oﾎﾞｰﾄﾞｱﾄﾞﾚｽ=00D0)");
    EXPECT_EQ(rows[23], kDefaultStatusLine);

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
        const TovaRun run = run_tova("--board sim --run-for 25s --printout-png print.png",
                                     std::string("wait 300ms\nkey ") + c.key + "\n");
        ASSERT_EQ(run.exit_code, kStoppedByRunLimit) << run.stderr_text();
        const Bytes printed = read_bytes(run.dir / "print.raw");
        ASSERT_EQ(printed.size(), c.bytes) << c.key;
        EXPECT_EQ(std::string(printed.begin(), printed.begin() + 12), c.header);
        EXPECT_EQ(std::string(printed.end() - 5, printed.end()), std::string("\x0C\x1B"
                                                                             "A\x1BM"));
        EXPECT_TRUE(fs::exists(run.dir / "print.png"));
        EXPECT_EQ(run.text_rows()[24], "") << "the print text is erased afterwards";
        EXPECT_EQ(run.state()["printer"]["byte_count"], c.bytes);
    }
}

}  // namespace
