// The files of samples the host writes (--record FILE) and replays (--input N=file:PATH), each
// format one entry: its name, its extension, how its content is known, what a recording in it
// holds and how it replays. The recorder, the replay and the manual page all read this table; the
// writer of a format is chosen by its id in the recordings, its reader in the replay.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace host {

enum class FileFormatId : std::uint8_t { csv, wav, sigrok, raw };

struct FileFormat {
    FileFormatId id;
    std::string_view name;       // "CSV"
    std::string_view extension;  // ".csv"; empty for the format known by no name
    // True when the start of a file shows it in this format whatever its name; nullptr when the
    // format is known by its extension alone.
    bool (*recognise)(std::span<const std::uint8_t> start);
    std::string_view recorded;  // what --record writes in it; empty when it is not written
    std::string_view replayed;  // what file:PATH reads of it
};

// Every format, in the order the manual lists them.
std::span<const FileFormat> file_formats();
const FileFormat& file_format(FileFormatId id);

// The format a recording of this name is written in, by its extension (any case); nullopt for
// a name no writer takes.
std::optional<FileFormatId> recording_format_of(std::string_view path);
// The format a file is replayed as: by its extension, else by its content, else raw samples.
FileFormatId replay_format_of(std::string_view path, std::span<const std::uint8_t> start);

// The extensions --record takes, for a message: ".csv, .wav or .sr".
std::string recording_extensions_text();

// The extension of `path` in lower case, with its dot: "Run.CSV" gives ".csv".
std::string lowercase_extension(std::string_view path);

}  // namespace host
