// The window drawn through SDL's dummy video driver, whose window surface can be read back.
#include <SDL.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "host/window/window.h"

namespace host {
namespace {

using machine::Frame;

// The window surface's pixel under frame pixel (x, y) at whole scale `scale` from the top left.
std::uint32_t shown_at(SDL_Surface* surface, int scale, int x, int y, int left = 0, int top = 0) {
    const auto* row = static_cast<const std::uint8_t*>(surface->pixels) +
                      static_cast<std::ptrdiff_t>(top + y * scale) * surface->pitch;
    std::uint32_t pixel = 0;
    std::memcpy(&pixel, row + static_cast<std::ptrdiff_t>(left + x * scale) * 4, sizeof pixel);
    Uint8 r = 0, g = 0, b = 0;
    SDL_GetRGB(pixel, surface->format, &r, &g, &b);
    return (std::uint32_t{r} << 16) | (std::uint32_t{g} << 8) | b;
}

// The SDL window behind the only open Window.
SDL_Window* only_sdl_window() {
    SDL_Window* sdl_window = nullptr;
    for (Uint32 id = 1; sdl_window == nullptr && id < 16; ++id) {
        sdl_window = SDL_GetWindowFromID(id);
    }
    return sdl_window;
}

TEST(WindowSurface, EveryFrameShowsInFullAfterPartialUpdates) {
    setenv("SDL_VIDEODRIVER", "dummy", 1);
    std::string error;
    const std::unique_ptr<Window> window =
        Window::open(WindowRequest{"test", 1, false, false}, &error);
    if (!window) {
        GTEST_SKIP() << "no dummy video driver: " << error;
    }
    SDL_Window* sdl_window = only_sdl_window();
    ASSERT_NE(sdl_window, nullptr);
    // The dummy display (1024 x 768) has no room for scale 2: made that large by hand.
    SDL_SetWindowSize(sdl_window, 2 * Frame::kWidth, 2 * Frame::kHeight);

    auto frame = std::make_unique<Frame>();
    const auto check = [&](const char* step) {
        SDL_Surface* surface = SDL_GetWindowSurface(sdl_window);
        ASSERT_NE(surface, nullptr);
        ASSERT_EQ(surface->w, 2 * Frame::kWidth);
        for (int y = 0; y < Frame::kHeight; y += 3) {
            for (int x = 0; x < Frame::kWidth; x += 3) {
                ASSERT_EQ(shown_at(surface, 2, x, y), frame->at(x, y))
                    << step << " at " << x << "," << y;
            }
        }
    };
    // A sweep: a column and a cursor move on; one frame changes nothing.
    for (int y = 0; y < Frame::kHeight; ++y) {
        for (int x = 0; x < Frame::kWidth; ++x) {
            frame->at(x, y) = static_cast<std::uint32_t>(((x * 7) ^ (y * 13)) & 0xFFFFFF);
        }
    }
    window->present(*frame);
    check("first frame");
    for (int column = 0; column < 40; column += 3) {
        for (int y = 0; y < 369; ++y) {
            frame->at(column, y) = 0x00FFFF;
            frame->at(column + 1, y) = 0xFFFFFF;
        }
        window->present(*frame);
        window->present(*frame);
        check("after a column");
    }
    frame->at(639, 399) = 0x123456;
    frame->at(0, 0) = 0x654321;
    window->present(*frame);
    check("corners");

    // Made smaller by hand, with no event looked at yet: the new surface is drawn whole, centred
    // at scale 1, the border black.
    SDL_SetWindowSize(sdl_window, 700, 450);
    frame->at(320, 200) = 0x0000FF;
    window->present(*frame);
    SDL_Surface* surface = SDL_GetWindowSurface(sdl_window);
    ASSERT_NE(surface, nullptr);
    ASSERT_EQ(surface->w, 700);
    for (int y = 0; y < Frame::kHeight; y += 7) {
        for (int x = 0; x < Frame::kWidth; x += 7) {
            ASSERT_EQ(shown_at(surface, 1, x, y, 30, 25), frame->at(x, y)) << x << "," << y;
        }
    }
    EXPECT_EQ(shown_at(surface, 1, 0, 0), 0u);
    EXPECT_EQ(shown_at(surface, 1, 699, 449), 0u);
}

}  // namespace
}  // namespace host
