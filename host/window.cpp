#include "host/window.h"

#include <SDL.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <vector>

#include "host/cp932.h"
#include "host/frame_blit.h"
#include "host/key_map.h"
#include "host/machine_adapter.h"

namespace host {

struct Window::Sdl {
    SDL_Window* window = nullptr;
    // Only with --smooth (filtered scaling), or where the window has no surface of its own.
    SDL_Renderer* renderer = nullptr;
    SDL_Texture* texture = nullptr;
    // The window surface's pixels when they are not 0x00RRGGBB: drawn here, then converted.
    SDL_Surface* canvas = nullptr;
    // The picture last shown: an unchanged frame is not drawn again unless the window needs it,
    // and a changed one only where it changed.
    std::unique_ptr<machine::Frame> shown = std::make_unique<machine::Frame>();
    bool redraw = true;
    // The window surface drawn last: a new one (after a resize) is drawn whole.
    SDL_Surface* drawn_surface = nullptr;
    SDL_Point drawn_size{0, 0};
    ~Sdl() {
        if (canvas != nullptr) {
            SDL_FreeSurface(canvas);
        }
        if (texture != nullptr) {
            SDL_DestroyTexture(texture);
        }
        if (renderer != nullptr) {
            SDL_DestroyRenderer(renderer);
        }
        if (window != nullptr) {
            SDL_DestroyWindow(window);
        }
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
    }

