// The host keyboard as a PC-98 keyboard: which key press types what. Printable characters are not
// mapped here; they arrive as text input and are typed as their code page 932 bytes.
#pragma once

#include <SDL_keycode.h>

#include <cstdint>
#include <optional>

#include "machine/text/keyboard.h"

namespace host {

// ESC, CR (Enter, keypad Enter), BS, TAB and ctrl-A..Z type one byte; F1..F10 (with SHIFT),
// PgUp = ROLL UP, PgDn = ROLL DOWN, Insert, Delete, the arrows, Home = HOME/CLR (SHIFT+Home =
// SHIFT+HOME/CLR) and End = HELP type the string the function-key block holds for them.
// nullopt for every other key. `modifiers` are SDL's KMOD_ bits.
std::optional<machine::text::KeyPress> map_host_key(SDL_Keycode key, std::uint16_t modifiers);

// The keys the host keeps for itself, none of them a key of the PC-98 keyboard above: F11 shows or
// hides the information panel, SHIFT+F11 starts its minimum and maximum anew, F12 (or Print
// Screen) writes a screenshot named with the machine time.
enum class HostKey : std::uint8_t { toggle_panel, reset_min_max, screenshot };
std::optional<HostKey> map_host_only_key(SDL_Keycode key, std::uint16_t modifiers);

}  // namespace host
