// What the window holds of SDL and the X server, shared by its opening, drawing and event parts.
#pragma once

#include <SDL.h>

#include <memory>
#include <optional>
#include <vector>

#include "host/window/frame_blit.h"
#include "host/window/scroll_match.h"
#include "host/window/server_scroll.h"
#include "host/window/shared_image.h"
#include "host/window/window.h"

namespace host {

inline int content_height(bool panel_shown) {
    return machine::Frame::kHeight + (panel_shown ? PanelImage::kHeight : 0);
}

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

}  // namespace host
