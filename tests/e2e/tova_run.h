// Running TOVA whole through the headless host for the end-to-end tests: a fresh directory per
// run, the program's and the current directory in it, the dumps and the printer file beside them.
#pragma once

#include <sys/wait.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "e2e/e2e_scratch.h"
#include "host/outputs/png.h"

namespace tova_e2e {

namespace fs = std::filesystem;

using Bytes = std::vector<std::uint8_t>;

inline constexpr int kStoppedByRunLimit = 124;

// "注意:A/Dｺﾝﾊﾞｰﾀ(I/Oﾎﾞｰﾄﾞ)がつながっていません"
inline const std::string kBoardWarning = "注意:A/Dｺﾝﾊﾞｰﾀ(I/Oﾎﾞｰﾄﾞ)がつながっていません";
inline const std::string kClosingText = "ﾌﾟﾛｸﾞﾗﾑを終了しました";
inline const std::string kDefaultStatusLine =
    "scale:ch1=3 ch2=3 ch3=3 ch4=3 ch5=3 ch6=3 ch7=3 ch8=3    speed=10";

inline std::string rtrim(std::string s) {
    while (!s.empty() && s.back() == ' ') {
        s.pop_back();
    }
    return s;
}

// The 73 bytes the program's defaults make.
inline Bytes default_settings_file() {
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

inline Bytes read_bytes(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

struct TovaRun {
    int exit_code = -1;
    fs::path dir;

    [[nodiscard]] fs::path path(const char* name) const { return dir / name; }
    // The 25 rows of a text dump (the one at the end unless named), trailing blanks dropped.
    [[nodiscard]] std::vector<std::string> text_rows(const char* name = "text.txt") const {
        std::vector<std::string> rows;
        std::ifstream in(dir / name, std::ios::binary);
        for (std::string line; std::getline(in, line);) {
            rows.push_back(rtrim(line));
        }
        rows.resize(25);
        return rows;
    }
    [[nodiscard]] nlohmann::json state(const char* name = "state.json") const {
        std::ifstream in(dir / name);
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

// Puts a parameter file into the program's directory of a run.
inline void write_settings(const fs::path& dir, const Bytes& bytes) {
    std::ofstream(dir / "prog" / "TOVA.BCF", std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()),
               static_cast<std::streamsize>(bytes.size()));
}

// A fresh directory per run with a program directory "prog" and a current directory "cwd".
inline fs::path test_dir() {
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
inline TovaRun run_tova(const std::string& options, const std::string& script,
                        const std::function<void(const fs::path&)>& prepare = {},
                        const std::string& tail = "") {
    TovaRun run;
    run.dir = test_dir();
    if (prepare) {
        prepare(run.dir);
    }
    std::string command = "cd '" + run.dir.string() + "' && '" TOVA_EXE "' --headless";
    command += " --text-dump text.txt --state-dump state.json --screenshot screen.png";
    if (options.find("--no-printer") == std::string::npos) {
        command += " --printer print.raw";
    }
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

}  // namespace tova_e2e
