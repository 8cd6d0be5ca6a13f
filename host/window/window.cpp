#include "host/window/window.h"

#include <SDL.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <optional>

#include "host/common/cp932.h"
#include "host/common/machine_adapter.h"
#include "host/window/key_map.h"
#include "host/window/window_sdl.h"

namespace host {

namespace {

// The window's size for a picture of 640 x `height`: `scale` times the picture, or with scale 0
// the largest size that fits the display's usable area (leaving room for the window's frame) at a
// whole scale, or at any scale when `smooth`. A scale too large for the display is lowered to the
// largest whole scale that fits.
struct WindowFit {
    SDL_Point size{0, 0};
    int scale = 1;
    bool lowered = false;
    SDL_Rect usable{0, 0, 0, 0};
};

WindowFit fit_window(int height, int scale, bool smooth) {
    WindowFit fit;
    constexpr int kWidth = machine::Frame::kWidth;
    if (SDL_GetDisplayUsableBounds(0, &fit.usable) != 0) {
        fit.scale = std::max(scale, 1);
        fit.size = {kWidth * fit.scale, height * fit.scale};
        return fit;
    }
    constexpr int kFrameAllowance = 64;
    const double by_width = static_cast<double>(fit.usable.w - kFrameAllowance / 2) / kWidth;
    const double by_height = static_cast<double>(fit.usable.h - kFrameAllowance) / height;
    const double most = std::min(by_width, by_height);
    const int largest_whole = std::max(static_cast<int>(std::floor(most)), 1);
    if (scale == 0 && smooth) {
        const double any = std::max(most, 1.0);
        fit.size = {static_cast<int>(kWidth * any), static_cast<int>(height * any)};
        return fit;
    }
    fit.scale = scale == 0 ? largest_whole : std::min(scale, largest_whole);
    fit.lowered = scale > largest_whole;
    fit.size = {kWidth * fit.scale, height * fit.scale};
    return fit;
}

}  // namespace

std::unique_ptr<Window> Window::open(const WindowRequest& request, std::string* error) {
    const char* wanted = std::getenv("SDL_VIDEODRIVER");
    const bool driver_named = wanted != nullptr && *wanted != '\0';
    const char* wayland = std::getenv("WAYLAND_DISPLAY");
    const bool chosen_here = !driver_named && (wayland == nullptr || *wayland == '\0');
    if (chosen_here) {
        // No Wayland session: trying Wayland only prints libwayland's complaint about
        // XDG_RUNTIME_DIR, so the drivers that can show a window are named here.
        SDL_SetHint(SDL_HINT_VIDEODRIVER, "x11,kmsdrm");
    }
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
        *error = chosen_here ? std::string("cannot open a window (no display found)")
                             : std::string("cannot open a window (") + SDL_GetError() + ")";
        *error += "; run with --headless where there is no display";
        return nullptr;
    }
    // Without a display SDL falls back on its invisible drivers: a run nobody can see or stop
    // from the keyboard. Only a driver asked for by name (SDL_VIDEODRIVER) is taken as meant.
    const char* driver = SDL_GetCurrentVideoDriver();
    if (driver != nullptr && !driver_named &&
        (std::strcmp(driver, "offscreen") == 0 || std::strcmp(driver, "dummy") == 0)) {
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
        *error =
            "cannot open a window (no display found); run with --headless where there is "
            "no display";
        return nullptr;
    }
    std::unique_ptr<Window> self(new Window());
    self->sdl_ = std::make_unique<Sdl>();
    Sdl& sdl = *self->sdl_;
    const bool smooth = request.smooth;
    if (!smooth) {
        // The window surface as a plain X11 image, not a texture of a GL renderer.
        SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
    }
    sdl.asked_scale = request.scale;
    sdl.smooth_scaling = smooth;
    sdl.panel_drawn = request.panel_shown;
    const WindowFit fit = fit_window(content_height(request.panel_shown), request.scale, smooth);
    if (fit.lowered) {
        self->warning_ = "--scale " + std::to_string(request.scale) +
                         " does not fit the display (" + std::to_string(fit.usable.w) + " x " +
                         std::to_string(fit.usable.h) + " usable); the window opens at scale " +
                         std::to_string(fit.scale);
    }
    sdl.window =
        SDL_CreateWindow(request.title.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                         fit.size.x, fit.size.y, SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI);
    if (sdl.window == nullptr) {
        *error = std::string("cannot open a window: ") + SDL_GetError();
        return nullptr;
    }
    // Whole-pixel scaling is done here, into an image the X server reads from shared memory or
    // else into the window's own surface: no GL context, and only the changed part of a frame is
    // copied. Filtered scaling needs a renderer.
    if (!smooth) {
        SDL_Point size{0, 0};
        SDL_GetWindowSizeInPixels(sdl.window, &size.x, &size.y);
        sdl.shared_image = SharedImage::open(sdl.window, size.x, size.y);
    }
    if (smooth || (sdl.shared_image == nullptr && SDL_GetWindowSurface(sdl.window) == nullptr)) {
        if (!sdl.open_renderer(smooth, error)) {
            return nullptr;
        }
    } else {
        sdl.server_scroll = ServerScroll::open(sdl.window);
        if (sdl.server_scroll != nullptr) {
            sdl.shown_rows = std::make_unique<ShownRows>();
        }
    }
    SDL_StartTextInput();
    return self;
}

