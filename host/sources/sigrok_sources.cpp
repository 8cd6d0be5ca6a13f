// An instrument through the sigrok support: the module runs the device's session on its own
// thread and hands over its volts, which this feed turns into codes stamped at the device's rate.
#include "host/sources/sigrok_sources.h"

#include <atomic>

#include "host/common/aliasing.h"
#include "host/common/input_scale.h"
#include "host/sources/sample_stream.h"
#include "host/sources/sigrok_support.h"

namespace host {

namespace {

// Codes wait here at most a second's worth at 64 kHz; a device's samples are never held back.
constexpr std::size_t kDeviceCapacity = 1U << 16;
// An instrument sends in blocks: play them this far behind the newest, and tie its clock again
// when it runs further ahead than kMaxLag.
constexpr machine::Duration kDeviceDelay = machine::milliseconds(250);
constexpr machine::Duration kMaxLag = machine::milliseconds(1000);

class SigrokDevice final : public RatedFeed {
  public:
    SigrokDevice(const SourceWords& words, const sigrok::Interface& support, sigrok::Device* device,
                 double rate_hz)
        : support_(support),
          device_(device),
          rate_hz_(rate_hz),
          stream_(canonical_text(words), {kDeviceDelay, kMaxLag}, kDeviceCapacity, 0),
          low_(words.description.range.value_or(ValueSpan{}).low),
          high_(words.description.range.value_or(ValueSpan{}).high) {}
    ~SigrokDevice() override { support_.close(device_); }
    SigrokDevice(const SigrokDevice&) = delete;
    SigrokDevice& operator=(const SigrokDevice&) = delete;

    bool start(std::string* error) {
        sigrok::DeviceSink sink;
        sink.self = this;
        sink.rate = [](void* self, double hz) { static_cast<SigrokDevice*>(self)->take_rate(hz); };
        sink.volts = [](void* self, const float* volts, std::size_t count) {
            static_cast<SigrokDevice*>(self)->take_volts(volts, count);
        };
        sink.ended = [](void* self) {
            static_cast<SigrokDevice*>(self)->stream_.end("the device stopped sending");
        };
        return support_.start(device_, sink, error);
    }

    std::uint8_t sample_at(machine::MachineTime t) override { return stream_.sample_at(t); }
    [[nodiscard]] std::optional<double> samples_per_second() const override {
        return shown_rate_hz_.load(std::memory_order_relaxed);
    }

  private:
    // On the module's thread.
    void take_rate(double hz) {
        rate_hz_ = hz;
        shown_rate_hz_.store(rate_hz_, std::memory_order_relaxed);
    }
    void take_volts(const float* volts, std::size_t count) {
        for (std::size_t n = 0; n < count; ++n) {
            const auto time =
                static_cast<std::int64_t>(static_cast<double>(count_++) * 1e12 / rate_hz_);
            stream_.push({time, code_of_volts(volts[n], low_, high_)});
        }
    }

    const sigrok::Interface& support_;
    sigrok::Device* device_;
    double rate_hz_;
    std::atomic<double> shown_rate_hz_{rate_hz_};  // for the machine's thread
    SampleStream stream_;
    double low_;
    double high_;
    std::uint64_t count_ = 0;
};

}  // namespace

std::shared_ptr<machine::SampleFeed> open_sigrok_device(const SourceWords& words,
                                                        std::string* error) {
    std::string why;
    const sigrok::Interface* support = sigrok_support(&why);
    if (support == nullptr) {
        *error = "sigrok:" + words.device + ": " + why;
        return nullptr;
    }
    const sigrok::DeviceRequest request{words.device, words.channel.value_or(0), words.options};
    double rate_hz = 0;
    sigrok::Device* device = support->open(request, &rate_hz, error);
    if (device == nullptr) {
        return nullptr;
    }
    auto feed = std::make_shared<SigrokDevice>(words, *support, device, rate_hz);
    std::string reason;
    if (!feed->start(&reason)) {
        *error = "sigrok driver \"" + words.device + "\": " + reason;
        return nullptr;
    }
    return feed;
}

}  // namespace host
