// The small graphics library for the PC-98 graphic screen that boardtest draws with: video mode,
// drawing page, clear, colour, filled rectangle and the return to the text mode. It is a
// program-side library written on top of the seam (ports, VRAM windows, CRT BIOS, console), as the
// vendor's graphics library would be.
#pragma once

#include <cstdint>

namespace platform::graph {

// Mode 85: 640 x 400 graphics in 16 colours with the 80 x 25 text screen over it.
inline constexpr std::int16_t kMode640x400x16 = 85;
// Mode -1: the text mode that was set when the program started.
inline constexpr std::int16_t kDefaultMode = -1;

// Returns the number of text rows of the mode (0 when the mode is not supported).
std::int16_t set_video_mode(std::int16_t mode);
// Returns the text rows of the restored mode: `set_video_mode_rows(kDefaultMode, 24)` is the
// return to the text mode with 24 text rows.
std::int16_t set_video_mode_rows(std::int16_t mode, std::int16_t rows);
std::int16_t set_active_page(std::int16_t page);
// Clears the text screen and all graphic planes.
void clear_screen();
// Returns the previous colour.
std::int16_t set_colour(std::int16_t colour);
// Fills the rectangle with both corners included, in the current colour (replacing what is there).
void fill_rectangle(std::int16_t x1, std::int16_t y1, std::int16_t x2, std::int16_t y2);

}  // namespace platform::graph
