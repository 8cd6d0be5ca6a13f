// Moving part of a window's picture where the display server keeps it (X11's CopyArea), so that a
// scrolled picture is not drawn and sent again whole. Only on X11; elsewhere there is none and
// the window draws the picture anew.
#pragma once

#include <memory>

struct SDL_Window;
union SDL_Event;
struct SDL_Rect;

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
    // Sends `areas` of the window surface's pixels (0x00RRGGBB, `pitch` bytes a row) to the
    // window and hands everything asked of the server so far to it, without waiting for it to
    // answer. False (nothing sent) where the window's visual does not take those pixels as they
    // are.
    bool send(const void* pixels, int width, int height, int pitch, const SDL_Rect* areas,
              int count);
    // Waits until the server has done everything asked of it so far.
    void wait_until_done();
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
