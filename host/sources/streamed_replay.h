// Recordings replayed as they play: a channel's codes are read in blocks, a few blocks ahead of
// the machine by a thread of their own, so the memory a replay takes is the same for a minute and
// for a week, and the machine's thread waits for the disk only when the disk is slower than the
// run. A file plays from its start at a steady rate and loops, as the whole file would.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>

#include "host/common/aliasing.h"
#include "machine/board/signal_source.h"

namespace host {

// One channel of a recording, code after code, pass after pass.
class CodeBlocks {
  public:
    CodeBlocks() = default;
    CodeBlocks(const CodeBlocks&) = delete;
    CodeBlocks& operator=(const CodeBlocks&) = delete;
    virtual ~CodeBlocks() = default;

    // The codes of one pass.
    [[nodiscard]] virtual std::uint64_t length() const = 0;
    // The next codes.size() codes of the pass; fewer only when the file fails, with the reason.
    virtual std::size_t read(std::span<std::uint8_t> codes, std::string* error) = 0;
    // Back to the first code; false, with the reason, when that fails.
    virtual bool rewind(std::string* error) = 0;
};

// How a sample of the file becomes a code.
using FloatToCode = std::function<std::uint8_t(float)>;

// The number of the sample that plays at `t`. A whole-number rate is counted exactly, so sample
// k starts at exactly k / rate seconds.
std::uint64_t replay_sample_index(double rate_hz, machine::MachineTime t);

// `blocks` played at `rate_hz` from the start of the run; null, with the reason, when its first
// block cannot be read. A read that fails later holds the last code to the end of that pass and
// is told once on stderr.
std::shared_ptr<RatedFeed> play_streamed(std::unique_ptr<CodeBlocks> blocks, double rate_hz,
                                         const std::string& path, std::string* error);

// The readers of the forms that play as they are read (host/sources/*_blocks.cpp). Null, with a
// one-line reason, when the file is not of the form or cannot be played that way.
// Raw 8-bit samples: each byte is a code, or `code` of it when given.
std::unique_ptr<CodeBlocks> open_raw_blocks(const std::string& path, FloatToCode code,
                                            std::string* error);
// A WAV (or any file libsndfile reads): channel `channel`, and its own rate. `found` says what
// the file starts with, for the message when libsndfile reads no sound in it.
std::unique_ptr<CodeBlocks> open_wav_blocks(const std::string& path, unsigned channel,
                                            FloatToCode code, double* rate_hz,
                                            const std::string& found, std::string* error);
// A sigrok session (srzip, read with minizip): the `channel`-th analog channel and its rate (0
// when the session says none).
std::unique_ptr<CodeBlocks> open_session_blocks(const std::string& path, unsigned channel,
                                                FloatToCode code, double* rate_hz,
                                                std::string* error);

}  // namespace host
