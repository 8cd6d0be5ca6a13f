/*
 * Opens an SDL capture device as 8 kHz unsigned 8-bit mono and keeps just the last sample of each
 * buffer, in an atomic that SDL's callback thread writes and latest() reads. open() starts the
 * audio subsystem once per object: its failure paths after that stop it themselves, and the
 * destructor does so once a device has been opened.
 */
#include "machine/board/audio_capture.h"

#include <SDL.h>

namespace machine {

std::unique_ptr<AudioCapture> AudioCapture::open(const std::string& device, std::string* error) {
    auto report = [error](const std::string& message) {
        if (error != nullptr) {
            *error = message;
        }
        return std::unique_ptr<AudioCapture>{};
    };
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
        return report(std::string("audio input: SDL audio does not start: ") + SDL_GetError());
    }
    if (device.empty() && SDL_GetNumAudioDevices(1) <= 0) {
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        return report("audio input: no sound capture device found");
    }
    // Created before the device opens, because the callback needs its address. Until device_id_ is
    // set, its destructor touches nothing in SDL.
    std::unique_ptr<AudioCapture> capture(new AudioCapture());
    SDL_AudioSpec wanted{};
    wanted.freq = 8000;
    wanted.format = AUDIO_U8;
    wanted.channels = 1;
    wanted.samples = 256;
    wanted.callback = &AudioCapture::on_samples;
    wanted.userdata = capture.get();
    SDL_AudioSpec obtained{};
    // With no format changes allowed, SDL converts to the wanted format itself, so one byte is
    // always one sample.
    const SDL_AudioDeviceID id =
        SDL_OpenAudioDevice(device.empty() ? nullptr : device.c_str(), 1, &wanted, &obtained, 0);
    if (id == 0) {
        // Copied first, since later SDL calls may replace the error text.
        const std::string reason = SDL_GetError();
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        return report("audio input: cannot open capture device \"" +
                      (device.empty() ? std::string("default") : device) + "\": " + reason);
    }
    capture->device_id_ = id;
    SDL_PauseAudioDevice(id, 0);
    return capture;
}

AudioCapture::~AudioCapture() {
    if (device_id_ != 0) {
        SDL_CloseAudioDevice(device_id_);
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
    }
}

void AudioCapture::on_samples(void* self, std::uint8_t* stream, int length) {
    if (length > 0) {
        static_cast<AudioCapture*>(self)->latest_.store(stream[length - 1],
                                                        std::memory_order_relaxed);
    }
}

}  // namespace machine
