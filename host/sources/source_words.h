// What feeds an A/D input, in the words of `--input N=SOURCE` and the script line
// `board input N=SOURCE`:
//   const:V                          a fixed code V, 0..255
//   sine:HZ[:AMPLITUDE[:OFFSET]]     a wave in codes (default 127.5 each: the full range);
//   triangle:...  square:...  ramp:...
//   noise[:SEED]                     uniform codes, the same for the same seed (default 1)
//   dac:K                            D/A output K (0..3), as through a loopback jig
//   file:PATH[#CHANNEL][:RATE_HZ]    a recording, by its form (host/sources/replay.h)
//   pipe:PATH[#CHANNEL][:RATE_HZ]    a live stream of raw u8 or CSV lines from a FIFO
//   -[#CHANNEL][:RATE_HZ]            the same from standard input (host/sources/live_sources.h)
//   sigrok:DRIVER[:KEY=VALUE...][#CHANNEL]
//                                    an instrument libsigrok drives, its CHANNEL-th analog
//                                    channel; KEY=VALUE are the driver's scan and device options
//                                    (conn=..., samplerate=...) and range=LOW..HIGH, the volts
//                                    that give codes 0..255 (default 0..5)
//   audio[:DEVICE][#CHANNEL]         a live sound card (host/sources/audio_capture.h)
// The parse checks the words alone; opening reads the file or starts the device.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "machine/board/signal_source.h"

namespace host {

struct SourceWords {
    enum class Kind : std::uint8_t { generator, file, pipe, standard_input, sigrok, audio };
    Kind kind = Kind::generator;
    machine::SignalSource generator;  // const, the waves, noise, dac
    std::string path;                 // file, pipe
    std::optional<unsigned> channel;  // #CHANNEL, counted from 0
    std::optional<double> rate_hz;    // file, pipe, standard input
    std::string device;               // audio (empty: the default device); sigrok: the driver
    std::vector<std::pair<std::string, std::string>> options;  // sigrok, as written
    double volts_low = 0.0;                                    // sigrok: code 0
    double volts_high = 5.0;                                   // sigrok: code 255

    // Follows the wall clock: a run with such an input runs in real time.
    [[nodiscard]] bool live() const { return kind != Kind::generator && kind != Kind::file; }
};

// nullopt with a one-line reason in `error` for words that name no source.
std::optional<SourceWords> parse_source_words(std::string_view text, std::string* error);

// The one spelling of a source in the command line's words, defaults left out: "sine:1",
// "file:take.wav#1:8000", "audio#1".
std::string canonical_text(const SourceWords& words);

// The source for the board, its file read or its device started; nullopt with a one-line
// reason in `error` when that cannot be done.
std::optional<machine::SignalSource> open_source(const SourceWords& words, std::string* error);

// Both steps: the source the words name, opened.
std::optional<machine::SignalSource> parse_source(std::string_view text, std::string* error);

}  // namespace host
