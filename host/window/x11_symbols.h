// Calls of the X libraries taken from the copies SDL has loaded, so that a run without a window
// on X11 loads no X library for them.
#pragma once

#include <dlfcn.h>

namespace host {

template <typename Function>
bool take_symbol(void* library, const char* name, Function* out) {
    *out = reinterpret_cast<Function>(dlsym(library, name));
    return *out != nullptr;
}

}  // namespace host
