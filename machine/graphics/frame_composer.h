// The window's frames, composed only where the picture changed: the graphic bytes stored to
// since the last frame, the text cells that differ from the last frame's, and the whole picture
// after a change of the palette or the display switch. A step of the display start by whole lines
// moves the frame's pixels and composes only the lines it brings in and the text's cells, and not
// even those where the text stands over a picture that did not change under it.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <vector>

#include "machine/frame.h"
#include "machine/graphics/compose.h"
#include "machine/graphics/planes.h"
#include "machine/text/text_cell.h"

namespace machine {

class Machine;
class Graphics;

// How an update moved the picture: up by `lines` whole lines (0: it did not move), and the parts
// it did not move: composed anew, or lines kept as they were (text standing over a plain picture),
// each row of them within one rectangle. The frame's other pixels are the previous frame's
// `lines` further down.
struct FrameMove {
    int lines = 0;
    std::vector<FrameRect> composed;
};

class FrameComposer {
  public:
    // Brings `frame` (the composer's own from the previous call; anything on the first) up to
    // the picture now shown and returns the rectangle that changed, or nothing.
    std::optional<FrameRect> update(Machine& machine, Frame& frame);
    // The last update's move; its rectangle was then the whole frame.
    [[nodiscard]] const FrameMove& last_move() const { return move_; }

  private:
    // Bytes [first, end) of a line (eight pixels, one text column each) that need composing;
    // empty when first >= end.
    struct Span {
        int first = Frame::kWidth / 8;
        int end = 0;
        void add(int byte_first, int byte_end) {
            first = byte_first < first ? byte_first : first;
            end = byte_end > end ? byte_end : end;
        }
        [[nodiscard]] bool empty() const { return first >= end; }
    };
    using Spans = std::array<Span, Frame::kHeight>;

    // What the display's registers did since the last update.
    enum class Change { none, moved, whole };
    [[nodiscard]] Change picture_change(const Machine& machine, int* lines);
    void mark_graphics(std::uint16_t display_start, Spans& spans);
    void mark_text(const Machine& machine, Spans& spans);
    // The lines of every cell that draws anything (glyph, attribute's lines, the cursor), as
    // drawn last, `shift` lines lower.
    void mark_ink(int shift, Spans& spans) const;
    void note_composed(const Spans& spans);
    void keep_standing_lines(const Graphics& graphics, int lines, const Spans& text_changed,
                             Frame& frame, Spans& spans);
    [[nodiscard]] bool graphics_stand(const GraphicPlanes& planes, std::uint32_t before,
                                      std::uint32_t now, int line) const;

    bool composed_once_ = false;
    bool display_enabled_ = false;
    std::uint16_t display_start_ = 0;
    std::uint16_t display_start_before_move_ = 0;
    // The lines the last move kept as they were.
    std::array<bool, Frame::kHeight> kept_{};
    std::array<std::uint32_t, 16> palette_{};
    // The palette's pixel pairs, made again when it changes.
    std::optional<PixelPairs> pairs_;
    std::array<std::array<text::Cell, text::kColumns>, text::kRows> cells_{};
    // Each row's cells that draw anything, as drawn last (the cursor aside).
    std::array<Span, text::kRows> ink_{};
    // The text VRAM's bytes when its cells were last compared: a row whose bytes are the same
    // has the same cells, and only the function key row's come from elsewhere.
    static constexpr std::size_t kTextBytes = std::size_t{text::kRows} * text::kColumns * 2;
    std::array<std::uint8_t, kTextBytes> codes_seen_{};
    std::array<std::uint8_t, kTextBytes> attributes_seen_{};
    bool text_seen_ = false;
    bool key_row_was_shown_ = false;
    // The cursor as last drawn: row, column, or row -1 when not drawn.
    int cursor_row_ = -1;
    int cursor_column_ = 0;
    GraphicPlanes::WrittenSet written_{};
    FrameMove move_;
};

}  // namespace machine
