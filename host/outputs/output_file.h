// The files the host writes for the user: captures, recordings, pictures and dumps, all under one
// rule.
//
//   - A name the user gave (--screenshot, --text-dump, --state-dump, --printer, --window-shot,
//     --record, the script's screenshot/text/state) that exists already is replaced only when
//     the user said --force, or when this run wrote it itself; a link of that name is then
//     replaced, never written through.
//   - A name the host derives (F-1.png, F-2.png ... of --printout-png, a numbered capture, a
//     timed screenshot) never replaces anything, --force or not.
//   - A whole file (a picture, a dump, the --printer capture) is written to a temporary file
//     beside its name and renamed into place once complete and on the disk, so a failed write
//     leaves nothing new and the old file as it was. A stream (a recording, a numbered capture)
//     is made new at its own name, so a run that is killed leaves it there.
//   - A character device (/dev/null) is written as it is; a FIFO only when it is being read
//     (opened without waiting for a reader); any other kind of file is refused.
#pragma once

#include <cstdint>
#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

namespace host {

enum class OutputKind : std::uint8_t;

enum class OutputName {
    chosen_by_host,  // derived by the host: never replaces anything
    named_by_user,   // may replace an existing file of that name under --force
};

// --force for every output of the process: set once, from the options, before the run.
void set_outputs_may_replace(bool may_replace);
[[nodiscard]] bool outputs_may_replace();

class OutputFile {
  public:
    // A whole file: null, with the reason, when it cannot be made under the rule above.
    static std::unique_ptr<OutputFile> open(const std::string& path, OutputName name,
                                            std::string* error);
    // A stream made at its own name from the first byte (a user's name, under the rule above).
    static std::unique_ptr<OutputFile> open_stream(const std::string& path, bool may_replace,
                                                   std::string* error);
    // The first name `name_for(1)`, `name_for(2)`, ... that is free, made new as a stream.
    static std::unique_ptr<OutputFile> create_first_free(
        const std::function<std::string(int)>& name_for, std::string* error);

    // Without commit(): a temporary file is removed (the old file stays); a stream stays as far
    // as it was written.
    ~OutputFile();
    OutputFile(const OutputFile&) = delete;
    OutputFile& operator=(const OutputFile&) = delete;

    [[nodiscard]] std::FILE* stream() const { return stream_; }
    [[nodiscard]] int fd() const { return fd_; }
    // The name the file has once committed.
    [[nodiscard]] const std::string& path() const { return path_; }

    // Writes out what is buffered, closes the file and, for a whole file, renames it into place.
    // False, with the reason, when any of that failed (a full disk shows here).
    bool commit(std::string* error);

  private:
    enum class Placing { in_place, replace, never_replace };
    OutputFile(std::string path, std::string temporary, int fd, Placing placing);
    // A device or a FIFO, written as it is.
    static std::unique_ptr<OutputFile> open_in_place(const std::string& path, OutputKind kind,
                                                     std::string* error);
    // The file made new at `path`, or null with errno set.
    static std::unique_ptr<OutputFile> create_new(const std::string& path);
    static std::unique_ptr<OutputFile> create_temporary(const std::string& path, Placing placing,
                                                        std::string* error);
    void close_stream();

    std::string path_;
    std::string temporary_;  // empty when the bytes go straight to `path_`
    int fd_ = -1;
    std::FILE* stream_ = nullptr;
    Placing placing_ = Placing::in_place;
};

// Writes `content` whole into `path` through an OutputFile.
bool write_output_file(const std::string& path, std::string_view content, OutputName name,
                       std::string* error);

}  // namespace host
