// The text layer of a frame: the 80 x 25 text cells drawn over the graphic picture with GNU Unifont
// glyphs in the eight text colours; clear glyph pixels leave the picture as it is.
#pragma once

#include "machine/frame.h"

namespace machine {

class Machine;

void render_text_layer(const Machine& machine, Frame& frame);
// The cells [first_column, end_column) of one text row (and the cursor, if it stands there), on
// the pixel lines [first_line, end_line) of the row only.
void render_text_cells(const Machine& machine, Frame& frame, int row, int first_column,
                       int end_column, int first_line = 0, int end_line = 16);

}  // namespace machine
