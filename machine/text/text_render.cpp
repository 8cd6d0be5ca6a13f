#include "machine/text/text_render.h"

namespace machine {

void render_text_layer(const Machine& /*machine*/, Frame& /*frame*/) {}

}  // namespace machine
