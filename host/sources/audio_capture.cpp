/*
 * Captures sound through SDL and hands it out one conversion at a time. open_audio_capture finds
 * or opens the card, checks the channel, starts the capture and returns a CaptureChannel, which
 * shares ownership of the CaptureDevice with the card's other inputs. SDL calls on_samples on a
 * thread of its own, where take splits the interleaved frames into one SampleStream per channel,
 * and sample_at reads those streams from the other side. The card is closed when its last channel
 * is released.
 */
#include "host/sources/audio_capture.h"

#include <SDL.h>

#include <array>
#include <map>

#include "host/common/aliasing.h"
#include "host/common/input_scale.h"
#include "host/sources/sample_stream.h"

namespace host {

namespace {

// Only a wish: the open call lets SDL give another rate, so later arithmetic uses rate_hz_ and not
// this.
constexpr int kWantedRate = 48000;
// 512 frames at 48 kHz last about 10.7 ms, so the two blocks of delay set in attach come to about
// 21.3 ms.
constexpr std::uint16_t kBlockFrames = 512;
constexpr std::size_t kRingSamples = 1U << 17;  // over two seconds at 48 kHz
constexpr machine::Duration kMaxLag = machine::milliseconds(250);
// How many conversions go by between two looks at whether the card is still there.
constexpr unsigned kStatusEvery = 1000;

// The order is construct, attach, then start. SDL opens a device paused, so no callback can find
// streams_ empty as long as attach comes before start.
class CaptureDevice {
  public:
    CaptureDevice() = default;
    // The card as SDL opened it; its callback starts with start().
    void attach(const std::string& name, const SDL_AudioSpec& obtained, SDL_AudioDeviceID id) {
        id_ = id;
        channels_ = obtained.channels;
        rate_hz_ = obtained.freq;
        const machine::Duration block = machine::Duration{
            static_cast<std::int64_t>(obtained.samples) * 1'000'000'000'000 / obtained.freq};
        const std::string label = name.empty() ? "audio" : "audio:" + name;
        for (std::size_t c = 0; c < streams_.size(); ++c) {
            // Both streams are made even for a mono card, whose second one gets no samples;
            // open_audio_capture refuses that channel.
            streams_[c] = std::make_unique<SampleStream>(label + "#" + std::to_string(c),
                                                         SampleStream::Pacing{block * 2, kMaxLag},
                                                         kRingSamples, 128);
        }
    }
    ~CaptureDevice() {
        // A zero id means that opening failed before attach, and open_device has then already
        // given back the audio subsystem. Otherwise closing comes first: it ends the callbacks,
        // which hold a raw pointer to this object, before the streams are destroyed.
        if (id_ != 0) {
            SDL_CloseAudioDevice(id_);
            SDL_QuitSubSystem(SDL_INIT_AUDIO);
        }
    }
    CaptureDevice(const CaptureDevice&) = delete;
    CaptureDevice& operator=(const CaptureDevice&) = delete;

    [[nodiscard]] int channels() const { return channels_; }
    [[nodiscard]] std::int64_t rate_hz() const { return rate_hz_; }
    // The full-scale values that give codes 0 and 255 (default -1..1).
    void start(std::optional<ValueSpan> range) {
        range_ = range;
        SDL_PauseAudioDevice(id_, 0);
    }

    std::uint8_t sample_at(unsigned channel, machine::MachineTime t) {
        // The count is shared by the card's channels, so with two inputs the look comes after 1000
        // conversions of both together. gone_ makes the streams end just once.
        if (++conversions_ % kStatusEvery == 0 && !gone_ &&
            SDL_GetAudioDeviceStatus(id_) == SDL_AUDIO_STOPPED) {
            gone_ = true;
            for (auto& stream : streams_) {
                stream->end("the sound card went away");
            }
        }
        return streams_[channel]->sample_at(t);
    }

    static void on_samples(void* self, std::uint8_t* bytes, int length) {
        // SDL gives the length in bytes: 512 stereo frames are 2048 bytes, thus 1024 samples of 16
        // bits.
        static_cast<CaptureDevice*>(self)->take(reinterpret_cast<const std::int16_t*>(bytes),
                                                static_cast<std::size_t>(length) / 2);
    }

