#include "machine/memory.h"

#include "machine/graphics/planes.h"

namespace machine {

void Memory::attach_graphics(MemoryDevice* device) {
    graphics_ = device;
    direct_planes_ = dynamic_cast<GraphicPlanes*>(device);
    if (detail::current_memory == this) {
        detail::current_planes = direct_planes_;
    }
}

}  // namespace machine
