// Constants and steps shared by the driver's files.
#pragma once

#include <array>
#include <cstdint>

#include "gfx/gfx.h"
#include "platform/platform.h"

namespace tova::gfx_detail {

inline constexpr std::uint16_t kGrcgModePort = 0x7C;
inline constexpr std::uint16_t kGrcgTilePort = 0x7E;
inline constexpr std::uint8_t kGrcgOff = 0x00;
// GRCG on, read-modify-write, every plane written.
inline constexpr std::uint8_t kGrcgAllPlanes = 0xC0;

inline constexpr std::uint16_t kWidth = 640;
inline constexpr std::uint16_t kHeight = 400;
inline constexpr std::uint16_t kBytesPerLine = 80;
inline constexpr std::uint16_t kPlaneMask = 0x7FFF;  // offsets wrap at 32768

inline constexpr std::array<std::uint16_t, 4> kPlaneSegments{
    platform::kPlane0Segment, platform::kPlane1Segment, platform::kPlane2Segment,
    platform::kPlane3Segment};

// GRCG mode register, then the same tile into all four tile registers, with the recovery delay
// between consecutive writes.
void load_grcg(std::uint8_t mode, std::uint8_t tile);

// The bracket around a drawing operation's writes.
inline void grcg_begin() {
    platform::port_out(kGrcgModePort, gfx_state.grcg_mode);
}
inline void grcg_end() {
    platform::port_out(kGrcgModePort, kGrcgOff);
}

// Without a GRCG: the whole run in one plane window after the other (the full clear), or each word
// in the four windows before the next word (the scroll's incoming lines).
enum class ClearOrder : std::uint8_t { plane_by_plane, word_by_word };

// Stores the word 0 into all planes at `words` word offsets from `first` on, wrapping at the end of
// the planes: one GRCG pass, or plain stores in `order` without a GRCG.
void clear_words(std::uint16_t first, std::uint16_t words, ClearOrder order);

}  // namespace tova::gfx_detail
