#include "machine/graphics/compose.h"

#include "machine/text/text_render.h"

namespace machine {

void compose_graphics(const Machine& /*machine*/, Frame& frame) { frame.pixels.fill(0); }

void compose_frame(const Machine& machine, Frame& frame) {
    compose_graphics(machine, frame);
    render_text_layer(machine, frame);
}

}  // namespace machine
