// The window on an X server of its own (Xvfb, its screen kept in a file): a scrolled picture is
// moved where the server keeps it and only the rows the move leaves are drawn, and what the
// screen shows is the new picture whole, whether the window finds the move by comparing or is
// told it by the composer.
#include <SDL.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include "host/window/window.h"
#include "machine/graphics/compose.h"
#include "machine/graphics/frame_composer.h"
#include "machine/machine.h"
#include "support/scoped_env.h"
#include "support/seam_picture.h"

// LeakSanitizer's builds: what SDL's X11 driver leaves behind through D-Bus (its screensaver and
// input method lookups), none of it this project's (as tests/e2e/window_lsan.supp says for the
// binaries). Unused elsewhere.
extern "C" const char* __lsan_default_suppressions() {
    return "leak:libdbus-1.so\n";
}

namespace host {
namespace {

namespace fs = std::filesystem;
using machine::Frame;

// Xvfb with its screen as an XWD file in `dir`, stopped when this goes.
class Xvfb {
  public:
    explicit Xvfb(const fs::path& dir) : dir_(dir) {
        const std::string command =
            "Xvfb -displayfd 3 -screen 0 2048x1400x24 -nolisten tcp -fbdir '" + dir.string() +
            "' 3>'" + (dir / "display").string() + "' >/dev/null 2>&1 & echo $! >'" +
            (dir / "pid").string() + "'";
        if (std::system(command.c_str()) != 0) {
            return;
        }
        // A live server: waited for with a wide margin, not timed.
        for (int i = 0; i < 200 && display_.empty(); ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
            std::ifstream in(dir / "display");
            std::string number;
            if (in >> number) {
                display_ = ":" + number;
            }
        }
    }
    ~Xvfb() {
        std::ifstream in(dir_ / "pid");
        if (int pid = 0; in >> pid && pid > 0) {
            ::kill(pid, SIGTERM);
            for (int i = 0; i < 200 && ::kill(pid, 0) == 0; ++i) {
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
            }
        }
    }
    [[nodiscard]] const std::string& display() const { return display_; }

    // The screen's pixels as 0xRRGGBB, row after row (a 24-bit TrueColor screen, 32 bits a
    // pixel, no padding at 2048 wide), and its width.
    [[nodiscard]] std::vector<std::uint32_t> screen(int* width) const {
        std::ifstream in(dir_ / "Xvfb_screen0", std::ios::binary);
        std::vector<unsigned char> bytes(
            static_cast<std::size_t>(fs::file_size(dir_ / "Xvfb_screen0")));
        in.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
        const auto field = [&bytes](int index) {
            const unsigned char* p = bytes.data() + index * 4;
            return static_cast<std::uint32_t>(p[0] << 24 | p[1] << 16 | p[2] << 8 | p[3]);
        };
        const std::uint32_t header = field(0);
        *width = static_cast<int>(field(4));
        const std::uint32_t colours = field(19);
        const std::size_t start = header + colours * 12;
        std::vector<std::uint32_t> pixels;
        pixels.reserve(bytes.size() / 4);
        for (std::size_t at = start; at + 4 <= bytes.size(); at += 4) {
            // Little-endian image bytes: B, G, R, unused.
            pixels.push_back(
                static_cast<std::uint32_t>(bytes[at + 2] << 16 | bytes[at + 1] << 8 | bytes[at]));
        }
        return pixels;
    }

  private:
    fs::path dir_;
    std::string display_;
};

void paint(Frame& frame, int top) {
    for (int y = 0; y < Frame::kHeight; ++y) {
        for (int x = 0; x < Frame::kWidth; ++x) {
            frame.at(x, y) = static_cast<std::uint32_t>(((y + top) * 7919 + x * 31) & 0xFFFFFF);
        }
    }
    for (int x = 0; x < 80; ++x) {
        frame.at(x, 10) = 0xFFFFFF;  // a text line, which does not move
    }
}

// An Xvfb of its own and a window at scale 3 on it, for one test.
class ScaleThreeWindow {
  public:
    ScaleThreeWindow()
        : dir_(fs::temp_directory_path() / ("window-scroll-" + std::to_string(::getpid()))) {
        fs::create_directories(dir_);
        server_ = std::make_unique<Xvfb>(dir_);
        if (server_->display().empty()) {
            error_ = "Xvfb did not start";
            return;
        }
        display_.emplace("DISPLAY", server_->display().c_str());
        driver_.emplace("SDL_VIDEODRIVER", "x11");
        window_ = Window::open(WindowRequest{"test", 3, false, false}, &error_);
        for (Uint32 id = 1; window_ && sdl_window_ == nullptr && id < 16; ++id) {
            sdl_window_ = SDL_GetWindowFromID(id);
        }
    }
    ~ScaleThreeWindow() {
        window_.reset();
        server_.reset();
        std::error_code ignored;
        fs::remove_all(dir_, ignored);
    }
    ScaleThreeWindow(const ScaleThreeWindow&) = delete;
    ScaleThreeWindow& operator=(const ScaleThreeWindow&) = delete;

    [[nodiscard]] Window* window() const {
        return sdl_window_ != nullptr ? window_.get() : nullptr;
    }
    [[nodiscard]] const std::string& error() const { return error_; }

    [[nodiscard]] SDL_Window* sdl_window() const { return sdl_window_; }

