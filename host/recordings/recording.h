// Recordings of the board's A/D conversions (--record FILE): every conversion the board completes
// goes to each open recording, which writes it out in chunks as the run goes, so that a run that
// is killed leaves a readable file. The format comes from the file name's extension, what each
// holds is in the table of host/common/file_formats.h: .csv (rows), .wav (libsndfile) and .sr
// (libsigrok's srzip output).
// A write error (a full disk) stops that recording, says so once on stderr and keeps what was
// written; the program runs on and the host's exit code tells of it at the end.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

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
bool check_recording_path(const std::string& path, bool replace, std::string* error);

// One file being written.
class Recording {
  public:
    virtual ~Recording() = default;
    Recording(const Recording&) = delete;
    Recording& operator=(const Recording&) = delete;

    // A conversion reported at machine time `now`.
    virtual void add(const machine::Conversion& conversion, machine::MachineTime now) = 0;
    // Writes out what is held, up to `now`; `finishing` at the end of the run.
    virtual void write_held(machine::MachineTime now, bool finishing) = 0;

    [[nodiscard]] const RecordingStatus& status() const { return status_; }
    [[nodiscard]] bool failed() const { return !status_.error.empty(); }

  protected:
    Recording(std::string path, machine::MachineTime start);
    // Stops the recording with `reason` ("no space left on device"), told once on stderr.
    void fail(const std::string& reason);
    void note_time(machine::MachineTime now) { status_.recorded = now - start_; }

    RecordingStatus status_;
    machine::MachineTime start_{};
};

// Creates the file and the writer of its format; nullptr with a one-line reason. The writer
// reads the machine's timer for the frame rate of .wav and .sr.
std::unique_ptr<Recording> open_recording(const std::string& path, bool replace,
                                          machine::Machine& machine, std::string* error);

// Every recording of a run, as the board's one listener.
class Recorder final : public machine::ConversionListener {
  public:
    // Opens each file and listens to the machine's board (when one is fitted). nullptr with a
    // one-line reason when a file cannot be made; none is left listening then.
    static std::unique_ptr<Recorder> open(const std::vector<std::string>& paths, bool replace,
                                          machine::Machine& machine, std::string* error);
    ~Recorder();
    Recorder(const Recorder&) = delete;
    Recorder& operator=(const Recorder&) = delete;

    void conversion_completed(const machine::Conversion& conversion) override;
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
