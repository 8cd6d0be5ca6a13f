// The function and editing keys' strings and labels, kept in the 386-byte layout that INT DCh
// (CL = 0Ch read, CL = 0Dh write, AX = 0) hands over whole:
//   +0    F1..F10          10 x 16 bytes
//   +160  SHIFT+F1..F10    10 x 16 bytes
//   +320  editing keys     11 x 6 bytes: ROLL UP, ROLL DOWN, INS, DEL, UP, LEFT, RIGHT, DOWN,
//                          HOME/CLR, HELP, SHIFT+HOME/CLR
// A 16-byte entry that starts with 0xFE holds a 5-byte label and then the key string in the other
// 10 bytes; any other 16-byte entry, and every 6-byte entry, is the key string alone. A string ends
// at its NUL or at the end of its entry.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "machine/text/text_cell.h"

namespace machine::text {

// The keys in the order of their entries in the block.
enum class PcKey : std::uint8_t {
    f1,
    f2,
    f3,
    f4,
    f5,
    f6,
    f7,
    f8,
    f9,
    f10,
    shift_f1,
    shift_f2,
    shift_f3,
    shift_f4,
    shift_f5,
    shift_f6,
    shift_f7,
    shift_f8,
    shift_f9,
    shift_f10,
    roll_up,
    roll_down,
    ins,
    del,
    up,
    left,
    right,
    down,
    home_clr,
    help,
    shift_home_clr,
};
inline constexpr std::size_t kPcKeyCount = 31;

class FunctionKeys {
  public:
    static constexpr std::size_t kBlockSize = 386;
    using Block = std::array<std::uint8_t, kBlockSize>;

    FunctionKeys() { reset(); }

    // The MS-DOS start-up strings and labels.
    void reset();

    [[nodiscard]] const Block& block() const { return block_; }
    void read_block(std::uint8_t* out) const;  // CL = 0Ch
    void write_block(const std::uint8_t* in);  // CL = 0Dh

    // The bytes that the key types.
    [[nodiscard]] std::string string_of(PcKey key) const;
    // The 5-byte label of a labelled entry; empty when the entry has none.
    [[nodiscard]] std::string label_of(PcKey key) const;

    // The function-key row as shown: the labels of F1..F10 (or their strings' first characters),
    // six reverse cells each at columns 4, 11, 18, 25, 32 and 42, 49, 56, 63, 70.
    [[nodiscard]] std::array<Cell, kColumns> row_cells() const;

  private:
    Block block_{};
};

std::string_view key_name(PcKey key);

}  // namespace machine::text
