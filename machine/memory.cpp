/*
 * Connects the graphics device and keeps the direct path to its planes up to date.
 */
#include "machine/memory.h"

#include "machine/graphics/planes.h"

namespace machine {

void Memory::attach_graphics(MemoryDevice* device) {
    graphics_ = device;
    direct_planes_ = dynamic_cast<GraphicPlanes*>(device);
    // make_current took the earlier pointer, so the current machine's shared one needs refreshing.
    if (detail::current_memory == this) {
        detail::set_current_planes(direct_planes_);
    }
}

constinit PlaneStore detail::detached_plane_store{PlaneStore::Detached{}};

void detail::set_current_planes(GraphicPlanes* planes) {
    current_plane_store = planes != nullptr ? &planes->block() : &detached_plane_store;
}

}  // namespace machine
