#include "machine/memory.h"

#include "machine/graphics/planes.h"

namespace machine {

void Memory::attach_graphics(MemoryDevice* device) {
    graphics_ = device;
    direct_planes_ = dynamic_cast<GraphicPlanes*>(device);
}

}  // namespace machine