    // Every frame pixel's block on the screen shows its colour (one pixel inside each block,
    // every `step` columns); the first that does not, or nothing.
    [[nodiscard]] std::optional<std::string> differs(const Frame& frame, int step,
                                                     int scale = 3) const {
        window_->wait_until_shown();
        int left = 0;
        int top = 0;
        SDL_GetWindowPosition(sdl_window_, &left, &top);
        int screen_width = 0;
        const std::vector<std::uint32_t> screen = server_->screen(&screen_width);
        for (int y = 0; y < Frame::kHeight; ++y) {
            for (int x = 0; x < Frame::kWidth; x += step) {
                const std::size_t at = static_cast<std::size_t>(
                    (top + y * scale + 1) * screen_width + left + x * scale + scale - 1);
                if (at >= screen.size() || screen[at] != frame.at(x, y)) {
                    return "at " + std::to_string(x) + "," + std::to_string(y);
                }
            }
        }
        return std::nullopt;
    }

  private:
    fs::path dir_;
    std::unique_ptr<Xvfb> server_;
    std::optional<test_support::ScopedEnv> display_;
    std::optional<test_support::ScopedEnv> driver_;
    std::unique_ptr<Window> window_;
    SDL_Window* sdl_window_ = nullptr;
    std::string error_;
};

bool have_xvfb() {
    return std::system("command -v Xvfb >/dev/null 2>&1") == 0;
}

TEST(WindowServerScroll, ScrolledPictureShowsWholeAtScaleThree) {
    if (!have_xvfb()) {
        GTEST_SKIP() << "needs Xvfb (scripts/install-deps.sh)";
    }
    const ScaleThreeWindow shown;
    Window* window = shown.window();
    ASSERT_NE(window, nullptr) << shown.error();
    auto frame = std::make_unique<Frame>();
    machine::Machine pc98;
    // The first picture whole, drawn again once the window is exposed; then it scrolls, the
    // window finding each move by comparing.
    for (int top : {0, 0, 2, 5, 6}) {
        paint(*frame, top);
        window->present(*frame);
        window->pump_events(pc98);
    }
    EXPECT_EQ(shown.differs(*frame, 7), std::nullopt);
}

// A window made smaller draws its new size whole, at the scale that fits, and goes on scrolling.
TEST(WindowServerScroll, SmallerWindowShowsWholeAndScrolls) {
    if (!have_xvfb()) {
        GTEST_SKIP() << "needs Xvfb (scripts/install-deps.sh)";
    }
    const ScaleThreeWindow shown;
    Window* window = shown.window();
    ASSERT_NE(window, nullptr) << shown.error();
    auto frame = std::make_unique<Frame>();
    machine::Machine pc98;
    for (int top : {0, 0, 3}) {
        paint(*frame, top);
        window->present(*frame);
        window->pump_events(pc98);
    }
    SDL_SetWindowSize(shown.sdl_window(), 2 * Frame::kWidth, 2 * Frame::kHeight);
    for (int top : {3, 4, 9}) {
        paint(*frame, top);
        window->present(*frame);
        window->pump_events(pc98);
        ASSERT_EQ(shown.differs(*frame, 5, 2), std::nullopt) << "top " << top;
    }
}

// The machine's picture as its composer moves it, shown in the window after each step; what the
// screen shows is the machine's picture composed whole. Over busy planes every row moves; over
// plain ones the text's rows stand where they are while the picture moves under them.
TEST(WindowServerScroll, ComposersMovesShowTheMachinesPicture) {
    if (!have_xvfb()) {
        GTEST_SKIP() << "needs Xvfb (scripts/install-deps.sh)";
    }
    struct Picture {
        const char* name;
        void (*planes)();
    };
    const std::vector<Picture> pictures = {
        {"busy planes", test_support::show_busy_planes},
        {"plain planes with a diagonal", test_support::show_plain_planes_with_diagonal},
    };
    struct Step {
        const char* name;
        int lines;  // up by
        const char* text;
    };
    const std::vector<Step> steps = {
        {"the first picture", 0, ""},
        {"exposed", 0, ""},
        {"one line up", 1, ""},
        {"three lines up, new text", 3, "\x1b[10;20Hmark"},
        {"sixteen lines up", 16, ""},
        {"two up, the text standing", 2, ""},
        {"text cleared, two up", 2, "\x1b[2J"},
        {"one down: drawn whole", -1, ""},
        {"five lines up", 5, ""},
        {"new text, one line up", 1, "\x1b[24;1Hspeed=1"},
        {"one line up", 1, ""},
    };
    for (const Picture& picture : pictures) {
        const ScaleThreeWindow shown;
        Window* window = shown.window();
        ASSERT_NE(window, nullptr) << shown.error();
        machine::Machine pc98;
        machine::CurrentMachine bind(pc98);
        picture.planes();
        test_support::console("\x1b[3;5Hch1=3 ch2=3\x1b[24;1Hspeed=10");
        machine::FrameComposer composer;
        auto frame = std::make_unique<Frame>();
        auto expected = std::make_unique<Frame>();
        std::uint16_t start_word = 0;
        for (const Step& step : steps) {
            test_support::console(step.text);
            test_support::grcg_store(static_cast<std::uint16_t>(start_word * 2 + 80 * 399 + 4),
                                     0x81);
            start_word = static_cast<std::uint16_t>((start_word + step.lines * 40) & 0x3FFF);
            test_support::set_display_start_word(start_word);
            const std::optional<machine::FrameRect> changed = composer.update(pc98, *frame);
            window->present_changed(*frame, changed, nullptr, &composer.last_move());
            window->pump_events(pc98);
            machine::compose_frame(pc98, *expected);
            ASSERT_TRUE(std::ranges::equal(frame->pixels(), expected->pixels()))
                << picture.name << ", " << step.name;
            ASSERT_EQ(shown.differs(*expected, 3), std::nullopt)
                << picture.name << ", " << step.name;
        }
    }
}

}  // namespace
}  // namespace host
