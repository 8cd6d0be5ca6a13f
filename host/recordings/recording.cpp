/*
 * Keeps the recordings of a run going from opening to last write. Recorder::open makes one
 * Recording for each path through open_recording, which picks the writer by the file name's
 * extension. Each completed conversion then reaches the recordings by conversion_completed, where
 * a recording first goes over to its next segment when that is due and then takes the conversion.
 * Writing out is paced by the host's steady clock in poll, but what is written is bounded by a cut
 * in machine time; finish writes the rest once. An error text in a recording's status is what
 * marks it as failed, and the other recordings go on without it.
 */
#include "host/recordings/recording.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <numeric>

#include "host/common/file_formats.h"
#include "host/common/messages.h"
#include "host/outputs/output_file.h"
#include "host/outputs/output_paths.h"
#include "host/recordings/recording_formats.h"

namespace host {

namespace {

// How often what a recording holds is written out, and how often a live run tells its progress.
constexpr std::int64_t kWriteIntervalNs = 1'000'000'000;
constexpr std::int64_t kProgressIntervalNs = 5'000'000'000;

// The steady clock, so that setting the host's time of day neither holds back nor hastens a write.
std::int64_t wall_ns() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

std::string no_format_reason(const std::string& path) {
    return "'" + path + "' has no recording format (the name ends in " +
           recording_extensions_text() + ")";
}

}  // namespace

// With `split` the names looked at are those of the first segment, because `path` itself is then
// only the pattern for the names. Later segments meet their own check when split_if_due creates
// them.
bool check_recording_path(const std::string& path, bool replace, bool split, std::string* error) {
    if (!recording_format_of(path).has_value()) {
        *error = no_format_reason(path);
        return false;
    }
    const std::string first = split ? segment_path(path, 1) : path;
    std::vector<std::string> names = {first};
    if (recording_format_of(path) == FileFormatId::csv) {
        names.push_back(first + ".json");  // the companion
    }
    for (const std::string& name : names) {
        if (!check_output_name(name, replace, error)) {
            return false;
        }
    }
    return true;
}

Recording::Recording(std::string path, machine::MachineTime start) : start_(start) {
    status_.path = std::move(path);
}

// Only the first reason is kept and told; later calls return at once. As failed() looks for a
// non-empty error, `reason` must not be empty.
void Recording::fail(const std::string& reason) {
    if (failed()) {
        return;
    }
    status_.error = reason;
    tell("--record: " + status_.path + ": " + reason +
         "; the recording stopped, what was written is kept");
}

std::unique_ptr<Recording> open_recording(const std::string& path, bool replace,
                                          machine::Machine& machine, const RecordingFacts& facts,
                                          const RecordingOptions& options, std::string* error) {
    const std::optional<FileFormatId> format = recording_format_of(path);
    if (!format.has_value()) {
        *error = no_format_reason(path);
        return nullptr;
    }
    // The library a form needs is opened before its file is made, so a refusal leaves none.
    const SndfileCalls* sndfile = nullptr;
    std::string why;
    // Only .wav asks for the library. For the other formats the left side is false and `sndfile`
    // stays null, so the dereference in the .wav case below is reached only with a loaded library.
    if (*format == FileFormatId::wav && (sndfile = sndfile_calls(&why)) == nullptr) {
        *error = "cannot write '" + path + "': " + why;
        return nullptr;
    }
    std::unique_ptr<OutputFile> file = create_growing_file(path, replace, error);
    if (!file) {
        return nullptr;
    }
    std::unique_ptr<Recording> recording;
    switch (*format) {
        case FileFormatId::csv:
            recording = make_csv_recording(std::move(file), machine, facts, replace, options);
            break;
        case FileFormatId::wav:
            recording = make_wav_recording(std::move(file), machine, facts, *sndfile);
            break;
        case FileFormatId::sigrok:
            recording = make_session_recording(std::move(file), machine, facts);
            break;
        case FileFormatId::raw:
            *error = no_format_reason(path);  // read, never written
            return nullptr;
    }
    // Set here for every format, since the makers of .wav and .sr are not given it. Later segments
    // and the marks file are created with it.
    recording->replace_ = replace;
    return recording;
}

std::unique_ptr<Recorder> Recorder::open(const std::vector<std::string>& paths, bool replace,
                                         machine::Machine& machine, RecordingFacts facts,
                                         const RecordingOptions& options, std::string* error) {
    const std::optional<SplitRule>& split = options.split;
    // Stamped once before the loop, so that all recordings of the run share one start in wall time
    // and one in machine time.
    facts.start_utc = std::chrono::system_clock::now();
    facts.start = machine.now();
    // A file size limit (ulimit -f) is then a write error like a full disk, not the end of the
    // host.
    std::signal(SIGXFSZ, SIG_IGN);
    // The constructor is private, so std::make_unique could not call it.
    std::unique_ptr<Recorder> recorder(new Recorder(machine));
    // New names first, the files to be replaced last: a name that cannot be made then refuses
    // the run before an existing file is lost. The recordings keep the order they were named in.
    std::vector<std::size_t> order(paths.size());
    std::iota(order.begin(), order.end(), std::size_t{0});
    // lstat looks at the name itself, so a symbolic link counts as existing even when its target
    // is gone. With old.csv, new.wav, old.sr, where only new.wav is missing, the order becomes 1,
    // 0, 2.
    std::stable_partition(order.begin(), order.end(), [&paths](std::size_t i) {
        struct stat info {};
        return ::lstat(paths[i].c_str(), &info) != 0;
    });
    // All slots exist from the start, so each recording can go to its own index whatever the order
    // of opening. Slots not reached yet are null, which the clean-up below has to test for.
    recorder->recordings_.resize(paths.size());
    for (const std::size_t i : order) {
        const std::string first = split.has_value() ? segment_path(paths[i], 1) : paths[i];
        std::unique_ptr<Recording> recording =
            open_recording(first, replace, machine, facts, options, error);
        if (!recording) {
            *error = "--record: " + *error;
            // Nothing runs: the files already made go again.
            for (const std::unique_ptr<Recording>& made : recorder->recordings_) {
                if (made) {
                    ::unlink(made->status().path.c_str());
                }
            }
            recorder->recordings_.clear();
            // The destructor of `recorder` runs on this return and calls finish(), which then has
            // nothing to do.
            recorder->finished_ = true;
            return nullptr;
        }
        if (split.has_value()) {
            // Segment 1 is already open under its own name; the path as given is handed over for
            // naming the segments after it.
            recording->split_by(*split, paths[i]);
            tell("--record: " + first + ": opened");
        }
        recorder->recordings_[i] = std::move(recording);
    }
    recorder->last_write_ns_ = wall_ns();
    recorder->last_progress_ns_ = recorder->last_write_ns_;
    return recorder;
}

Recorder::~Recorder() {
    finish();
}

// The split comes before the add, so a conversion that falls on or after a cut goes into the new
// segment. The time is read once and is the same for all recordings.
void Recorder::conversion_completed(const machine::Conversion& conversion) {
    const machine::MachineTime now = machine_.now();
    for (const std::unique_ptr<Recording>& recording : recordings_) {
        recording->split_if_due(now);
        recording->add(conversion, now);
    }
}

void Recorder::poll(bool live) {
    const std::int64_t now_ns = wall_ns();
    if (now_ns - last_write_ns_ >= kWriteIntervalNs) {
        // Set to the present time, not moved on by one interval, so a long pause between polls is
        // followed by one write and not by a burst of them.
        last_write_ns_ = now_ns;
        const machine::MachineTime cut = millisecond_of(machine_.now());
        for (const std::unique_ptr<Recording>& recording : recordings_) {
            recording->write_held(cut, false);
        }
    }
    if (live && now_ns - last_progress_ns_ >= kProgressIntervalNs) {
        last_progress_ns_ = now_ns;
        tell_progress();
    }
}

void Recorder::finish() {
    if (finished_) {
        return;
    }
    // Set before writing, so the destructor's call after an explicit finish() does nothing.
    finished_ = true;
    for (const std::unique_ptr<Recording>& recording : recordings_) {
        recording->write_held(machine_.now(), true);
    }
}

void Recorder::mark(machine::MachineTime at, std::string_view text) {
    for (const std::unique_ptr<Recording>& recording : recordings_) {
        recording->mark(at, text);
    }
}

void Recording::split_by(const SplitRule& rule, std::string path) {
    split_ = rule;
    split_path_ = std::move(path);
    segment_start_ = millisecond_of(start_);
}

void Recording::split_if_due(machine::MachineTime now) {
    // By length, one conversion after a gap can pass several cuts: with 10 s segments from 0 and a
    // conversion at 35 s, the loop cuts at 10, 20 and 30 s and opens three files. By size, the cut
    // becomes the new segment start, so the `cut <= segment_start_` test ends the loop and allows
    // one split per millisecond at most.
    while (split_.has_value() && !failed()) {
        machine::MachineTime cut{};
        if (split_->length.has_value()) {
            cut = segment_start_ + *split_->length;
            if (now < cut) {
                return;
            }
        } else {
            cut = millisecond_of(now);
            if (size_so_far() < split_->bytes || cut <= segment_start_) {
                return;
            }
        }
        // What belongs before the cut must go out while the old file is still the current one.
        write_held(cut, false);
        const std::string path = segment_path(split_path_, segment_ + 1);
        std::string error;
        std::unique_ptr<OutputFile> file = create_growing_file(path, replace_, &error);
        if (!file) {
            fail(error);
            return;
        }
        tell("--record: " + path + ": opened");
        if (!continue_in(std::move(file), cut)) {
            return;
        }
        // The status changes only once the new file has been taken over, so a failure above is
        // still told under the old segment's name.
        ++segment_;
        segment_start_ = cut;
        status_.path = path;
        status_.bytes = 0;
        // The next mark then opens a marks file named after the new segment.
        marks_.reset();
    }
}

void Recording::mark(machine::MachineTime at, std::string_view text) {
    // The marks file is made with the first mark, so a segment without marks has none. When it
    // cannot be made the recording itself goes on, and the next mark tries again.
    if (!marks_) {
        std::string error;
        marks_ = create_growing_file(status_.path + ".marks.csv", replace_, &error);
        if (!marks_) {
            tell("--record: " + error);
            return;
        }
        write_fully(marks_->fd(), "time_s,text\n", 12);
    }
    // The text as one CSV field: quoted, its quotes doubled, on one line.
    std::string row = machine_seconds(at) + ",\"";
    // The text say "hi" becomes "say ""hi""" in the file. A line break turns into a space, which
    // keeps one mark to one line.
    for (const char c : text) {
        row += c == '\n' || c == '\r' ? ' ' : c;
        if (c == '"') {
            row += '"';
        }
    }
    row += "\"\n";
    if (write_fully(marks_->fd(), row.data(), row.size()) < row.size()) {
        tell("--record: " + status_.path + ".marks.csv: " + std::strerror(errno));
    }
}

std::vector<RecordingStatus> Recorder::statuses() const {
    std::vector<RecordingStatus> all;
    for (const std::unique_ptr<Recording>& recording : recordings_) {
        all.push_back(recording->status());
    }
    return all;
}

bool Recorder::failed() const {
    for (const std::unique_ptr<Recording>& recording : recordings_) {
        if (recording->failed()) {
            return true;
        }
    }
    return false;
}

std::string Recorder::progress_text() const {
    std::string text;
    for (const std::unique_ptr<Recording>& recording : recordings_) {
        const RecordingStatus& s = recording->status();
        char line[512];
        std::snprintf(line, sizeof line, "--record: %s: %.3f s, %llu conversions, %llu bytes%s%s\n",
                      s.path.c_str(), static_cast<double>(s.recorded.count()) / 1e12,
                      static_cast<unsigned long long>(s.conversions),
                      static_cast<unsigned long long>(s.bytes),
                      s.error.empty() ? "" : "; stopped: ", s.error.c_str());
        text += line;
    }
    return text;
}

void Recorder::tell_progress() const {
    const std::string text = progress_text();
    for (std::size_t start = 0; start < text.size();) {
        const std::size_t end = text.find('\n', start);
        tell(std::string_view(text).substr(start, end - start));
        start = end + 1;
    }
}

}  // namespace host
