// The keyboard as MS-DOS sees it: a type-ahead queue of bytes, fed by the window, a script or a
// test, and read by INT 21h function 06h. The names that the host's script uses for keys.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "machine/text/function_keys.h"

namespace machine::text {

class TypeAhead {
  public:
    // The PC-98 BIOS holds 16 keys; this queue holds 256 bytes so that a script's `type` line or a
    // function key's string of up to 15 bytes goes in whole even when the program reads slowly.
    // Bytes beyond that are dropped, as the BIOS drops keys when its buffer is full.
    static constexpr std::size_t kCapacity = 256;

    // false when the queue was full and the byte was dropped.
    bool push(std::uint8_t byte);
    std::optional<std::uint8_t> pop();
    void clear() { bytes_.clear(); }
    [[nodiscard]] std::size_t size() const { return bytes_.size(); }
    [[nodiscard]] std::uint64_t dropped() const { return dropped_; }

  private:
    std::deque<std::uint8_t> bytes_;
    std::uint64_t dropped_ = 0;
};

// One key of a script: a byte typed as it is, or a function or editing key, which types the string
// it currently has.
using KeyPress = std::variant<std::uint8_t, PcKey>;

}  // namespace machine::text
