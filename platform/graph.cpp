// The graphics library of boardtest. Placeholder until boardtest lands.
#include "platform/graph.h"

namespace platform::graph {

std::int16_t set_video_mode(std::int16_t /*mode*/) { return 25; }
std::int16_t set_video_mode_rows(std::int16_t /*mode*/, std::int16_t rows) { return rows; }
std::int16_t set_active_page(std::int16_t /*page*/) { return 0; }
void clear_screen() {}
std::int16_t set_colour(std::int16_t /*colour*/) { return 0; }
void fill_rectangle(std::int16_t, std::int16_t, std::int16_t, std::int16_t) {}

}  // namespace platform::graph
