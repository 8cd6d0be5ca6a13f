/*
 * Gives the printer a stream to write to and settles that file when the run ends. The factories
 * set one of two strings, and connect reads them to choose between a named file, a numbered one
 * and none. The printer then calls open through the callback, and finish commits what open made.
 * An open failure is kept in open_error_ until finish reports it.
 */
#include "host/outputs/printer_capture.h"
#include "host/common/messages.h"

#include <cstdio>
#include <filesystem>

namespace host {

PrinterCapture PrinterCapture::named(std::string path) {
    PrinterCapture capture;
    capture.named_path_ = std::move(path);
    return capture;
}

PrinterCapture PrinterCapture::numbered_in(std::string directory) {
    PrinterCapture capture;
    // An empty string would mean "no file" to connect, so the current directory is spelled out.
    capture.numbered_directory_ = directory.empty() ? std::string(".") : std::move(directory);
    return capture;
}

// The callback holds `this`, so the capture must not be moved afterwards.
void PrinterCapture::connect(machine::PrinterConfig& config) {
    if (named_path_.empty() && numbered_directory_.empty()) {
        config.open_output = nullptr;
        return;
    }
    config.open_output = [this](std::string* path) { return open(path); };
    // A named file is there (empty) even when nothing is printed; a numbered one only for a print.
    config.open_at_start = !named_path_.empty();
}

std::FILE* PrinterCapture::open(std::string* path) {
    if (!named_path_.empty()) {
        *path = named_path_;
        file_ = OutputFile::open(named_path_, OutputName::named_by_user, &open_error_);
    } else {
        const std::filesystem::path directory(numbered_directory_);
        // The name for 7 is "tova-print-007.raw"; numbers above 999 simply get longer.
        file_ = OutputFile::create_first_free(
            [&directory](int n) {
                char name[32];
                std::snprintf(name, sizeof name, "tova-print-%03d.raw", n);
                return (directory / name).string();
            },
            &open_error_);
        if (file_) {
            *path = file_->path();
            tell("printer: writing to " + *path);
        }
    }
    return file_ ? file_->stream() : nullptr;
}

// Call it once: it lets go of the file, so a second call with bytes printed would report a
// failure.
bool PrinterCapture::finish(std::size_t bytes_printed, std::string* error) {
    std::string reason = open_error_;
    if (file_ && !file_->commit(&reason)) {
        file_.reset();
    }
    // With nothing printed there is nothing to lose, so even a failed open or commit counts as
    // complete.
    const bool complete = bytes_printed == 0 || (file_ && reason.empty());
    if (!complete) {
        *error = "printer: " + std::to_string(bytes_printed) +
                 " byte(s) printed, but the printout could not be written" +
                 (reason.empty() ? std::string() : ": " + reason);
    }
    file_.reset();
    return complete;
}

}  // namespace host
