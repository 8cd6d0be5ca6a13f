// Drawing the window: the frame and the panel scaled by whole pixels into the shared image or
// the window surface (only what changed, a scrolled picture moved where the server keeps it), or
// handed to a renderer for filtered scaling.
#include <optional>
#include <vector>

#include "host/window/window.h"
#include "host/window/window_sdl.h"

namespace host {

namespace {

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

}  // namespace host
