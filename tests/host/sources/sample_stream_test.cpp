// The ring that hands live samples to the board by machine time. Samples are pushed here from
// the test's own thread; time passes only as machine time.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "host/sources/sample_stream.h"

namespace host {
namespace {

using machine::MachineTime;
using machine::milliseconds;

MachineTime at_ms(std::int64_t ms) {
    return machine::after_power_on(milliseconds(ms));
}

constexpr std::int64_t kMs = 1'000'000'000;

// A stream plays from its first sample on, at the samples' own pace.
TEST(SampleStream, StreamPlaysFromItsFirstSampleAtItsPace) {
    SampleStream stream("pipe:test", {}, 16, 128);
    EXPECT_EQ(stream.sample_at(at_ms(5)), 128) << "nothing yet: the idle code";
    for (int k = 0; k < 4; ++k) {
        ASSERT_TRUE(stream.push({k * 10 * kMs, static_cast<std::uint8_t>(10 + k)}));
    }
    struct Case {
        std::int64_t at_ms;
        int code;
    };
    // Tied at 100 ms to the first sample: sample k plays from 100 + 10k ms.
    for (const Case c : {Case{100, 10}, Case{109, 10}, Case{110, 11}, Case{125, 12}, Case{131, 13},
                         Case{500, 13}}) {
        EXPECT_EQ(stream.sample_at(at_ms(c.at_ms)), c.code) << c.at_ms;
    }
}

// A device plays `delay` behind its newest sample and is tied again when it runs too far ahead.
TEST(SampleStream, DeviceKeepsItsDelayAndDropsWhatItRanAhead) {
    SampleStream device("audio#0", {milliseconds(20), milliseconds(100)}, 1024, 128);
    for (int k = 0; k <= 50; ++k) {
        device.push({k * kMs, static_cast<std::uint8_t>(k)});
    }
    EXPECT_EQ(device.sample_at(at_ms(0)), 30) << "50 ms newest, 20 ms behind";
    EXPECT_EQ(device.sample_at(at_ms(5)), 35);
    // The card's clock runs ahead: 300 ms of samples in no machine time.
    for (int k = 51; k <= 350; ++k) {
        device.push({k * kMs, static_cast<std::uint8_t>(k % 256)});
    }
    EXPECT_EQ(device.sample_at(at_ms(6)), 330 % 256) << "tied again, 20 ms behind";
}

TEST(SampleStream, FullRingRefusesASample) {
    SampleStream stream("pipe:test", {}, 4, 0);
    for (int k = 0; k < 4; ++k) {
        EXPECT_TRUE(stream.push({k, 1}));
    }
    EXPECT_FALSE(stream.push({4, 1}));
}

TEST(SampleStream, EndedStreamHoldsItsLastCode) {
    SampleStream stream("pipe:test", {}, 8, 128);
    stream.push({0, 77});
    stream.end("the writer closed it");
    testing::internal::CaptureStderr();
    EXPECT_EQ(stream.sample_at(at_ms(1)), 77);
    EXPECT_EQ(stream.sample_at(at_ms(2)), 77);
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "pipe:test: the writer closed it; the input holds its last code, 77\n");
}

TEST(CodeScales, VoltsAndFullScale) {
    EXPECT_EQ(code_of_volts(0, 0, 5), 0);
    EXPECT_EQ(code_of_volts(2.5, 0, 5), 128);
    EXPECT_EQ(code_of_volts(5, 0, 5), 255);
    EXPECT_EQ(code_of_volts(7, 0, 5), 255);
    EXPECT_EQ(code_of_volts(-1, 0, 5), 0);
    EXPECT_EQ(code_of_volts(0, -10, 10), 128);
    EXPECT_EQ(code_of_full_scale(-1.0), 0);
    EXPECT_EQ(code_of_full_scale(0.0), 128);
    EXPECT_EQ(code_of_full_scale(1.0), 255);
    // Unsigned 8-bit samples come back as they were: libsndfile reads u8 c as (c - 128) / 128.
    for (int c = 0; c < 256; ++c) {
        EXPECT_EQ(code_of_full_scale((c - 128) / 128.0), c);
    }
}

}  // namespace
}  // namespace host
