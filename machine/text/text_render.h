// The text layer of a frame: the 80 x 25 text cells drawn over the graphic picture with GNU Unifont
// glyphs in the eight text colours; clear glyph pixels leave the picture as it is.
#pragma once

#include "machine/frame.h"

namespace machine {

class Machine;

void render_text_layer(const Machine& machine, Frame& frame);

}  // namespace machine
