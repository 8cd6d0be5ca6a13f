// The listing of what libsigrok (through the sigrok support) and SDL find.
#include <SDL.h>

#include <algorithm>

#include "host/sources/sigrok_support.h"
#include "host/sources/source_listing.h"

namespace host {

namespace {

// A null interface does not stop the listing: the reason left in `error` stands in brackets where
// the devices would be, and the sound cards still follow.
void list_sigrok(std::string& out) {
    std::string error;
    const sigrok::Interface* support = sigrok_support(&error);
    out += support != nullptr ? support->list() : "  (" + error + ")\n";
}

void list_sound_cards(std::string& out) {
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
        out += "  (SDL audio does not start: " + std::string(SDL_GetError()) + ")\n";
        return;
    }
    // The argument 1 asks for capture devices, not playback ones. SDL may answer -1 when it cannot
    // count them: the loop then runs zero times and the test below is <= 0.
    const int count = SDL_GetNumAudioDevices(1);
    for (int n = 0; n < count; ++n) {
        const char* name = SDL_GetAudioDeviceName(n, 1);
        out += "  audio:" + std::string(name != nullptr ? name : "?") + "\n";
    }
    if (count <= 0) {
        out += "  (no capture device)\n";
    }
    out += "  (audio alone is the default device; #0 and #1 the left and right channels)\n";
    // Pairs with the successful start above. SDL counts the starts of a subsystem, so audio
    // already in use elsewhere keeps running.
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
}

}  // namespace

std::string list_sources() {
    std::string out = "libsigrok devices (sigrok:DRIVER[:KEY=VALUE...][#CHANNEL]):\n";
    list_sigrok(out);
    out += "sound capture devices (audio[:DEVICE][#CHANNEL]), audio driver " +
           std::string(SDL_GetCurrentAudioDriver() ? SDL_GetCurrentAudioDriver() : "default") +
           ":\n";
    list_sound_cards(out);
    return out;
}

}  // namespace host
