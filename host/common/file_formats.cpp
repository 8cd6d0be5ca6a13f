/*
 * Holds one constant table of sample file formats and answers lookups from it: by id, by the name
 * a recording is given, or by a replayed file's name and first bytes. Both name lookups go through
 * lowercase_extension, so ".WAV" and ".wav" find the same entry. The table's order matters: it is
 * the index file_format uses, checked at compile time, and the order in which entries are tried
 * and listed.
 */
#include "host/common/file_formats.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <filesystem>

namespace host {

namespace {

// The tag stands at bytes 0..3 and the form type at 8..11, with a size between them that is not
// looked at. The length test comes first and keeps both comparisons inside the span.
bool is_riff_wave(std::span<const std::uint8_t> start) {
    constexpr std::string_view kRiff = "RIFF";
    constexpr std::string_view kWave = "WAVE";
    return start.size() >= 12 && std::equal(kRiff.begin(), kRiff.end(), start.begin()) &&
           std::equal(kWave.begin(), kWave.end(), start.begin() + 8);
}

// An empty extension or an empty recorded text is a mark the lookups skip. The raw entry has both,
// so it is neither matched by name nor offered for recording.
constexpr std::array kFormats{
    FileFormat{FileFormatId::csv, "CSV", ".csv", nullptr,
               "One row per conversion, time_s,input,code,volts: the time to the microsecond, "
               "the volts in hundredths as boardtest shows them (255 is 5.00).",
               "A header, after any comment lines (; or #, as sigrok-cli writes them); ',', ';' "
               "or tab between values, a decimal comma with ';' or tab, units in brackets "
               "(Time [ms], CH1 [mV]). A time column, or rows at RATE_HZ or at the comments' "
               "Samplerate. #N is the N-th value column (volts, or codes in a column named "
               "code) or #NAME a column by its name; the recorder's own rows by input (#N its "
               "input N). Each row holds from its time until the next; read as it plays."},
    FileFormat{FileFormatId::wav, "WAV", ".wav", is_riff_wave,
               "Eight channels of unsigned 8-bit PCM, one frame per tick of the 8253 (1000 a "
               "second when its counter 0 does not run), each input at its last code.",
               "Any PCM or float WAV libsndfile reads (also under another name), channel #N, "
               "full scale giving codes 0..255; looped; read as it plays."},
    FileFormat{FileFormatId::sigrok, "sigrok session", ".sr", nullptr,
               "A sigrok session (srzip) with analog channels AD0..AD7 in volts, one frame per "
               "tick of the 8253 as in WAV.",
               "Its analog channel #N, volts 0..5 (or range=LOW..HIGH) giving codes 0..255; "
               "looped; read as it plays (its metadata checked first: more than 4096 analog "
               "channels is no session)."},
    FileFormat{FileFormatId::raw, "raw", "", nullptr, "",
               "Any other file: unsigned 8-bit samples, RATE_HZ a second (default 1000), one "
               "channel, #0; looped; read as it plays."},
};

// file_format(id) finds an entry at its id's place.
constexpr bool in_id_order() {
    for (std::size_t n = 0; n < kFormats.size(); ++n) {
        if (static_cast<std::size_t>(kFormats[n].id) != n) {
            return false;
        }
    }
    return true;
}
static_assert(in_id_order());

}  // namespace

std::span<const FileFormat> file_formats() {
    return kFormats;
}

const FileFormat& file_format(FileFormatId id) {
    // Indexes without a bounds check, so each id needs its entry in the table.
    return kFormats[static_cast<std::size_t>(id)];
}

std::optional<FileFormatId> recording_format_of(std::string_view path) {
    const std::string extension = lowercase_extension(path);
    for (const FileFormat& format : kFormats) {
        // A path without an extension gives "", which equals the raw entry's; the test of recorded
        // keeps it from matching.
        if (!format.recorded.empty() && format.extension == extension) {
            return format.id;
        }
    }
    return std::nullopt;
}

FileFormatId replay_format_of(std::string_view path, std::span<const std::uint8_t> start) {
    const std::string extension = lowercase_extension(path);
    // The name wins over the content: a file named x.csv that starts as a WAV still replays as
    // CSV. Without the empty test, a path with no extension would match raw here and its content
    // would not be tried.
    for (const FileFormat& format : kFormats) {
        if (!format.extension.empty() && format.extension == extension) {
            return format.id;
        }
    }
    for (const FileFormat& format : kFormats) {
        if (format.recognise != nullptr && format.recognise(start)) {
            return format.id;
        }
    }
    return FileFormatId::raw;
}

std::string recording_extensions_text() {
    std::string text;
    std::size_t left = static_cast<std::size_t>(std::count_if(
        kFormats.begin(), kFormats.end(), [](const FileFormat& f) { return !f.recorded.empty(); }));
    for (const FileFormat& format : kFormats) {
        if (format.recorded.empty()) {
            continue;
        }
        text += format.extension;
        --left;
        // left now counts the extensions still to come: with three, 2 gives ", ", then 1 gives "
        // or ", then 0 gives nothing.
        text += left > 1 ? ", " : left == 1 ? " or " : "";
    }
    return text;
}

std::string lowercase_extension(std::string_view path) {
    std::string extension = std::filesystem::path(path).extension().string();
    // The lambda takes unsigned char because tolower is undefined for the negative values a plain
    // char can hold in a non-ASCII name.
    std::transform(extension.begin(), extension.end(), extension.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return extension;
}

}  // namespace host
