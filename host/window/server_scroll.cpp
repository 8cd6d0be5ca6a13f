#include "host/window/server_scroll.h"

#include <SDL.h>
#include <SDL_syswm.h>
#include <dlfcn.h>

#include <bit>

namespace host {

// The few libX11 calls, taken from the copy SDL loaded (so that a run without a window on X11
// loads no X library for them).
struct ServerScroll::Calls {
    using CreateGc = GC (*)(Display*, Drawable, unsigned long, XGCValues*);
    using FreeGc = int (*)(Display*, GC);
    using CopyArea = int (*)(Display*, Drawable, Drawable, GC, int, int, unsigned, unsigned, int,
                             int);
    using GetWindowAttributes = Status (*)(Display*, ::Window, XWindowAttributes*);
    using CreateImage = XImage* (*)(Display*, Visual*, unsigned, int, int, char*, unsigned,
                                    unsigned, int, int);
    using PutImage = int (*)(Display*, Drawable, GC, XImage*, int, int, int, int, unsigned,
                             unsigned);
    using Flush = int (*)(Display*);
    using Sync = int (*)(Display*, Bool);

    void* library = nullptr;
    CreateGc create_gc = nullptr;
    FreeGc free_gc = nullptr;
    CopyArea copy_area = nullptr;
    CreateImage create_image = nullptr;
    PutImage put_image = nullptr;
    Flush flush = nullptr;
    Sync sync = nullptr;
    Display* display = nullptr;
    // The window's visual when its pixels are 0x00RRGGBB words; nullptr otherwise.
    Visual* rgb_visual = nullptr;
    int depth = 0;
    ::Window window = 0;
    GC gc = nullptr;
};

namespace {

template <typename Function>
bool take(void* library, const char* name, Function* out) {
    *out = reinterpret_cast<Function>(dlsym(library, name));
    return *out != nullptr;
}

}  // namespace

std::unique_ptr<ServerScroll> ServerScroll::open(SDL_Window* window) {
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (SDL_GetWindowWMInfo(window, &info) != SDL_TRUE || info.subsystem != SDL_SYSWM_X11) {
        return nullptr;
    }
    auto calls = std::make_unique<Calls>();
    Calls::GetWindowAttributes get_attributes = nullptr;
    calls->library = dlopen("libX11.so.6", RTLD_NOW | RTLD_NOLOAD);
    if (calls->library == nullptr) {
        return nullptr;
    }
    if (!take(calls->library, "XCreateGC", &calls->create_gc) ||
        !take(calls->library, "XFreeGC", &calls->free_gc) ||
        !take(calls->library, "XCopyArea", &calls->copy_area) ||
        !take(calls->library, "XCreateImage", &calls->create_image) ||
        !take(calls->library, "XPutImage", &calls->put_image) ||
        !take(calls->library, "XFlush", &calls->flush) ||
        !take(calls->library, "XSync", &calls->sync) ||
        !take(calls->library, "XGetWindowAttributes", &get_attributes)) {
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
    XWindowAttributes attributes{};
    if (get_attributes(calls->display, calls->window, &attributes) != 0 &&
        attributes.visual != nullptr && attributes.depth == 24 &&
        attributes.visual->red_mask == 0xFF0000 && attributes.visual->green_mask == 0xFF00 &&
        attributes.visual->blue_mask == 0xFF) {
        calls->rgb_visual = attributes.visual;
        calls->depth = attributes.depth;
    }
    SDL_EventState(SDL_SYSWMEVENT, SDL_ENABLE);
    return std::unique_ptr<ServerScroll>(new ServerScroll(std::move(calls)));
}

ServerScroll::ServerScroll(std::unique_ptr<Calls> calls) : calls_(std::move(calls)) {}

ServerScroll::~ServerScroll() {
    calls_->free_gc(calls_->display, calls_->gc);
    dlclose(calls_->library);
}

void ServerScroll::move_up(int x, int y, int width, int height, int distance) {
    if (width <= 0 || height <= 0) {
        return;
    }
    calls_->copy_area(calls_->display, calls_->window, calls_->window, calls_->gc, x, y + distance,
                      static_cast<unsigned>(width), static_cast<unsigned>(height), x, y);
}

bool ServerScroll::send(const void* pixels, int width, int height, int pitch, const SDL_Rect* areas,
                        int count) {
    if (calls_->rgb_visual == nullptr) {
        return false;
    }
    // Xlib copies the pixels into its requests: the surface may change as soon as this returns.
    XImage* image = calls_->create_image(
        calls_->display, calls_->rgb_visual, static_cast<unsigned>(calls_->depth), ZPixmap, 0,
        static_cast<char*>(const_cast<void*>(pixels)), static_cast<unsigned>(width),
        static_cast<unsigned>(height), 32, pitch);
    if (image == nullptr) {
        return false;
    }
    image->byte_order = std::endian::native == std::endian::little ? LSBFirst : MSBFirst;
    for (int i = 0; i < count; ++i) {
        const SDL_Rect& area = areas[i];
        calls_->put_image(calls_->display, calls_->window, calls_->gc, image, area.x, area.y,
                          area.x, area.y, static_cast<unsigned>(area.w),
                          static_cast<unsigned>(area.h));
    }
    image->data = nullptr;  // the surface's, not the image's to free
    image->f.destroy_image(image);
    calls_->flush(calls_->display);
    return true;
}

void ServerScroll::wait_until_done() {
    calls_->sync(calls_->display, False);
}

bool ServerScroll::copy_met_covered(const SDL_Event& event) const {
    if (event.type != SDL_SYSWMEVENT || event.syswm.msg == nullptr ||
        event.syswm.msg->subsystem != SDL_SYSWM_X11) {
        return false;
    }
    const XEvent& x_event = event.syswm.msg->msg.x11.event;
    return x_event.type == GraphicsExpose && x_event.xgraphicsexpose.drawable == calls_->window;
}

}  // namespace host
