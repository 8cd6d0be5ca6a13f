/*
 * Checks how a file's format is chosen. For replay a known extension decides, then the first
 * bytes, and what neither settles is raw. For recording the extension alone decides, and a name
 * without a writer gives no format. Both rest on one table of formats, whose entries are checked
 * last.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "host/common/file_formats.h"

namespace {

using host::FileFormatId;

std::vector<std::uint8_t> bytes_of(std::string_view text) {
    return {text.begin(), text.end()};
}

struct ReplayCase {
    const char* path;
    const char* start;
    FileFormatId format;
};

TEST(FileFormats, ReplayKnowsAFileByItsNameThenByItsContent) {
    // The length is given because the header holds NUL bytes, and a C string would end at the
    // first.
    const std::string wave("RIFF\x24\0\0\0WAVEfmt ", 16);
    const ReplayCase cases[] = {
        {"take.wav", "anything", FileFormatId::wav},
        {"TAKE.WAV", "", FileFormatId::wav},
        {"take.csv", "time_s,input,code,volts\n", FileFormatId::csv},
        {"take.Csv", wave.c_str(), FileFormatId::csv},
        {"take.sr", "PK\x03\x04", FileFormatId::sigrok},
        {"take.bin", "\x80\x81\x82", FileFormatId::raw},
        {"take", "RIFF", FileFormatId::raw},
        {"dir.d/take", "", FileFormatId::raw},
    };
    for (const ReplayCase& c : cases) {
        EXPECT_EQ(host::replay_format_of(c.path, bytes_of(c.start)), c.format) << c.path;
    }
    // An unknown extension leaves the choice to the content. The full 16 bytes matter: "RIFF"
    // alone was raw above.
    EXPECT_EQ(host::replay_format_of("take.bin", bytes_of(wave)), FileFormatId::wav);
}

TEST(FileFormats, RecordingsAreWrittenInTheFormatsWithAWriter) {
    const std::pair<const char*, std::optional<FileFormatId>> cases[] = {
        {"run.csv", FileFormatId::csv}, {"Run.CSV", FileFormatId::csv},
        {"run.wav", FileFormatId::wav}, {"run.sr", FileFormatId::sigrok},
        {"run.raw", std::nullopt},      {"run", std::nullopt},
        {"run.csv.gz", std::nullopt},
    };
    // Only the last extension counts, in upper or lower case, so run.csv.gz is no CSV file.
    for (const auto& [path, format] : cases) {
        EXPECT_EQ(host::recording_format_of(path), format) << path;
    }
    EXPECT_EQ(host::recording_extensions_text(), ".csv, .wav or .sr");
}

TEST(FileFormats, EachEntrySaysHowItReplaysAndStandsAtItsId) {
    for (const host::FileFormat& format : host::file_formats()) {
        // Comparing addresses shows that the lookup returns the table's own entry, not an equal
        // one elsewhere.
        EXPECT_EQ(&host::file_format(format.id), &format) << format.name;
        EXPECT_FALSE(format.replayed.empty()) << format.name;
        // An entry has both an extension and a text on recording, or neither.
        EXPECT_EQ(format.recorded.empty(), format.extension.empty()) << format.name;
    }
}

}  // namespace
