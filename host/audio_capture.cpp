/*
 * Opens an SDL capture device and offers its newest 8-bit sample as a machine::SampleFeed. SDL
 * hands each recorded buffer to on_samples, which keeps only the last byte in an atomic; sample_at
 * reads that byte whenever it is asked, so nothing is queued and neither side waits. The feed owns
 * the open device and one start of SDL's audio subsystem, and gives both back when it is
 * destroyed.
 */
#include "host/audio_capture.h"

#include <SDL.h>

#include <atomic>
#include <cstdint>

namespace host {

namespace {

class AudioCapture final : public machine::SampleFeed {
  public:
    AudioCapture() = default;
    ~AudioCapture() override {
        // Closing comes first: SDL runs no callback once SDL_CloseAudioDevice has returned, so
        // on_samples cannot reach latest_ after it is gone. With id 0 nothing was opened, and
        // open_audio_capture has already ended the subsystem itself.
        if (device_id_ != 0) {
            SDL_CloseAudioDevice(device_id_);
            SDL_QuitSubSystem(SDL_INIT_AUDIO);
        }
    }
    AudioCapture(const AudioCapture&) = delete;
    AudioCapture& operator=(const AudioCapture&) = delete;

    std::uint8_t sample_at(machine::MachineTime /*t*/) override {
        return latest_.load(std::memory_order_relaxed);
    }

    static void on_samples(void* self, std::uint8_t* stream, int length) {
        // An empty buffer keeps the previous level, as there is no last byte to take.
        if (length > 0) {
            static_cast<AudioCapture*>(self)->latest_.store(stream[length - 1],
                                                            std::memory_order_relaxed);
        }
    }

    SDL_AudioDeviceID device_id_ = 0;

  private:
    std::atomic<std::uint8_t> latest_{128};
};

}  // namespace

std::shared_ptr<machine::SampleFeed> open_audio_capture(const std::string& device,
                                                        std::optional<unsigned> channel,
                                                        std::string* error) {
    auto report = [error](const std::string& message) {
        if (error != nullptr) {
            *error = message;
        }
        return std::shared_ptr<machine::SampleFeed>{};
    };
    if (channel.value_or(0) != 0) {
        return report("audio input: channel #" + std::to_string(*channel) + " is not captured");
    }
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
        return report(std::string("audio input: SDL audio does not start: ") + SDL_GetError());
    }
    if (device.empty() && SDL_GetNumAudioDevices(1) <= 0) {
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        return report("audio input: no sound capture device found");
    }
    auto capture = std::make_shared<AudioCapture>();
    SDL_AudioSpec wanted{};
    wanted.freq = 8000;
    wanted.format = AUDIO_U8;
    wanted.channels = 1;
    wanted.samples = 256;
    wanted.callback = &AudioCapture::on_samples;
    wanted.userdata = capture.get();
    SDL_AudioSpec obtained{};
    // The final 0 allows no change of format: SDL converts to the wanted mono bytes, so one byte
    // is one sample.
    const SDL_AudioDeviceID id =
        SDL_OpenAudioDevice(device.empty() ? nullptr : device.c_str(), 1, &wanted, &obtained, 0);
    if (id == 0) {
        const std::string reason = SDL_GetError();
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        return report("audio input: cannot open capture device \"" +
                      (device.empty() ? std::string("default") : device) + "\": " + reason);
    }
    capture->device_id_ = id;
    // SDL opens devices paused; callbacks begin here.
    SDL_PauseAudioDevice(id, 0);
    return capture;
}

}  // namespace host
