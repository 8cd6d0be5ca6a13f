// The text screen, the console, the keyboard's type-ahead and the function keys of the PC-98 as
// MS-DOS presents them: the output side (ConsoleScreen, writing the text VRAM in machine memory),
// the type-ahead queue that INT 21h function 06h reads, and the function-key block of INT DCh.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json_fwd.hpp>

#include "machine/cpu_wait.h"
#include "machine/machine_time.h"
#include "machine/text/console_screen.h"
#include "machine/text/function_keys.h"
#include "machine/text/keyboard.h"

namespace machine {

class Memory;

struct TextConsoleConfig {
    // An INT 21h function 06h poll that finds no key lets machine time run on to the next timed
    // event, as an idle wait would, but never further than this: a program that spins on the
    // keyboard then costs little host time, its interrupts still come at their deadlines, and runs
    // stay deterministic. Zero: an empty poll costs only the call.
    Duration idle_poll_limit = milliseconds(1);
    // The function-key row at power-on (MS-DOS shows it).
    bool function_key_row_shown = true;
};

class TextConsole {
  public:
    // The text VRAM lies in `memory`; an empty poll waits through `cpu`.
    TextConsole(CpuWait& cpu, Memory& memory, const TextConsoleConfig& config);
    TextConsole(const TextConsole&) = delete;
    TextConsole& operator=(const TextConsole&) = delete;

    // Power-on: blank text screen, cursor home and shown, empty type-ahead, MS-DOS's function keys.
    void reset();
    [[nodiscard]] nlohmann::json state() const;

    // --- output (INT 29h, INT 21h function 06h, DOS handle 1) ----------------------------------
    void output(std::uint8_t byte) { screen_.put(byte); }
    void output(std::string_view bytes);
    [[nodiscard]] const text::ConsoleScreen& screen() const { return screen_; }
    text::ConsoleScreen& screen() { return screen_; }

    // --- keyboard -------------------------------------------------------------------------------
    void press_byte(std::uint8_t byte);
    // Types the string the key has in the function-key block now.
    void press_key(text::PcKey key);
    void press(const text::KeyPress& key);
    // UTF-8 text, typed as its code page 932 bytes (false, and nothing typed, when it has a
    // character that code page 932 lacks).
    bool type_text(std::string_view utf8);
    std::optional<std::uint8_t> take_key() { return type_ahead_.pop(); }
    void flush_type_ahead() { type_ahead_.clear(); }
    [[nodiscard]] std::size_t type_ahead_length() const { return type_ahead_.size(); }
    // After a poll that found nothing: time may run on towards the next event, within the limit.
    void idle_after_empty_poll();

    // --- function keys (INT DCh) ----------------------------------------------------------------
    [[nodiscard]] const text::FunctionKeys& function_keys() const { return function_keys_; }
    text::FunctionKeys& function_keys() { return function_keys_; }

    // --- what the screen shows
    // -------------------------------------------------------------------- A row as shown: the
    // VRAM, or the labels on row 24 while the function-key row is shown.
    [[nodiscard]] std::array<text::Cell, text::kColumns> shown_row(int row) const;
    // The 25 rows as UTF-8, each ended by LF, trailing blanks trimmed. A double-byte character is
    // written once; a right half without its left half, and a cell that shows no known character,
    // as a blank.
    [[nodiscard]] std::string text_dump() const;
    [[nodiscard]] std::string row_text(int row) const;

  private:
    CpuWait& cpu_;
    TextConsoleConfig config_;
    text::ConsoleScreen screen_;
    text::TypeAhead type_ahead_;
    text::FunctionKeys function_keys_;
};

}  // namespace machine
