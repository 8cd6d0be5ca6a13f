// TOVA's command keys: one key, one action, confirmed on the message line (text row 24).
#pragma once

#include <array>
#include <cstdint>

namespace tova {

using CommandHandler = void (*)();

struct CommandEntry {
    std::uint8_t key = 0;
    CommandHandler handler = nullptr;
};

// Searched in order for the upper-cased key code; the first match runs.
extern const std::array<CommandEntry, 28> command_table;

// Takes the waiting key and acts on it. Codes in no entry of the table are "1" to "8" (a channel
// on or off), "!" to "(" (a channel's colour), or ignored.
void dispatch_key();

// Both screens cleared, traces restarted, status line drawn; settings and pause left alone.
void restart_display();

// The help screen over rows 0 to 19 of the text screen, ending with the board's address.
void show_help();

}  // namespace tova
