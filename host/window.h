// The SDL2 window: the machine's frames scaled to fit, the host keyboard mapped to the bytes and
// keys of a PC-98 keyboard.
#pragma once

#include <memory>
#include <string>

#include "machine/frame.h"
#include "machine/machine.h"

namespace host {

class Window {
  public:
    // `scale` 0: the largest integer scale that fits the display. `smooth`: any scale that fits.
    static std::unique_ptr<Window> open(const std::string& title, int scale, bool smooth,
                                        std::string* error);
    ~Window();
    Window(const Window&) = delete;
    Window& operator=(const Window&) = delete;

    void present(const machine::Frame& frame);
    // Handles the pending host events: keys go to the machine's keyboard; closing the window asks
    // the machine to stop.
    void pump_events(machine::Machine& machine);

  private:
    Window() = default;
    struct Sdl;
    std::unique_ptr<Sdl> sdl_;
};

}  // namespace host
