#include "host/window/window.h"

#include <SDL.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <vector>

#include "host/common/cp932.h"
#include "host/common/machine_adapter.h"
#include "host/window/frame_blit.h"
#include "host/window/key_map.h"
#include "host/window/scroll_match.h"
#include "host/window/server_scroll.h"
#include "host/window/shared_image.h"

namespace host {

struct Window::Sdl {
    SDL_Window* window = nullptr;
    // Only with --smooth (filtered scaling), or where the window has no surface of its own.
    SDL_Renderer* renderer = nullptr;
    SDL_Texture* texture = nullptr;
    // The window surface's pixels when they are not 0x00RRGGBB: drawn here, then converted.
    SDL_Surface* canvas = nullptr;
    // The picture last given to `present`, which finds what changed by comparing with it (the
    // caller of `present_changed` knows); made on its first call.
    std::unique_ptr<machine::Frame> shown;
    // Where the server keeps what the window shows (on X11): the picture it shows, for finding
    // a move by comparing and the rows a move need not touch.
    std::unique_ptr<ShownRows> shown_rows;
    machine::FrameMove found_move;
    bool redraw = true;
    // The window surface drawn last: a new one (after a resize) is drawn whole.
    SDL_Surface* drawn_surface = nullptr;
    SDL_Point drawn_size{0, 0};
    // The panel below the frame: whether it is in the picture, and the version last drawn.
    bool panel_drawn = false;
    std::uint64_t panel_version = 0;
    // As asked, for fitting the window again when the panel comes or goes.
    int asked_scale = 0;
    bool smooth_scaling = false;
    // On X11: a scrolled picture is moved where the server keeps it; the move `present` found
    // last, tried first next time.
    std::unique_ptr<ServerScroll> server_scroll;
    int last_scroll = 0;
    // On X11: the picture drawn into an image the server reads from shared memory, sent without
    // waiting for the server (SDL's window surface waits for it after every frame).
    std::unique_ptr<SharedImage> shared_image;
    ~Sdl() {
        shared_image.reset();
        server_scroll.reset();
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
    void present_by_renderer(const machine::Frame& frame, const PanelImage* panel);
    bool present_on_surface(const machine::Frame& frame, std::optional<FrameRect> frame_rect,
                            const machine::FrameMove* move, const PanelImage* panel,
                            bool panel_changed);
    SDL_Surface* drawing_target(SDL_Surface* surface);
    std::optional<PixelTarget> shared_pixels();
    std::optional<PixelTarget> surface_pixels();
    void show_areas(std::vector<SDL_Rect>& areas);
    SDL_Surface* release_surface();
    bool draw_moved(const machine::Frame& frame, const machine::FrameMove& move,
                    const Placement& placement, const PixelTarget& pixels,
                    std::vector<SDL_Rect>& areas);
    const machine::FrameMove* find_move(const machine::Frame& frame,
                                        const std::optional<FrameRect>& changed);
};

namespace {

int content_height(bool panel_shown) {
    return machine::Frame::kHeight + (panel_shown ? PanelImage::kHeight : 0);
}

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

// The area of the window surface that a rectangle of content pixels covers, clipped to it.
SDL_Rect scaled_area(const Placement& placement, const FrameRect& rect, int width, int height) {
    const SDL_Rect area{placement.left + rect.x * placement.scale,
                        placement.top + rect.y * placement.scale, rect.width * placement.scale,
                        rect.height * placement.scale};
    const SDL_Rect whole{0, 0, width, height};
    SDL_Rect clipped{0, 0, 0, 0};
    SDL_IntersectRect(&area, &whole, &clipped);
    return clipped;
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

void Window::Sdl::present_by_renderer(const machine::Frame& frame, const PanelImage* panel) {
    constexpr int kPitch = machine::Frame::kWidth * static_cast<int>(sizeof(std::uint32_t));
    // 0xRRGGBB in a 32-bit word is SDL's RGB888.
    const SDL_Rect frame_area{0, 0, machine::Frame::kWidth, machine::Frame::kHeight};
    SDL_UpdateTexture(texture, &frame_area, frame.pixels().data(), kPitch);
    if (panel != nullptr) {
        const SDL_Rect panel_area{0, machine::Frame::kHeight, PanelImage::kWidth,
                                  PanelImage::kHeight};
        SDL_UpdateTexture(texture, &panel_area, panel->pixels.data(), kPitch);
    }
    const SDL_Rect content{0, 0, machine::Frame::kWidth, content_height(panel != nullptr)};
    SDL_RenderSetLogicalSize(renderer, content.w, content.h);
    SDL_SetRenderDrawColor(renderer, 0, 0, 0, 255);
    SDL_RenderClear(renderer);
    SDL_RenderCopy(renderer, texture, &content, nullptr);
    SDL_RenderPresent(renderer);
}

// Where to draw: the window surface itself when its pixels are 0x00RRGGBB, else a canvas of
// that layout (made anew, and the picture drawn whole, when the surface's size changed).
SDL_Surface* Window::Sdl::drawing_target(SDL_Surface* surface) {
    if (surface->format->format == SDL_PIXELFORMAT_RGB888) {
        return surface;
    }
    if (canvas == nullptr || canvas->w != surface->w || canvas->h != surface->h) {
        if (canvas != nullptr) {
            SDL_FreeSurface(canvas);
        }
        canvas =
            SDL_CreateRGBSurfaceWithFormat(0, surface->w, surface->h, 32, SDL_PIXELFORMAT_RGB888);
        redraw = true;
    }
    return canvas;
}

// The shared image's pixels, made anew at the window's size when that changed.
std::optional<PixelTarget> Window::Sdl::shared_pixels() {
    SDL_Point size{0, 0};
    SDL_GetWindowSizeInPixels(window, &size.x, &size.y);
    if (size.x != shared_image->width() || size.y != shared_image->height()) {
        shared_image.reset();
        shared_image = SharedImage::open(window, size.x, size.y);
        redraw = true;
        if (shared_image == nullptr) {
            return surface_pixels();
        }
    }
    return shared_image->pixels();
}

// The window surface's pixels, or those of the canvas standing in for it.
std::optional<PixelTarget> Window::Sdl::surface_pixels() {
    SDL_Surface* surface = SDL_GetWindowSurface(window);
    if (surface == nullptr) {
        return std::nullopt;
    }
    if (surface != drawn_surface || surface->w != drawn_size.x || surface->h != drawn_size.y) {
        redraw = true;
        drawn_surface = surface;
        drawn_size = {surface->w, surface->h};
    }
    SDL_Surface* target = drawing_target(surface);
    if (target == nullptr || (SDL_MUSTLOCK(target) && SDL_LockSurface(target) != 0)) {
        return std::nullopt;
    }
    return PixelTarget{static_cast<std::uint32_t*>(target->pixels), target->w, target->h,
                       target->pitch};
}

// Sends what was drawn to the window.
void Window::Sdl::show_areas(std::vector<SDL_Rect>& areas) {
    if (shared_image != nullptr) {
        shared_image->send(areas);
        return;
    }
    SDL_Surface* target = release_surface();
    for (std::size_t i = 0; i < areas.size() && target != drawn_surface; ++i) {
        SDL_Rect copy = areas[i];
        SDL_BlitSurface(canvas, &copy, drawn_surface, &copy);
    }
    SDL_UpdateWindowSurfaceRects(window, areas.data(), static_cast<int>(areas.size()));
}

// Done drawing into the window surface (or its canvas), which is returned; nullptr when drawing
// into the shared image.
SDL_Surface* Window::Sdl::release_surface() {
    if (shared_image != nullptr) {
        return nullptr;
    }
    SDL_Surface* target = canvas != nullptr ? canvas : drawn_surface;
    if (SDL_MUSTLOCK(target)) {
        SDL_UnlockSurface(target);
    }
    return target;
}

bool Window::Sdl::present_on_surface(const machine::Frame& frame,
                                     std::optional<FrameRect> frame_rect,
                                     const machine::FrameMove* move, const PanelImage* panel,
                                     bool panel_changed) {
    const std::optional<PixelTarget> target =
        shared_image != nullptr ? shared_pixels() : surface_pixels();
    if (!target.has_value()) {
        return false;
    }
    const PixelTarget& pixels = *target;
    if (redraw) {
        frame_rect = kWholeFrame;
        fill_black(pixels);
    } else if (!frame_rect.has_value() && !panel_changed) {
        release_surface();
        return true;
    }
    const Placement placement = place_content(pixels.width, pixels.height, machine::Frame::kWidth,
                                              content_height(panel != nullptr));
    const Placement below{placement.scale, placement.left,
                          placement.top + machine::Frame::kHeight * placement.scale};
    constexpr FrameRect kWholePanel{0, 0, PanelImage::kWidth, PanelImage::kHeight};
    std::vector<SDL_Rect> areas;
    const bool moved = !redraw && move != nullptr && move->lines > 0;
    if (frame_rect.has_value() && !(moved && draw_moved(frame, *move, placement, pixels, areas))) {
        blit_scaled(frame, *frame_rect, placement, pixels);
        areas.push_back(scaled_area(placement, *frame_rect, pixels.width, pixels.height));
        if (shown_rows != nullptr) {
            shown_rows->take_rows(frame, frame_rect->y, frame_rect->y + frame_rect->height,
                                  frame_rect->x, frame_rect->width);
        }
    }
    if (panel != nullptr && (redraw || panel_changed)) {
        blit_scaled(PixelSource{panel->pixels.data(), PanelImage::kWidth, PanelImage::kHeight},
                    kWholePanel, below, pixels);
        areas.push_back(scaled_area(below, kWholePanel, pixels.width, pixels.height));
    }
    if (redraw) {
        areas.assign(1, SDL_Rect{0, 0, pixels.width, pixels.height});
    }
    show_areas(areas);
    return true;
}

// A picture that moved up by whole lines (the display start's step): what the window shows is
// moved where the server keeps it, and only the parts the move does not account for are drawn
// (the new lines, and the text, which does not move, unless it stands over a plain picture). Only
// what is drawn is sent, so the surface's own pixels elsewhere need not follow. False where this
// does not apply.
bool Window::Sdl::draw_moved(const machine::Frame& frame, const machine::FrameMove& move,
                             const Placement& placement, const PixelTarget& pixels,
                             std::vector<SDL_Rect>& areas) {
    const int scale = placement.scale;
    const bool fits = placement.left + machine::Frame::kWidth * scale <= pixels.width &&
                      placement.top + machine::Frame::kHeight * scale <= pixels.height;
    if (server_scroll == nullptr || !fits || move.lines >= machine::Frame::kHeight) {
        return false;
    }
    const MovePlan plan = plan_move(*shown_rows, frame, move);
    for (const RowSpan& rows : plan.moved) {
        server_scroll->move_up(placement.left, placement.top + rows.first * scale,
                               machine::Frame::kWidth * scale, (rows.end - rows.first) * scale,
                               move.lines * scale);
    }
    for (const FrameRect& part : plan.drawn) {
        blit_scaled(frame, part, placement, pixels);
        areas.push_back(scaled_area(placement, part, pixels.width, pixels.height));
    }
    follow_move(*shown_rows, frame, move);
    return true;
}

// For `present`: the move up by whole lines since the frame it gave last, found by comparing
// the rows, when the window could use it.
const machine::FrameMove* Window::Sdl::find_move(const machine::Frame& frame,
                                                 const std::optional<FrameRect>& changed) {
    if (server_scroll == nullptr || !changed.has_value() ||
        changed->height < machine::Frame::kHeight / 2) {
        return nullptr;
    }
    const std::optional<ScrollMatch> match = match_scroll(*shown_rows, frame, last_scroll);
    if (!match.has_value()) {
        return nullptr;
    }
    last_scroll = match->lines;
    found_move.lines = match->lines;
    found_move.composed.clear();
    for (const RowSpan& rows : match->rows_to_draw) {
        found_move.composed.push_back(
            FrameRect{0, rows.first, machine::Frame::kWidth, rows.end - rows.first});
    }
    return &found_move;
}

void Window::fit_to_content(bool panel_shown) {
    const WindowFit fit =
        fit_window(content_height(panel_shown), sdl_->asked_scale, sdl_->smooth_scaling);
    SDL_SetWindowSize(sdl_->window, fit.size.x, fit.size.y);
}

void Window::present(const machine::Frame& frame, const PanelImage* panel) {
    Sdl& sdl = *sdl_;
    if (sdl.shown == nullptr) {
        sdl.shown = std::make_unique<machine::Frame>();
    }
    const std::optional<FrameRect> changed = changed_rect(*sdl.shown, frame);
    const machine::FrameMove* move = sdl.find_move(frame, changed);
    *sdl.shown = frame;
    present_changed(frame, changed, panel, move);
}

void Window::present_changed(const machine::Frame& frame, std::optional<FrameRect> changed,
                             const PanelImage* panel, const machine::FrameMove* move) {
    Sdl& sdl = *sdl_;
    const bool panel_shown = panel != nullptr;
    if (panel_shown != sdl.panel_drawn) {
        fit_to_content(panel_shown);
        sdl.panel_drawn = panel_shown;
        sdl.redraw = true;
    }
    const bool panel_changed = panel_shown && panel->version != sdl.panel_version;
    if (sdl.renderer != nullptr) {
        if (!sdl.redraw && !panel_changed && !changed.has_value()) {
            return;
        }
        sdl.present_by_renderer(frame, panel);
    } else if (!sdl.present_on_surface(frame, changed, move, panel, panel_changed)) {
        sdl.redraw = true;  // the surface went away (a resize); draw it all next time
        return;
    }
    sdl.redraw = false;
    if (panel_shown) {
        sdl.panel_version = panel->version;
    }
}

void Window::wait_until_shown() {
    if (sdl_->shared_image != nullptr) {
        sdl_->shared_image->wait_until_shown();
    }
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
