// What feeds an A/D input, in the words of `--input N=SOURCE` and the script line
// `board input N=SOURCE`:
//   const:V                          a fixed code V, 0..255
//   sine:HZ[:AMPLITUDE[:OFFSET]]     a wave in codes (default 127.5 each: the full range);
//   triangle:...  square:...  ramp:...
//   noise[:SEED]                     uniform codes, the same for the same seed (default 1)
//   dac:K                            D/A output K (0..3), as through a loopback jig
//   file:PATH[#CHANNEL][:RATE_HZ]    a recording, by its form (host/sources/replay.h)
//   pipe:PATH[#CHANNEL][:RATE_HZ]    a live stream of raw u8 or CSV lines from a FIFO
//   -[#CHANNEL][:RATE_HZ]            the same from standard input (host/sources/stream_reader.h)
//   sigrok:DRIVER[#CHANNEL][:KEY=VALUE...]
//                                    an instrument libsigrok drives, its CHANNEL-th analog
//                                    channel (#CHANNEL may also come last); KEY=VALUE are the
//                                    driver's scan and device options (conn=..., samplerate=...)
//   audio[:DEVICE][#CHANNEL]         a live sound card (host/sources/audio_capture.h)
// CHANNEL counts from 0; a CSV file (PATH ending in .csv), a pipe and standard input also take a
// column's name (#temp), a sigrok session (.sr) a channel's (#A1). Every source may end in range=,
// name= and scale= fields, what the input measures (host/common/input_description.h); a generator's
// amplitude is in codes, so it takes no range=. A stream or a file named by several inputs is read
// once (host/sources/ stream_reader.h, host/sources/streamed_replay.h, host/sources/csv_replay.h);
// an instrument is host/sources/sigrok_sources.h. The parse checks the words alone; opening reads
// the file or starts the device.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "host/common/input_description.h"
#include "machine/board/signal_source.h"

namespace host {

struct SourceWords {
    enum class Kind : std::uint8_t { generator, file, pipe, standard_input, sigrok, audio };
    Kind kind = Kind::generator;
    machine::SignalSource generator;  // const, the waves, noise, dac
    std::string path;                 // file, pipe
    std::optional<unsigned> channel;  // #CHANNEL, counted from 0
    std::string channel_name;         // #CHANNEL, a column's name
    std::optional<double> rate_hz;    // file, pipe, standard input
    std::string device;               // audio (empty: the default device); sigrok: the driver
    std::vector<std::pair<std::string, std::string>> options;  // sigrok, as written
    InputDescription description;                              // range=, name=, scale=

    // Follows the wall clock: a run with such an input runs in real time.
    [[nodiscard]] bool live() const { return kind != Kind::generator && kind != Kind::file; }
};

// nullopt with a one-line reason in `error` for words that name no source.
std::optional<SourceWords> parse_source_words(std::string_view text, std::string* error);

// The one spelling of a source in the command line's words, defaults left out: "sine:1",
// "file:take.wav#1:8000", "audio#1", "sigrok:demo#1:range=-10..10:name=probe".
std::string canonical_text(const SourceWords& words);
// The same without the range=, name= and scale= fields: "sigrok:demo#1".
std::string source_text(const SourceWords& words);

// The source for the board, its file read or its device started; nullopt with a one-line
// reason in `error` when that cannot be done.
std::optional<machine::SignalSource> open_source(const SourceWords& words, std::string* error);

// Words that are taken but likely not what was meant, in one line: a wave beyond the board's
// codes 0..255 ("the wave spans codes -372.5..627.5, beyond the board's 0..255: it is clipped").
std::optional<std::string> doubtful_source_note(const SourceWords& words);

// Both steps: the source the words name, opened.
std::optional<machine::SignalSource> parse_source(std::string_view text, std::string* error);

}  // namespace host
