// A live sound card as an A/D input: SDL2 audio capture, unsigned 8-bit mono, of which the latest
// sample is the input's level (128 = silence). SDL's audio subsystem starts only when a board
// input is given this source. Inherently not deterministic; no test depends on it.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>

namespace machine {

class AudioCapture {
  public:
    // The device named as SDL names it, or the default capture device for an empty name.
    // nullptr with a one-line reason in `error` when there is no device to open.
    static std::unique_ptr<AudioCapture> open(const std::string& device, std::string* error);
    ~AudioCapture();
    AudioCapture(const AudioCapture&) = delete;
    AudioCapture& operator=(const AudioCapture&) = delete;

    [[nodiscard]] std::uint8_t latest() const { return latest_.load(std::memory_order_relaxed); }

  private:
    AudioCapture() = default;
    static void on_samples(void* self, std::uint8_t* stream, int length);

    std::uint32_t device_id_ = 0;
    std::atomic<std::uint8_t> latest_{128};
};

}  // namespace machine
