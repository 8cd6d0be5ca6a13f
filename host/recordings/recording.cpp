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

std::int64_t wall_ns() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// Every file a recording writes is made here, as a stream at its own name from the start so that
// a run that is killed leaves it there, under the outputs' one rule (host/outputs/output_file.h).
std::unique_ptr<OutputFile> create_recording_file(const std::string& path, bool replace,
                                                  std::string* error) {
    return OutputFile::open_stream(path, replace, error);
}

std::string no_format_reason(const std::string& path) {
    return "'" + path + "' has no recording format (the name ends in " +
           recording_extensions_text() + ")";
}

}  // namespace

bool check_recording_path(const std::string& path, bool replace, std::string* error) {
    if (!recording_format_of(path).has_value()) {
        *error = no_format_reason(path);
        return false;
    }
    return check_output_name(path, replace, error);
}

Recording::Recording(std::string path, machine::MachineTime start) : start_(start) {
    status_.path = std::move(path);
}

void Recording::fail(const std::string& reason) {
    if (failed()) {
        return;
    }
    status_.error = reason;
    tell("--record: " + status_.path + ": " + reason +
         "; the recording stopped, what was written is kept");
}

std::size_t write_fully(int fd, const void* data, std::size_t size) {
    const auto* bytes = static_cast<const char*>(data);
    std::size_t done = 0;
    while (done < size) {
        const ssize_t n = ::write(fd, bytes + done, size - done);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            if (n == 0) {
                errno = ENOSPC;
            }
            break;
        }
        done += static_cast<std::size_t>(n);
    }
    return done;
}

std::unique_ptr<Recording> open_recording(const std::string& path, bool replace,
                                          machine::Machine& machine, std::string* error) {
    const std::optional<FileFormatId> format = recording_format_of(path);
    if (!format.has_value()) {
        *error = no_format_reason(path);
        return nullptr;
    }
    std::unique_ptr<OutputFile> file = create_recording_file(path, replace, error);
    if (!file) {
        return nullptr;
    }
    switch (*format) {
        case FileFormatId::csv:
            return make_csv_recording(std::move(file), machine.now());
        case FileFormatId::wav:
            return make_wav_recording(std::move(file), machine);
        case FileFormatId::sigrok:
            // The file stays, empty, until libsigrok writes the session in its place.
            file.reset();
            return make_sigrok_recording(path, machine, error);
        case FileFormatId::raw:
            break;  // read, never written
    }
    return nullptr;
}

std::unique_ptr<Recorder> Recorder::open(const std::vector<std::string>& paths, bool replace,
                                         machine::Machine& machine, std::string* error) {
    // A file size limit (ulimit -f) is then a write error like a full disk, not the end of the
    // host.
    std::signal(SIGXFSZ, SIG_IGN);
    std::unique_ptr<Recorder> recorder(new Recorder(machine));
    // New names first, the files to be replaced last: a name that cannot be made then refuses
    // the run before an existing file is lost. The recordings keep the order they were named in.
    std::vector<std::size_t> order(paths.size());
    std::iota(order.begin(), order.end(), std::size_t{0});
    std::stable_partition(order.begin(), order.end(), [&paths](std::size_t i) {
        struct stat info {};
        return ::lstat(paths[i].c_str(), &info) != 0;
    });
    recorder->recordings_.resize(paths.size());
    for (const std::size_t i : order) {
        std::unique_ptr<Recording> recording = open_recording(paths[i], replace, machine, error);
        if (!recording) {
            *error = "--record: " + *error;
            // Nothing runs: the files already made go again.
            for (const std::unique_ptr<Recording>& made : recorder->recordings_) {
                if (made) {
                    ::unlink(made->status().path.c_str());
                }
            }
            recorder->recordings_.clear();
            recorder->finished_ = true;
            return nullptr;
        }
        recorder->recordings_[i] = std::move(recording);
    }
    if (machine.board() != nullptr) {
        machine.board()->set_conversion_listener(recorder.get());
    }
    recorder->last_write_ns_ = wall_ns();
    recorder->last_progress_ns_ = recorder->last_write_ns_;
    return recorder;
}

Recorder::~Recorder() {
    finish();
}

void Recorder::conversion_completed(const machine::Conversion& conversion) {
    const machine::MachineTime now = machine_.now();
    for (const std::unique_ptr<Recording>& recording : recordings_) {
        recording->add(conversion, now);
    }
}

void Recorder::poll(bool live) {
    const std::int64_t now_ns = wall_ns();
    if (now_ns - last_write_ns_ >= kWriteIntervalNs) {
        last_write_ns_ = now_ns;
        for (const std::unique_ptr<Recording>& recording : recordings_) {
            recording->write_held(machine_.now(), false);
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
    finished_ = true;
    if (machine_.board() != nullptr) {
        machine_.board()->set_conversion_listener(nullptr);
    }
    for (const std::unique_ptr<Recording>& recording : recordings_) {
        recording->write_held(machine_.now(), true);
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
