// Moving part of a window's picture where the display server keeps it (X11's CopyArea), so that a
// scrolled picture is not drawn and sent again whole. Only on X11; elsewhere there is none and
// the window draws the picture anew.
#pragma once

#include <memory>

struct SDL_Window;
union SDL_Event;

namespace host {

class ServerScroll {
  public:
    // nullptr unless `window` is an X11 window and libX11 (which SDL has loaded) gives the calls.
    static std::unique_ptr<ServerScroll> open(SDL_Window* window);
    ~ServerScroll();
    ServerScroll(const ServerScroll&) = delete;
    ServerScroll& operator=(const ServerScroll&) = delete;

    // Copies the window's pixels of (x, y + distance, width, height) to (x, y).
    void move_up(int x, int y, int width, int height, int distance);
    // Whether `event` (one of the window system's own, which SDL hands on once the server
    // scroll is open) tells that a copy met a part of the window the server did not have
    // (covered by another window): what it showed is wrong, and the whole picture must be drawn
    // again. Telling it costs no round trip to the server.
    [[nodiscard]] bool copy_met_covered(const SDL_Event& event) const;

  private:
    struct Calls;
    explicit ServerScroll(std::unique_ptr<Calls> calls);
    std::unique_ptr<Calls> calls_;
};

}  // namespace host
