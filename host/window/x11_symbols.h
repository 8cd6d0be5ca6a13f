// Calls of the X libraries taken from the copies SDL has loaded, so that a run without a window
// on X11 loads no X library for them.
#pragma once

#include <SDL.h>
#include <SDL_syswm.h>
#include <dlfcn.h>

namespace host {

// The libX11 calls both the shared images and the server's scroll make.
using XCreateGcCall = GC (*)(Display*, Drawable, unsigned long, XGCValues*);
using XFreeGcCall = int (*)(Display*, GC);

// The X event an SDL window-manager event carries; nullptr for any other event.
inline const XEvent* x11_event_of(const SDL_Event& event) {
    if (event.type != SDL_SYSWMEVENT || event.syswm.msg == nullptr ||
        event.syswm.msg->subsystem != SDL_SYSWM_X11) {
        return nullptr;
    }
    return &event.syswm.msg->msg.x11.event;
}

template <typename Function>
bool take_symbol(void* library, const char* name, Function* out) {
    *out = reinterpret_cast<Function>(dlsym(library, name));
    return *out != nullptr;
}

}  // namespace host
