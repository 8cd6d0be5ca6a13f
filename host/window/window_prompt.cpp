// The window's keys while the mark prompt is open.
#include <SDL.h>

#include "host/window/key_map.h"
#include "host/window/window.h"

namespace host {

bool Window::to_prompt(const SDL_Event& event) {
    if (prompt_ == nullptr || !prompt_->is_open()) {
        return false;
    }
    if (event.type == SDL_TEXTINPUT) {
        prompt_->type(event.text.text);
        return true;
    }
    if (event.type != SDL_KEYDOWN) {
        return false;
    }
    switch (event.key.keysym.sym) {
        case SDLK_BACKSPACE:
            prompt_->erase();
            return true;
        case SDLK_ESCAPE:
            prompt_->cancel();
            return true;
        case SDLK_RETURN:
        case SDLK_KP_ENTER:
            if (const std::optional<std::string> text = prompt_->enter();
                text && on_prompt_entered_) {
                on_prompt_entered_(*text);
            }
            return true;
        default:
            // Other keys (F11, F12) keep their use; none reaches the machine meanwhile.
            return !map_host_only_key(event.key.keysym.sym, event.key.keysym.mod).has_value();
    }
}

}  // namespace host
