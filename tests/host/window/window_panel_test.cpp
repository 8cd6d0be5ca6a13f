// The information panel in the window, through SDL's dummy video driver (a 1024 x 768 display
// whose window surface can be read back), and the host's own keys.
#include <SDL.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "host/cli/board_words.h"
#include "host/window/info_panel.h"
#include "host/window/window.h"

namespace host {
namespace {

using machine::Frame;

// Reads one window pixel back as 0xRRGGBB, the form the frame and panel pixels are compared in. It
// steps 4 bytes a pixel, so the surface must be 32 bits deep, and x and y must lie inside it.
std::uint32_t surface_pixel(SDL_Surface* surface, int x, int y) {
    // Rows are pitch bytes apart, which can be more than the width times 4.
    const auto* row = static_cast<const std::uint8_t*>(surface->pixels) +
                      static_cast<std::ptrdiff_t>(y) * surface->pitch;
    std::uint32_t pixel = 0;
    std::memcpy(&pixel, row + static_cast<std::ptrdiff_t>(x) * 4, sizeof pixel);
    Uint8 r = 0, g = 0, b = 0;
    // Going through the surface's own format makes the result independent of its channel order.
    SDL_GetRGB(pixel, surface->format, &r, &g, &b);
    return (std::uint32_t{r} << 16) | (std::uint32_t{g} << 8) | b;
}

class WindowPanel : public ::testing::Test {
  protected:
    // SDL reads this variable when its video starts, so it has to be set before open; the final 1
    // replaces a value already there.
    void SetUp() override { setenv("SDL_VIDEODRIVER", "dummy", 1); }

    // Returns null when the window cannot be opened, and the tests then skip instead of failing.
    std::unique_ptr<Window> open(int scale) {
        std::string error;
        std::unique_ptr<Window> window =
            Window::open(WindowRequest{"test", scale, false, false}, &error);
        // Takes the first id from 1 to 15 that SDL knows; ids count up as windows are made, so it
        // need not be 1.
        for (Uint32 id = 1; window && sdl_window_ == nullptr && id < 16; ++id) {
            sdl_window_ = SDL_GetWindowFromID(id);
        }
        return window;
    }
    // Asked for again at each use, since a resize makes an earlier surface pointer invalid and
    // present can change the window's height.
    SDL_Surface* surface() { return SDL_GetWindowSurface(sdl_window_); }

    // Not owned: it is good only while the window returned by open lives.
    SDL_Window* sdl_window_ = nullptr;
};

// Only queues the event; nothing reacts until pump_events runs. SDL_PushEvent gives 1 when the
// event was queued and 0 when a filter dropped it.
void push_key(SDL_Keycode key, Uint16 modifiers) {
    SDL_Event event{};
    event.type = SDL_KEYDOWN;
    event.key.keysym.sym = key;
    event.key.keysym.mod = modifiers;
    ASSERT_EQ(SDL_PushEvent(&event), 1);
}

TEST_F(WindowPanel, F11AndShiftF11AreTheHostsAndTypeNothing) {
    const std::unique_ptr<Window> window = open(1);
    if (!window) {
        GTEST_SKIP() << "no dummy video driver";
    }
    std::vector<HostKey> keys;
    window->on_host_key([&](HostKey key) { keys.push_back(key); });
    machine::Machine machine;
    push_key(SDLK_F11, KMOD_NONE);
    push_key(SDLK_F11, KMOD_LSHIFT);
    window->pump_events(machine);
    EXPECT_EQ(keys, (std::vector<HostKey>{HostKey::toggle_panel, HostKey::reset_min_max}));
    EXPECT_EQ(machine.text().type_ahead_length(), 0U);
    // F10 is the counter-check: it shows that a pushed key does reach the type-ahead, so the zero
    // above means F11 was held back.
    push_key(SDLK_F10, KMOD_NONE);
    window->pump_events(machine);
    EXPECT_GT(machine.text().type_ahead_length(), 0U) << "F10 types its function-key string";
    EXPECT_EQ(keys.size(), 2U);
}

// Shown, the panel sits below the frame and the window grows to hold it; hidden, the window is
// the frame alone again.
TEST_F(WindowPanel, ComesAndGoesBelowTheFrame) {
    // At scale 1 a window pixel is a frame pixel, so the heights and coordinates below need no
    // scaling.
    const std::unique_ptr<Window> window = open(1);
    if (!window) {
        GTEST_SKIP() << "no dummy video driver";
    }
    auto frame = std::make_unique<Frame>();
    std::ranges::fill(frame->pixels(), 0x112233U);
    machine::Machine machine;
    InfoPanel panel(ProgramKind::tova, true);
    panel.update(machine, std::nullopt);

    window->present(*frame, &panel.image());
    ASSERT_EQ(surface()->h, Frame::kHeight + PanelImage::kHeight);
    for (int y = 0; y < PanelImage::kHeight; y += 3) {
        for (int x = 0; x < PanelImage::kWidth; x += 3) {
            ASSERT_EQ(surface_pixel(surface(), x, Frame::kHeight + y),
                      panel.image().pixels[static_cast<std::size_t>(y * PanelImage::kWidth + x)])
                << x << "," << y;
        }
    }
    EXPECT_EQ(surface_pixel(surface(), 5, 5), 0x112233U);

    // A changed line is drawn though the frame stayed the same.
    ASSERT_EQ(board_command(machine, "input 0=const:200"), "");
    // Read after the board command but before update, so the difference has to come from update
    // redrawing the panel.
    const std::uint64_t before = panel.image().version;
    panel.update(machine, RunOutcome{RunOutcome::Kind::run_limit, 0});
    ASSERT_NE(panel.image().version, before);
    window->present(*frame, &panel.image());
    for (int y = 0; y < PanelImage::kHeight; y += 2) {
        for (int x = 0; x < PanelImage::kWidth; x += 2) {
            ASSERT_EQ(surface_pixel(surface(), x, Frame::kHeight + y),
                      panel.image().pixels[static_cast<std::size_t>(y * PanelImage::kWidth + x)])
                << x << "," << y;
        }
    }

    window->present(*frame, nullptr);
    EXPECT_EQ(surface()->h, Frame::kHeight);
    // The frame's bottom right pixel, next to where the panel was, must still show the frame's
    // colour.
    EXPECT_EQ(surface_pixel(surface(), 639, 399), 0x112233U);
}

// The dummy display is 1024 wide and the frame 640, so even scale 2 would need 1280; a request for
// 9 therefore ends at 1.
TEST_F(WindowPanel, AScaleTooLargeForTheDisplayIsLoweredWithAWarning) {
    const std::unique_ptr<Window> window = open(9);
    if (!window) {
        GTEST_SKIP() << "no dummy video driver";
    }
    EXPECT_NE(window->warning().find("--scale 9 does not fit"), std::string::npos)
        << window->warning();
    EXPECT_NE(window->warning().find("at scale 1"), std::string::npos) << window->warning();
    auto frame = std::make_unique<Frame>();
    window->present(*frame);
    // The surface must agree with the warning: one window pixel for each frame pixel across.
    EXPECT_EQ(surface()->w, Frame::kWidth);
}

}  // namespace
}  // namespace host