    bool open_renderer(bool smooth, std::string* error);
    void present_by_renderer(const machine::Frame& frame);
    bool present_on_surface(const machine::Frame& frame);
};

namespace {

// The window's size: `scale` times 640 x 400, or with scale 0 the largest size that fits the
// display's usable area (leaving room for the window's frame) at a whole scale, or at any scale
// when `smooth`.
SDL_Point window_size(int scale, bool smooth) {
    if (scale > 0) {
        return {machine::Frame::kWidth * scale, machine::Frame::kHeight * scale};
    }
    SDL_Rect usable{};
    if (SDL_GetDisplayUsableBounds(0, &usable) != 0) {
        return {machine::Frame::kWidth, machine::Frame::kHeight};
    }
    constexpr int kFrameAllowance = 64;
    const double by_width =
        static_cast<double>(usable.w - kFrameAllowance / 2) / machine::Frame::kWidth;
    const double by_height =
        static_cast<double>(usable.h - kFrameAllowance) / machine::Frame::kHeight;
    double fit = std::min(by_width, by_height);
    fit = smooth ? std::max(fit, 1.0) : std::max(std::floor(fit), 1.0);
    return {static_cast<int>(machine::Frame::kWidth * fit),
            static_cast<int>(machine::Frame::kHeight * fit)};
}

}  // namespace

std::unique_ptr<Window> Window::open(const std::string& title, int scale, bool smooth,
                                     std::string* error) {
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
    if (!smooth) {
        // The window surface as a plain X11 image, not a texture of a GL renderer.
        SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
    }
    const SDL_Point size = window_size(scale, smooth);
    sdl.window = SDL_CreateWindow(title.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                                  size.x, size.y, SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI);
    if (sdl.window == nullptr) {
        *error = std::string("cannot open a window: ") + SDL_GetError();
        return nullptr;
    }
    // Whole-pixel scaling is done here, into the window's own surface, which on X11 is a shared
    // memory image: no GL context, and only the changed part of a frame is copied. Filtered
    // scaling needs a renderer.
    if (smooth || SDL_GetWindowSurface(sdl.window) == nullptr) {
        if (!sdl.open_renderer(smooth, error)) {
            return nullptr;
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
    SDL_RenderSetLogicalSize(renderer, machine::Frame::kWidth, machine::Frame::kHeight);
    SDL_RenderSetIntegerScale(renderer, smooth ? SDL_FALSE : SDL_TRUE);
    texture = SDL_CreateTexture(renderer, SDL_PIXELFORMAT_RGB888, SDL_TEXTUREACCESS_STREAMING,
                                machine::Frame::kWidth, machine::Frame::kHeight);
    if (texture == nullptr) {
        *error = std::string("cannot draw in the window: ") + SDL_GetError();
        return false;
    }
    return true;
}

void Window::Sdl::present_by_renderer(const machine::Frame& frame) {
    // 0xRRGGBB in a 32-bit word is SDL's RGB888.
    SDL_UpdateTexture(texture, nullptr, frame.pixels.data(),
                      machine::Frame::kWidth * static_cast<int>(sizeof(std::uint32_t)));
    SDL_SetRenderDrawColor(renderer, 0, 0, 0, 255);
    SDL_RenderClear(renderer);
    SDL_RenderCopy(renderer, texture, nullptr, nullptr);
    SDL_RenderPresent(renderer);
}

bool Window::Sdl::present_on_surface(const machine::Frame& frame) {
    SDL_Surface* surface = SDL_GetWindowSurface(window);
    if (surface == nullptr) {
        return false;
    }
    if (surface != drawn_surface || surface->w != drawn_size.x || surface->h != drawn_size.y) {
        redraw = true;
        drawn_surface = surface;
        drawn_size = {surface->w, surface->h};
    }
    FrameRect rect = kWholeFrame;
    if (!redraw) {
        const std::optional<FrameRect> changed = changed_rect(*shown, frame);
        if (!changed.has_value()) {
            return true;
        }
        rect = *changed;
    }
    const bool direct = surface->format->format == SDL_PIXELFORMAT_RGB888;
    if (!direct && (canvas == nullptr || canvas->w != surface->w || canvas->h != surface->h)) {
        if (canvas != nullptr) {
            SDL_FreeSurface(canvas);
        }
        canvas =
            SDL_CreateRGBSurfaceWithFormat(0, surface->w, surface->h, 32, SDL_PIXELFORMAT_RGB888);
        if (canvas == nullptr) {
            return false;
        }
        redraw = true;
        rect = kWholeFrame;
    }
    SDL_Surface* target = direct ? surface : canvas;
    if (redraw) {
        SDL_FillRect(target, nullptr, 0);
    }
    const Placement placement = place_frame(target->w, target->h);
    if (SDL_MUSTLOCK(target) && SDL_LockSurface(target) != 0) {
        return false;
    }
    blit_scaled(frame, rect, placement,
                PixelTarget{static_cast<std::uint32_t*>(target->pixels), target->w, target->h,
                            target->pitch});
    if (SDL_MUSTLOCK(target)) {
        SDL_UnlockSurface(target);
    }
    SDL_Rect area{placement.left + rect.x * placement.scale,
                  placement.top + rect.y * placement.scale, rect.width * placement.scale,
                  rect.height * placement.scale};
    if (redraw) {
        area = SDL_Rect{0, 0, surface->w, surface->h};
    }
    if (!direct) {
        SDL_Rect copy = area;
        SDL_BlitSurface(canvas, &copy, surface, &copy);
    }
    SDL_UpdateWindowSurfaceRects(window, &area, 1);
    return true;
}

void Window::present(const machine::Frame& frame) {
    Sdl& sdl = *sdl_;
    if (sdl.renderer != nullptr) {
        if (!sdl.redraw && sdl.shown->pixels == frame.pixels) {
            return;
        }
        sdl.present_by_renderer(frame);
    } else if (!sdl.present_on_surface(frame)) {
        sdl.redraw = true;  // the surface went away (a resize); draw it all next time
        return;
    }
    sdl.redraw = false;
    sdl.shown->pixels = frame.pixels;
}

void Window::pump_events(machine::Machine& machine) {
    SDL_Event event;
    while (SDL_PollEvent(&event) != 0) {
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
                if (const std::optional<machine::text::KeyPress> key =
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
