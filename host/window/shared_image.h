// The window's picture in images the X server reads from shared memory (MIT-SHM), sent without
// waiting for the server's answer: the server tells when it has read an image by an event that
// arrives with the window's others, and an image is drawn into again only once it has. Only on
// X11 with a local server and a 32-bit 0x00RRGGBB visual; elsewhere there is none and the window
// draws into SDL's window surface.
#pragma once

#include <memory>
#include <span>

#include "host/window/frame_blit.h"

struct SDL_Window;
struct SDL_Rect;
union SDL_Event;

namespace host {

class SharedImage {
  public:
    // nullptr where the server or its visual does not allow it.
    static std::unique_ptr<SharedImage> open(SDL_Window* window, int width, int height);
    ~SharedImage();
    SharedImage(const SharedImage&) = delete;
    SharedImage& operator=(const SharedImage&) = delete;

    [[nodiscard]] int width() const;
    [[nodiscard]] int height() const;
    // The image's pixels, to be drawn into: first waits for the server to have read what was
    // sent last, if it has not said so yet.
    PixelTarget pixels();
    // Sends these parts of the image to the window and returns at once.
    void send(std::span<const SDL_Rect> areas);
    // Takes note of the event (one of the window system's own, handed on by SDL) that says the
    // server has read what was sent; false for any other event.
    bool note_event(const SDL_Event& event);
    // Returns once the server has shown all that was sent (for a reader of the server's screen).
    void wait_until_shown();

  private:
    struct Link;
    explicit SharedImage(std::unique_ptr<Link> link);
    std::unique_ptr<Link> link_;
};

}  // namespace host
