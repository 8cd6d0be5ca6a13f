// With no display, the window is refused instead of running on one of SDL's invisible drivers.
#include <SDL.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>
#include <string>

#include "host/window/window.h"
#include "support/scoped_env.h"

namespace host {
namespace {

TEST(WindowNoDisplay, IsRefusedWithAHintAtHeadless) {
    const test_support::ScopedEnv display("DISPLAY", nullptr);
    const test_support::ScopedEnv wayland("WAYLAND_DISPLAY", nullptr);
    const test_support::ScopedEnv driver("SDL_VIDEODRIVER", nullptr);
    std::string error;
    const std::unique_ptr<Window> window =
        Window::open(WindowRequest{"test", 1, false, false}, &error);
    if (window) {
        // A machine with a console of its own (KMSDRM) shows the window for real.
        const char* current = SDL_GetCurrentVideoDriver();
        ASSERT_NE(current, nullptr);
        EXPECT_STRNE(current, "offscreen");
        EXPECT_STRNE(current, "dummy");
        return;
    }
    EXPECT_NE(error.find("--headless"), std::string::npos) << error;
    EXPECT_EQ(error.find('\n'), std::string::npos) << error;
}

}  // namespace
}  // namespace host
