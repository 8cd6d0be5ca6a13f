// Composition of the picture the monitor shows: the graphic planes from the GDC's display start
// through the palette, then the text layer over them.
#pragma once

#include "machine/frame.h"

namespace machine {

class Machine;

void compose_graphics(const Machine& machine, Frame& frame);
// compose_graphics, then the text layer.
void compose_frame(const Machine& machine, Frame& frame);

}  // namespace machine