  private:
    void take(const std::int16_t* samples, std::size_t count) {
        const auto channels = static_cast<std::size_t>(channels_);
        for (std::size_t n = 0; n + channels <= count; n += channels) {
            const std::int64_t time = frames_++ * 1'000'000'000'000 / rate_hz_;
            // A card with more than two channels still interleaves them all, so the outer loop
            // steps by the full count while only the first two are kept.
            for (std::size_t c = 0; c < std::min<std::size_t>(channels, streams_.size()); ++c) {
                // A full ring drops the sample: the card does not wait.
                const double value = samples[n + c] / 32768.0;
                streams_[c]->push({time, range_ ? code_of_volts(value, range_->low, range_->high)
                                                : code_of_full_scale(value)});
            }
        }
    }

    SDL_AudioDeviceID id_ = 0;
    std::optional<ValueSpan> range_;
    int channels_ = 0;
    std::int64_t rate_hz_ = kWantedRate;
    std::int64_t frames_ = 0;
    std::array<std::unique_ptr<SampleStream>, 2> streams_;
    unsigned conversions_ = 0;
    bool gone_ = false;
};

class CaptureChannel final : public RatedFeed {
  public:
    CaptureChannel(std::shared_ptr<CaptureDevice> device, unsigned channel)
        : device_(std::move(device)), channel_(channel) {}
    std::uint8_t sample_at(machine::MachineTime t) override {
        return device_->sample_at(channel_, t);
    }
    [[nodiscard]] std::optional<double> samples_per_second() const override {
        return static_cast<double>(device_->rate_hz());
    }

  private:
    std::shared_ptr<CaptureDevice> device_;
    unsigned channel_;
};

// The cards open now, by name, so that two inputs on one card share its capture.
std::map<std::string, std::weak_ptr<CaptureDevice>>& open_devices() {
    // Weak pointers keep the map from holding a card open. An entry whose card has closed stays
    // behind, fails to lock in open_device and is replaced by the next opening.
    static std::map<std::string, std::weak_ptr<CaptureDevice>> devices;
    return devices;
}

std::shared_ptr<CaptureDevice> open_device(const std::string& device, std::string* error) {
    if (std::shared_ptr<CaptureDevice> open = open_devices()[device].lock()) {
        return open;
    }
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
        *error = std::string("audio input: SDL audio does not start: ") + SDL_GetError();
        return nullptr;
    }
    if (device.empty() && SDL_GetNumAudioDevices(1) <= 0) {
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        *error = "audio input: no sound capture device found";
        return nullptr;
    }
    SDL_AudioSpec wanted{};
    wanted.freq = kWantedRate;
    // The flags of the open call allow no change of format, so SDL converts to 16-bit samples
    // itself and the cast in on_samples holds.
    wanted.format = AUDIO_S16SYS;
    wanted.channels = 2;
    wanted.samples = kBlockFrames;
    wanted.callback = &CaptureDevice::on_samples;
    auto made = std::make_shared<CaptureDevice>();
    // A raw pointer, valid because the object lives on the heap, does not move and closes the
    // device in its destructor.
    wanted.userdata = made.get();
    SDL_AudioSpec obtained{};
    const SDL_AudioDeviceID id =
        SDL_OpenAudioDevice(device.empty() ? nullptr : device.c_str(), 1, &wanted, &obtained,
                            SDL_AUDIO_ALLOW_FREQUENCY_CHANGE | SDL_AUDIO_ALLOW_CHANNELS_CHANGE);
    if (id == 0) {
        // Copied before the subsystem is shut down, since SDL's later calls may overwrite its
        // error text.
        const std::string reason = SDL_GetError();
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        *error = "audio input: cannot open capture device \"" +
                 (device.empty() ? std::string("default") : device) + "\": " + reason;
        return nullptr;
    }
    made->attach(device, obtained, id);
    open_devices()[device] = made;
    return made;
}

}  // namespace

std::shared_ptr<machine::SampleFeed> open_audio_capture(const std::string& device,
                                                        std::optional<unsigned> channel,
                                                        std::optional<ValueSpan> range,
                                                        std::string* error) {
    std::shared_ptr<CaptureDevice> card = open_device(device, error);
    if (!card) {
        return nullptr;
    }
    const unsigned wanted = channel.value_or(0);
    if (wanted >= static_cast<unsigned>(std::min(card->channels(), 2))) {
        *error = "audio input: the card gives " + std::to_string(card->channels()) +
                 " channel(s), none #" + std::to_string(wanted);
        // Leaving here releases the card, which closes it unless another input still holds it.
        return nullptr;
    }
    card->start(range);
    return std::make_shared<CaptureChannel>(std::move(card), wanted);
}

}  // namespace host
