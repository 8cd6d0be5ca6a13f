// The SDL2 window: the machine's frames scaled to fit, the information panel below them when it is
// shown, the host keyboard mapped to the bytes and keys of a PC-98 keyboard.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "host/events/mark_prompt.h"
#include "host/window/info_panel.h"
#include "host/window/key_map.h"
#include "machine/frame.h"
#include "machine/graphics/frame_composer.h"
#include "machine/machine.h"

union SDL_Event;

namespace host {

struct WindowRequest {
    std::string title;
    // 0: the largest whole scale that fits the display; a scale that does not fit is lowered to
    // the largest that does, with a warning.
    int scale = 0;
    bool smooth = false;  // any scale that fits, filtered
    bool panel_shown = false;
};

class Window {
  public:
    static std::unique_ptr<Window> open(const WindowRequest& request, std::string* error);
    ~Window();
    Window(const Window&) = delete;
    Window& operator=(const Window&) = delete;

    // Why the window is not as asked (a scale too large for the display); empty otherwise.
    [[nodiscard]] const std::string& warning() const { return warning_; }

    // The frame, and below it the panel when one is given; the window grows or shrinks when the
    // panel comes or goes. What changed is found by comparing with the frame given last, and a
    // picture moved up by whole lines is found as such.
    void present(const machine::Frame& frame, const PanelImage* panel = nullptr);
    // The same for a caller that knows what changed since the frame it gave last: only the
    // `changed` part is drawn (nothing when none), unless the window needs all of it. With a
    // `move` of some lines, the picture the window shows is moved where the window can (on X11)
    // and only the move's composed parts are drawn, but for rows already showing what they
    // should, which stay where they are.
    void present_changed(const machine::Frame& frame, std::optional<machine::FrameRect> changed,
                         const PanelImage* panel = nullptr,
                         const machine::FrameMove* move = nullptr);
    // Returns once the display shows all that was presented (for a reader of the display's
    // screen: the window itself does not wait for it).
    void wait_until_shown();
    void set_title(const std::string& title);
    // Handles the pending host events: keys go to the machine's keyboard, the host's own keys to
    // `on_host_key`; closing the window asks the machine to stop.
    void pump_events(machine::Machine& machine);
    void on_host_key(std::function<void(HostKey)> handler) { on_host_key_ = std::move(handler); }
    // While `prompt` is open, typed text, Backspace, Enter and Esc go to it instead of the
    // machine; `entered` is called with its text on Enter.
    void use_prompt(MarkPrompt* prompt, std::function<void(const std::string&)> entered) {
        prompt_ = prompt;
        on_prompt_entered_ = std::move(entered);
    }

  private:
    Window() = default;
    void fit_to_content(bool panel_shown);
    struct Sdl;
    std::unique_ptr<Sdl> sdl_;
    std::string warning_;
    // True when the event went to the open prompt.
    bool to_prompt(const SDL_Event& event);
    std::function<void(HostKey)> on_host_key_;
    MarkPrompt* prompt_ = nullptr;
    std::function<void(const std::string&)> on_prompt_entered_;
};

}  // namespace host
