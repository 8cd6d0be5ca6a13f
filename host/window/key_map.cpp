/*
 * Translates SDL key codes into what the machine's keyboard receives, or into commands for the
 * host itself. Both functions depend on nothing but their arguments, and no key gets an answer
 * from both, so the order of asking does not matter.
 */
#include "host/window/key_map.h"

namespace host {

std::optional<machine::text::KeyPress> map_host_key(SDL_Keycode key, std::uint16_t modifiers) {
    using machine::text::PcKey;
    const bool shift = (modifiers & KMOD_SHIFT) != 0;
    const bool ctrl = (modifiers & KMOD_CTRL) != 0;
    if (key >= SDLK_F1 && key <= SDLK_F10) {
        // Relies on PcKey starting with the ten plain function keys followed by the ten shifted
        // ones: SHIFT+F3 is 2 + 10 = 12.
        return static_cast<PcKey>(static_cast<int>(key - SDLK_F1) + (shift ? 10 : 0));
    }
    if (ctrl && key >= SDLK_a && key <= SDLK_z) {
        // SDL's letter codes are consecutive ASCII, so ctrl-Z gives 26. Ctrl-H, ctrl-I and ctrl-M
        // give the same bytes as Backspace, Tab and Enter.
        return static_cast<std::uint8_t>(key - SDLK_a + 1);  // ctrl-C = 0x03
    }
    switch (key) {
        case SDLK_ESCAPE:
            // The explicit type makes this a byte to type, as opposed to a PcKey.
            return std::uint8_t{0x1B};
        case SDLK_RETURN:
        case SDLK_KP_ENTER:
            return std::uint8_t{0x0D};
        case SDLK_BACKSPACE:
            return std::uint8_t{0x08};
        case SDLK_TAB:
            return std::uint8_t{0x09};
        case SDLK_PAGEUP:
            return PcKey::roll_up;
        case SDLK_PAGEDOWN:
            return PcKey::roll_down;
        case SDLK_INSERT:
            return PcKey::ins;
        case SDLK_DELETE:
            return PcKey::del;
        case SDLK_UP:
            return PcKey::up;
        case SDLK_LEFT:
            return PcKey::left;
        case SDLK_RIGHT:
            return PcKey::right;
        case SDLK_DOWN:
            return PcKey::down;
        case SDLK_HOME:
            return shift ? PcKey::shift_home_clr : PcKey::home_clr;
        case SDLK_END:
            return PcKey::help;
        default:
            return std::nullopt;
    }
}

std::optional<HostKey> map_host_only_key(SDL_Keycode key, std::uint16_t modifiers) {
    if (key == SDLK_F11) {
        // KMOD_SHIFT covers both shift keys, so either one will do.
        return (modifiers & KMOD_SHIFT) != 0 ? HostKey::reset_min_max : HostKey::toggle_panel;
    }
    if (key == SDLK_F12 || key == SDLK_PRINTSCREEN) {
        return HostKey::screenshot;
    }
    return std::nullopt;
}

}  // namespace host
