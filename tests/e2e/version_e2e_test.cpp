// `--version` through the binaries: the version, and the versions of the libraries linked as the
// system's own pkg-config knows them.
#include <sys/wait.h>

#include <array>
#include <cstdio>
#include <sstream>
#include <string>

#include <gtest/gtest.h>

namespace {

// Runs the command through the shell and returns its stdout; stderr is not captured. If the pipe
// cannot be opened, exit_code is left as it was, so callers start it at -1.
std::string output_of(const std::string& command, int* exit_code) {
    std::string out;
    FILE* pipe = popen(command.c_str(), "r");
    if (pipe == nullptr) {
        return out;
    }
    std::array<char, 4096> buffer{};
    // A read may fill only part of the buffer, so just n bytes are appended; 0 means end of output
    // or an error.
    for (std::size_t n; (n = std::fread(buffer.data(), 1, buffer.size(), pipe)) > 0;) {
        out.append(buffer.data(), n);
    }
    // pclose waits for the command and gives a wait status, which needs decoding before it is an
    // exit code.
    const int status = pclose(pipe);
    *exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return out;
}

// The first word after `library` at the start of a line of `text`.
std::string version_in(const std::string& text, const std::string& library) {
    std::istringstream lines(text);
    for (std::string line; std::getline(lines, line);) {
        std::istringstream words(line);
        std::string name;
        std::string version;
        // The whole word must match, so "libpng16" is not taken for "libpng"; lines with fewer
        // than two words are passed over.
        if (words >> name >> version && name == library) {
            return version;
        }
    }
    return {};
}

TEST(VersionE2E, NamesTheLibrariesLinked) {
    for (const char* exe : {TOVA_EXE, BOARDTEST_EXE}) {
        int code = -1;
        const std::string out = output_of(std::string("'") + exe + "' --version", &code);
        EXPECT_EQ(code, 0) << exe;
        const std::string name = std::string(exe).substr(std::string(exe).rfind('/') + 1);
        EXPECT_EQ(out.rfind(name + " 1.", 0), 0U) << out;
        // Each pair holds the name the program prints and the pkg-config package, which can
        // differ, as with libsndfile and sndfile.
        for (const auto& [library, package] :
             {std::pair{"SDL2", "sdl2"}, std::pair{"libpng", "libpng"},
              std::pair{"libsndfile", "sndfile"}, std::pair{"libsigrok", "libsigrok"}}) {
            int pkg_code = -1;
            std::string expected =
                output_of(std::string("pkg-config --modversion ") + package, &pkg_code);
            ASSERT_EQ(pkg_code, 0) << package;
            // pkg-config ends its answer with a newline, which version_in never returns.
            expected.erase(expected.find_last_not_of("\n") + 1);
            EXPECT_EQ(version_in(out, library), expected) << out;
        }
        // These two are only checked to have some version, with no pkg-config answer to compare.
        EXPECT_FALSE(version_in(out, "CLI11").empty()) << out;
        EXPECT_FALSE(version_in(out, "nlohmann-json").empty()) << out;
    }
}

}  // namespace
