// The ring that hands live samples to the board by machine time, and the CSV rows of files and
// streams. Samples are pushed here from the test's own thread; time passes only as machine time.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "host/sources/csv_samples.h"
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

struct CsvCase {
    const char* header;
    std::optional<unsigned> channel;
    const char* row;
    std::int64_t time_ps;
    int code;
};

class CsvRows : public testing::TestWithParam<CsvCase> {};

TEST_P(CsvRows, GiveTheSampleOfTheirColumn) {
    const CsvCase& c = GetParam();
    std::string error;
    std::optional<CsvSamples> csv =
        CsvSamples::from_header(c.header, c.channel, 1000, true, &error);
    ASSERT_TRUE(csv.has_value()) << error;
    CsvSamples::Row row;
    ASSERT_EQ(csv->read_row(c.row, row, &error), CsvSamples::Outcome::sample) << error;
    EXPECT_EQ(row.time_ps, c.time_ps);
    EXPECT_EQ(row.code, c.code);
}

INSTANTIATE_TEST_SUITE_P(
    Forms, CsvRows,
    testing::Values(CsvCase{"time_s,input,code,volts", 3, "12.345678,3,201,3.94",
                            12'345'678'000'000, 201},
                    CsvCase{"time_s,v", std::nullopt, "0.5,2.5", 500 * kMs, 128},
                    CsvCase{"time_ms,a,b", 1, "1.5, 0, 5", 1'500'000'000, 255},
                    CsvCase{"time_us,probe_code", 0, "250,42", 250'000'000, 42},
                    CsvCase{"time,x", 0, "1e-3,5", kMs, 255}));

TEST(CsvSamples, RecordersRowsOfAnotherInputAreSkipped) {
    std::string error;
    std::optional<CsvSamples> csv =
        CsvSamples::from_header("time_s,input,code,volts", 2, 1000, true, &error);
    ASSERT_TRUE(csv.has_value());
    CsvSamples::Row row;
    EXPECT_EQ(csv->read_row("0.001000,1,99,1.94", row, &error), CsvSamples::Outcome::other_input);
    EXPECT_EQ(csv->read_row("0.001000,x,99,1.94", row, &error), CsvSamples::Outcome::bad);
}

TEST(CsvSamples, HeaderWithoutWhatIsNeededIsRefused) {
    std::string error;
    EXPECT_FALSE(CsvSamples::from_header("a,b", 0, 1000, true, &error).has_value());
    EXPECT_NE(error.find("names no time column"), std::string::npos) << error;
    EXPECT_FALSE(CsvSamples::from_header("time_s,a", 1, 1000, true, &error).has_value());
    EXPECT_NE(error.find("none #1"), std::string::npos) << error;
    // A stream may go by its rate.
    EXPECT_TRUE(CsvSamples::from_header("a,b", 1, 1000, false, &error).has_value());
}

}  // namespace
}  // namespace host
