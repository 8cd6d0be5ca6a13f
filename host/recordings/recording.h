// Recordings of the board's A/D conversions (--record FILE): every conversion the board completes
// goes to each open recording, which writes it out in chunks as the run goes, so that a run that
// is killed leaves a readable file. The format comes from the file name's extension (the table
// of host/common/file_formats.h):
//   .csv  one row per conversion: time_s,input,code,volts, its facts in FILE.json beside it
//   .wav  8 channels of unsigned 8-bit PCM, one frame per millisecond of machine time, the facts
//         in its bext chunk and INFO strings (libsndfile)
//   .sr   a sigrok session, analog channels in volts, one frame per millisecond, the facts in
//         its metadata (session_archive.h)
// Every recording is written up to the same machine time at each write, so that the progress
// of each tells the same time and conversions.
// A write error (a full disk) stops that recording, says so once on stderr and keeps what was
// written; the program runs on and the host's exit code tells of it at the end.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "host/outputs/output_file.h"
#include "host/recordings/recording_facts.h"
#include "host/recordings/recording_split.h"
#include "machine/board/conversion_listener.h"
#include "machine/machine.h"
#include "machine/machine_time.h"

namespace host {

// What the window's panel, the progress lines and --stats show of one recording.
struct RecordingStatus {
    std::string path;
    machine::Duration recorded{};  // machine time since the recording began
    std::uint64_t conversions = 0;
    std::uint64_t bytes = 0;  // in the file so far
    std::string error;        // why the recording stopped; empty while it goes on
};

// Looked at before the run: a known extension, a directory to write in, and no file of that name
// unless `replace`. False with a one-line reason.
// With `split`, the name looked at is the first segment's.
bool check_recording_path(const std::string& path, bool replace, bool split, std::string* error);

// How the recordings of a run are written.
struct RecordingOptions {
    std::optional<SplitRule> split;          // --record-split
    std::optional<machine::Duration> every;  // --every: a CSV is an interval log
    bool wide = false;                       // --wide: a CSV has a row per millisecond
};

// One file being written.
class Recording {
  public:
    virtual ~Recording() = default;
    Recording(const Recording&) = delete;
    Recording& operator=(const Recording&) = delete;

    // A conversion reported at machine time `now`.
    virtual void add(const machine::Conversion& conversion, machine::MachineTime now) = 0;
    // Writes out every conversion reported before `cut`; `finishing` at the end of the run,
    // when `cut` is its end and everything held goes out.
    virtual void write_held(machine::MachineTime cut, bool finishing) = 0;
    // A mark at machine time `at`, beside the recording in FILE.marks.csv (time_s,text).
    void mark(machine::MachineTime at, std::string_view text);
    // Goes on in numbered segments by `rule`, named after `path` (the recording's own name is
    // then segment 1's).
    void split_by(const SplitRule& rule, std::string path);
    // Before a conversion reported at `now`: ends the segment when it is due and opens the next.
    void split_if_due(machine::MachineTime now);

    [[nodiscard]] const RecordingStatus& status() const { return status_; }
    [[nodiscard]] bool failed() const { return !status_.error.empty(); }

  protected:
    Recording(std::string path, machine::MachineTime start);
    // Stops the recording with `reason` ("no space left on device"), told once on stderr.
    void fail(const std::string& reason);
    void note_time(machine::MachineTime now) { status_.recorded = now - start_; }
    // Everything reported before `cut` is written: the file is closed and the recording goes on
    // in `file` (new, empty). False after fail().
    virtual bool continue_in(std::unique_ptr<OutputFile> file, machine::MachineTime cut) = 0;
    // The bytes of the file so far, written or held.
    [[nodiscard]] virtual std::uint64_t size_so_far() const = 0;

    RecordingStatus status_;
    machine::MachineTime start_{};

  private:
    friend std::unique_ptr<Recording> open_recording(const std::string&, bool, machine::Machine&,
                                                     const RecordingFacts&, const RecordingOptions&,
                                                     std::string*);
    bool replace_ = false;  // files beside it may replace their like (--force)
    std::unique_ptr<OutputFile> marks_;
    std::optional<SplitRule> split_;
    std::string split_path_;  // the name the segments are named after
    int segment_ = 1;
    machine::MachineTime segment_start_{};
};

// Creates the file and the writer of its format; nullptr with a one-line reason.
std::unique_ptr<Recording> open_recording(const std::string& path, bool replace,
                                          machine::Machine& machine, const RecordingFacts& facts,
                                          const RecordingOptions& options, std::string* error);

// Every recording of a run, as a listener of the board's conversions.
class Recorder final : public machine::ConversionListener {
  public:
    // Opens each file. nullptr with a
    // one-line reason when a file cannot be made; none is left then.
    // `facts` without the start, which the recorder takes from the wall clock and the machine.
    static std::unique_ptr<Recorder> open(const std::vector<std::string>& paths, bool replace,
                                          machine::Machine& machine, RecordingFacts facts,
                                          const RecordingOptions& options, std::string* error);
    ~Recorder();
    Recorder(const Recorder&) = delete;
    Recorder& operator=(const Recorder&) = delete;

    void conversion_completed(const machine::Conversion& conversion) override;
    // A mark with `text` at machine time `at`, into every recording.
    void mark(machine::MachineTime at, std::string_view text);
    // Called now and then during the run: writes what is held once a second of wall time and,
    // when `live`, tells the progress on stderr every few seconds.
    void poll(bool live);
    // Writes the rest and closes the files.
    void finish();

    [[nodiscard]] std::vector<RecordingStatus> statuses() const;
    [[nodiscard]] bool failed() const;
    // One line per recording: "--record: F.csv: 2.000 s, 2000 conversions, 51234 bytes".
    [[nodiscard]] std::string progress_text() const;
    // The same on stderr, in the host's voice.
    void tell_progress() const;

  private:
    explicit Recorder(machine::Machine& machine) : machine_(machine) {}

    machine::Machine& machine_;
    std::vector<std::unique_ptr<Recording>> recordings_;
    std::int64_t last_write_ns_ = 0;     // host steady clock
    std::int64_t last_progress_ns_ = 0;  // host steady clock
    bool finished_ = false;
};

}  // namespace host
