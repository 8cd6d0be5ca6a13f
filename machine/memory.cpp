#include "machine/memory.h"

#include "machine/graphics/planes.h"

namespace machine {

void Memory::attach_graphics(MemoryDevice* device) {
    graphics_ = device;
    direct_planes_ = dynamic_cast<GraphicPlanes*>(device);
    if (detail::current_memory == this) {
        detail::set_current_planes(direct_planes_);
    }
}

void detail::set_current_planes(GraphicPlanes* planes) {
    current_planes = planes;
    current_plane_store = planes != nullptr ? &planes->block() : nullptr;
    if (planes != nullptr) {
        current_windows = GraphicPlanes::kWindowOfBlock;
    } else {
        current_windows.fill(-1);
    }
    if (planes != nullptr && !planes->noting()) {
        current_store_windows = current_windows;
    } else {
        current_store_windows.fill(-1);
    }
}

}  // namespace machine
