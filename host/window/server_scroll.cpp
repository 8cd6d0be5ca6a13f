/*
 * Scrolls part of an X11 window by having the server copy its own pixels. open borrows SDL's
 * display and window, looks up the Xlib calls and creates the graphics context that move_up copies
 * with. A copy can meet pixels the server does not have, so the window system's events have to be
 * passed to copy_met_covered, which open makes possible by enabling them in SDL.
 */
#include "host/window/server_scroll.h"

#include <SDL.h>
#include <SDL_syswm.h>
#include <dlfcn.h>

#include "host/window/x11_symbols.h"

namespace host {

// The few libX11 calls, taken from the copy SDL loaded (so that a run without a window on X11
// loads no X library for them).
struct ServerScroll::Calls {
    using CopyArea = int (*)(Display*, Drawable, Drawable, GC, int, int, unsigned, unsigned, int,
                             int);

    void* library = nullptr;
    XCreateGcCall create_gc = nullptr;
    XFreeGcCall free_gc = nullptr;
    CopyArea copy_area = nullptr;
    Display* display = nullptr;
    ::Window window = 0;
    GC gc = nullptr;
};

std::unique_ptr<ServerScroll> ServerScroll::open(SDL_Window* window) {
    SDL_SysWMinfo info;
    // SDL reads the version to know the layout of the structure, so it must be set before the
    // query.
    SDL_VERSION(&info.version);
    if (SDL_GetWindowWMInfo(window, &info) != SDL_TRUE || info.subsystem != SDL_SYSWM_X11) {
        return nullptr;
    }
    auto calls = std::make_unique<Calls>();
    // RTLD_NOLOAD gives a handle only if the library is already loaded; that handle still counts
    // as a reference and needs its own dlclose.
    calls->library = dlopen("libX11.so.6", RTLD_NOW | RTLD_NOLOAD);
    if (calls->library == nullptr) {
        return nullptr;
    }
    if (!take_symbol(calls->library, "XCreateGC", &calls->create_gc) ||
        !take_symbol(calls->library, "XFreeGC", &calls->free_gc) ||
        !take_symbol(calls->library, "XCopyArea", &calls->copy_area)) {
        dlclose(calls->library);
        return nullptr;
    }
    calls->display = info.info.x11.display;
    calls->window = info.info.x11.window;
    // Graphics exposures on (the default): a copy from a covered part is reported.
    calls->gc = calls->create_gc(calls->display, calls->window, 0, nullptr);
    if (calls->gc == nullptr) {
        dlclose(calls->library);
        return nullptr;
    }
    SDL_EventState(SDL_SYSWMEVENT, SDL_ENABLE);
    return std::unique_ptr<ServerScroll>(new ServerScroll(std::move(calls)));
}

ServerScroll::ServerScroll(std::unique_ptr<Calls> calls) : calls_(std::move(calls)) {}

// The context goes before the library, as free_gc points into it. The display is SDL's and must
// still be open here.
ServerScroll::~ServerScroll() {
    calls_->free_gc(calls_->display, calls_->gc);
    dlclose(calls_->library);
}

void ServerScroll::move_up(int x, int y, int width, int height, int distance) {
    if (width <= 0 || height <= 0) {
        return;
    }
    // Source and target may overlap. With y 0, height 384 and distance 16, rows 16 to 399 land on
    // rows 0 to 383.
    calls_->copy_area(calls_->display, calls_->window, calls_->window, calls_->gc, x, y + distance,
                      static_cast<unsigned>(width), static_cast<unsigned>(height), x, y);
}

bool ServerScroll::copy_met_covered(const SDL_Event& event) const {
    const XEvent* x_event = x11_event_of(event);
    return x_event != nullptr && x_event->type == GraphicsExpose &&
           x_event->xgraphicsexpose.drawable == calls_->window;
}

}  // namespace host
