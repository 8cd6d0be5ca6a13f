// With no display, the window is refused instead of running on one of SDL's invisible drivers.
#include <SDL.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>
#include <string>

#include "host/window.h"

namespace host {
namespace {

// Unsets a variable for the test's lifetime and puts its old value back.
class UnsetEnv {
  public:
    explicit UnsetEnv(const char* name) : name_(name) {
        if (const char* value = std::getenv(name)) {
            saved_ = value;
        }
        unsetenv(name);
    }
    ~UnsetEnv() {
        if (saved_) {
            setenv(name_, saved_->c_str(), 1);
        }
    }
    UnsetEnv(const UnsetEnv&) = delete;
    UnsetEnv& operator=(const UnsetEnv&) = delete;

  private:
    const char* name_;
    std::optional<std::string> saved_;
};

TEST(WindowNoDisplay, IsRefusedWithAHintAtHeadless) {
    const UnsetEnv display("DISPLAY");
    const UnsetEnv wayland("WAYLAND_DISPLAY");
    const UnsetEnv driver("SDL_VIDEODRIVER");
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
