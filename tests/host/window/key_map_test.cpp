/*
 * Checks the two lookups that share out host key presses between the machine and the host. A table
 * of cases goes through map_host_key, where nullopt means the key gives the machine nothing by
 * this route. The second test asks map_host_only_key for the host's own actions. Together they pin
 * the split: unmodified F11, F12 and Print Screen give nothing in the first and an action in the
 * second, and F10 the reverse.
 */
#include <gtest/gtest.h>

#include <SDL_keycode.h>

#include "host/window/key_map.h"

namespace {

using machine::text::KeyPress;
using machine::text::PcKey;

struct KeyCase {
    SDL_Keycode key;
    std::uint16_t modifiers;
    // Holds either a byte, such as 0x0D for Return, or a PcKey; nullopt is a result to be checked
    // too, not a case left out.
    std::optional<KeyPress> expected;
};

TEST(KeyMap, HostKeysTypeWhatThePc98KeyboardSends) {
    // Ctrl with a letter gives the letter's place in the alphabet: c is third, so 0x03, and z is
    // 26th, so 0x1A. Left and right Ctrl and Shift both appear, so a mapping that knows only one
    // side fails.
    const KeyCase cases[] = {
        {SDLK_ESCAPE, KMOD_NONE, KeyPress{std::uint8_t{0x1B}}},
        {SDLK_RETURN, KMOD_NONE, KeyPress{std::uint8_t{0x0D}}},
        {SDLK_KP_ENTER, KMOD_NONE, KeyPress{std::uint8_t{0x0D}}},
        {SDLK_BACKSPACE, KMOD_NONE, KeyPress{std::uint8_t{0x08}}},
        {SDLK_TAB, KMOD_NONE, KeyPress{std::uint8_t{0x09}}},
        {SDLK_c, KMOD_LCTRL, KeyPress{std::uint8_t{0x03}}},
        {SDLK_a, KMOD_RCTRL, KeyPress{std::uint8_t{0x01}}},
        {SDLK_z, KMOD_LCTRL, KeyPress{std::uint8_t{0x1A}}},
        {SDLK_F1, KMOD_NONE, KeyPress{PcKey::f1}},
        {SDLK_F10, KMOD_NONE, KeyPress{PcKey::f10}},
        {SDLK_F3, KMOD_LSHIFT, KeyPress{PcKey::shift_f3}},
        {SDLK_F10, KMOD_RSHIFT, KeyPress{PcKey::shift_f10}},
        {SDLK_PAGEUP, KMOD_NONE, KeyPress{PcKey::roll_up}},
        {SDLK_PAGEDOWN, KMOD_NONE, KeyPress{PcKey::roll_down}},
        {SDLK_INSERT, KMOD_NONE, KeyPress{PcKey::ins}},
        {SDLK_DELETE, KMOD_NONE, KeyPress{PcKey::del}},
        {SDLK_UP, KMOD_NONE, KeyPress{PcKey::up}},
        {SDLK_LEFT, KMOD_NONE, KeyPress{PcKey::left}},
        {SDLK_RIGHT, KMOD_NONE, KeyPress{PcKey::right}},
        {SDLK_DOWN, KMOD_NONE, KeyPress{PcKey::down}},
        {SDLK_HOME, KMOD_NONE, KeyPress{PcKey::home_clr}},
        {SDLK_HOME, KMOD_LSHIFT, KeyPress{PcKey::shift_home_clr}},
        {SDLK_END, KMOD_NONE, KeyPress{PcKey::help}},
        // Printable keys come as text input, not here.
        {SDLK_a, KMOD_NONE, std::nullopt},
        {SDLK_a, KMOD_LSHIFT, std::nullopt},
        {SDLK_1, KMOD_NONE, std::nullopt},
        {SDLK_SPACE, KMOD_NONE, std::nullopt},
        {SDLK_F11, KMOD_NONE, std::nullopt},
        {SDLK_F12, KMOD_NONE, std::nullopt},
        {SDLK_PRINTSCREEN, KMOD_NONE, std::nullopt},
        {SDLK_LSHIFT, KMOD_LSHIFT, std::nullopt},
    };
    for (const KeyCase& c : cases) {
        EXPECT_EQ(host::map_host_key(c.key, c.modifiers), c.expected)
            << "key " << c.key << " with modifiers " << c.modifiers;
    }
}

// The host's own keys: none of them types anything on the PC-98 keyboard (above).
TEST(HostKeyMap, HostKeysAreKeptForTheHost) {
    EXPECT_EQ(host::map_host_only_key(SDLK_F11, KMOD_NONE), host::HostKey::toggle_panel);
    // The same key with Shift is another action, so the modifiers have to take part in the lookup.
    EXPECT_EQ(host::map_host_only_key(SDLK_F11, KMOD_LSHIFT), host::HostKey::reset_min_max);
    EXPECT_EQ(host::map_host_only_key(SDLK_F12, KMOD_NONE), host::HostKey::screenshot);
    EXPECT_EQ(host::map_host_only_key(SDLK_PRINTSCREEN, KMOD_NONE), host::HostKey::screenshot);
    // F10 belongs to the machine, as the table above expects, so the host must not claim it.
    EXPECT_EQ(host::map_host_only_key(SDLK_F10, KMOD_NONE), std::nullopt);
}

}  // namespace
