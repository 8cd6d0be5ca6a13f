// The window on an X server of its own (Xvfb, its screen kept in a file): a scrolled picture is
// moved where the server keeps it and only the rows the move leaves are drawn, and what the
// screen shows is the new picture whole.
#include <SDL.h>
#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include "host/window/window.h"
#include "machine/machine.h"
#include "support/scoped_env.h"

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
        std::vector<unsigned char> bytes((std::istreambuf_iterator<char>(in)), {});
        const auto field = [&bytes](int index) {
            const unsigned char* p = bytes.data() + index * 4;
            return static_cast<std::uint32_t>(p[0] << 24 | p[1] << 16 | p[2] << 8 | p[3]);
        };
        const std::uint32_t header = field(0);
        *width = static_cast<int>(field(4));
        const std::uint32_t colours = field(19);
        const std::size_t start = header + colours * 12;
        std::vector<std::uint32_t> pixels;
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

TEST(WindowServerScroll, ScrolledPictureShowsWholeAtScaleThree) {
    if (std::system("command -v Xvfb >/dev/null 2>&1") != 0) {
        GTEST_SKIP() << "needs Xvfb (scripts/install-deps.sh)";
    }
    const fs::path dir =
        fs::temp_directory_path() / ("window-scroll-" + std::to_string(::getpid()));
    fs::create_directories(dir);
    {
        const Xvfb server(dir);
        ASSERT_FALSE(server.display().empty()) << "Xvfb did not start";
        const test_support::ScopedEnv display("DISPLAY", server.display().c_str());
        const test_support::ScopedEnv driver("SDL_VIDEODRIVER", "x11");
        std::string error;
        std::unique_ptr<Window> window =
            Window::open(WindowRequest{"test", 3, false, false}, &error);
        ASSERT_TRUE(window) << error;
        SDL_Window* sdl_window = nullptr;
        for (Uint32 id = 1; sdl_window == nullptr && id < 16; ++id) {
            sdl_window = SDL_GetWindowFromID(id);
        }
        ASSERT_NE(sdl_window, nullptr);
        auto frame = std::make_unique<Frame>();
        machine::Machine pc98;
        // The first picture whole, drawn again once the window is exposed; then it scrolls.
        for (int top : {0, 0, 2, 5, 6}) {
            paint(*frame, top);
            window->present_changed(*frame,
                                    machine::FrameRect{0, 0, Frame::kWidth, Frame::kHeight});
            window->pump_events(pc98);
        }
        int left = 0;
        int top = 0;
        SDL_GetWindowPosition(sdl_window, &left, &top);
        int screen_width = 0;
        const std::vector<std::uint32_t> screen = server.screen(&screen_width);
        for (int y = 0; y < Frame::kHeight; y += 1) {
            for (int x = 0; x < Frame::kWidth; x += 7) {
                const std::size_t at =
                    static_cast<std::size_t>((top + y * 3 + 1) * screen_width + left + x * 3 + 2);
                ASSERT_LT(at, screen.size());
                ASSERT_EQ(screen[at], frame->at(x, y)) << "at " << x << "," << y;
            }
        }
        window.reset();
    }
    std::error_code ignored;
    fs::remove_all(dir, ignored);
}

}  // namespace
}  // namespace host