Window::~Window() = default;

bool Window::Sdl::open_renderer(bool smooth, std::string* error) {
    SDL_SetHint(SDL_HINT_RENDER_SCALE_QUALITY, smooth ? "linear" : "nearest");
    renderer = SDL_CreateRenderer(window, -1, 0);
    if (renderer == nullptr) {
        *error = std::string("cannot draw in the window: ") + SDL_GetError();
        return false;
    }
    SDL_RenderSetIntegerScale(renderer, smooth ? SDL_FALSE : SDL_TRUE);
    // Room for the frame and the panel below it.
    texture = SDL_CreateTexture(renderer, SDL_PIXELFORMAT_RGB888, SDL_TEXTUREACCESS_STREAMING,
                                machine::Frame::kWidth, content_height(true));
    if (texture == nullptr) {
        *error = std::string("cannot draw in the window: ") + SDL_GetError();
        return false;
    }
    return true;
}

void Window::fit_to_content(bool panel_shown) {
    const WindowFit fit =
        fit_window(content_height(panel_shown), sdl_->asked_scale, sdl_->smooth_scaling);
    SDL_SetWindowSize(sdl_->window, fit.size.x, fit.size.y);
}

void Window::set_title(const std::string& title) {
    SDL_SetWindowTitle(sdl_->window, title.c_str());
}

void Window::pump_events(machine::Machine& machine) {
    SDL_Event event;
    while (SDL_PollEvent(&event) != 0) {
        if (to_prompt(event)) {
            continue;
        }
        switch (event.type) {
            case SDL_QUIT:
                machine.request_stop();
                break;
            case SDL_WINDOWEVENT:
                if (event.window.event == SDL_WINDOWEVENT_CLOSE) {
                    machine.request_stop();
                } else {
                    sdl_->redraw = true;  // exposed, resized, restored: draw it again
                }
                break;
            case SDL_RENDER_TARGETS_RESET:
            case SDL_RENDER_DEVICE_RESET:
                sdl_->redraw = true;
                break;
            case SDL_SYSWMEVENT:
                if (sdl_->shared_image != nullptr && sdl_->shared_image->note_event(event)) {
                    break;
                }
                // A move met a covered part of the window: all of it is drawn again.
                if (sdl_->server_scroll != nullptr &&
                    sdl_->server_scroll->copy_met_covered(event)) {
                    sdl_->redraw = true;
                }
                break;
            case SDL_TEXTINPUT: {
                // Printable characters as the keyboard types them, in code page 932.
                const std::optional<std::string> bytes = utf8_to_cp932(event.text.text);
                if (bytes.has_value()) {
                    for (const char c : *bytes) {
                        press_byte(machine, static_cast<std::uint8_t>(c));
                    }
                }
                break;
            }
            case SDL_KEYDOWN: {
                if (const std::optional<HostKey> host_key =
                        map_host_only_key(event.key.keysym.sym, event.key.keysym.mod)) {
                    if (on_host_key_) {
                        on_host_key_(*host_key);
                    }
                } else if (const std::optional<machine::text::KeyPress> key =
                               map_host_key(event.key.keysym.sym, event.key.keysym.mod)) {
                    press(machine, *key);
                }
                break;
            }
            default:
                break;
        }
    }
}

}  // namespace host
