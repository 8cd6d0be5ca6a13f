// The files the host writes for the user: captures, recordings, pictures and dumps.
//
// A name the host picks is created new (O_CREAT | O_EXCL | O_NOFOLLOW): nothing there is ever
// truncated, and no link is followed, dangling or not. A name the user gave may already exist; it
// is then replaced whole: the bytes go to a temporary file beside it, renamed over it by commit(),
// so until then the old file stays as it was, and a link of that name is replaced, not written
// through. A device or FIFO the user named (/dev/null, a pipe) is written as it is.
#pragma once

#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

namespace host {

enum class OutputName {
    chosen_by_host,  // never replaces anything
    named_by_user,   // may replace an existing file of that name
};

class OutputFile {
  public:
    // Null, with the reason, when the file cannot be made. For `chosen_by_host` an existing name
    // (a link included) is such a reason.
    static std::unique_ptr<OutputFile> open(const std::string& path, OutputName name,
                                            std::string* error);
    // The first name `name_for(1)`, `name_for(2)`, ... that is free, created new.
    static std::unique_ptr<OutputFile> create_first_free(
        const std::function<std::string(int)>& name_for, std::string* error);

    // Without commit(): a temporary file is removed (the old file stays); a new file stays as
    // far as it was written.
    ~OutputFile();
    OutputFile(const OutputFile&) = delete;
    OutputFile& operator=(const OutputFile&) = delete;

    [[nodiscard]] std::FILE* stream() const { return stream_; }
    [[nodiscard]] int fd() const { return fd_; }
    // The name the file has once committed.
    [[nodiscard]] const std::string& path() const { return path_; }

    // Writes out what is buffered, closes the file and, for a replacement, renames it into place.
    // False, with the reason, when any of that failed (a full disk shows here).
    bool commit(std::string* error);

  private:
    OutputFile(std::string path, std::string temporary, int fd);
    // The file made new at `path`, or null with errno set.
    static std::unique_ptr<OutputFile> create_new(const std::string& path);
    static std::unique_ptr<OutputFile> create_replacement(const std::string& path,
                                                          std::string* error);
    void close_stream();

    std::string path_;
    std::string temporary_;  // empty when the bytes go straight to `path_`
    int fd_ = -1;
    std::FILE* stream_ = nullptr;
};

// Writes `content` whole into `path` through an OutputFile.
bool write_output_file(const std::string& path, std::string_view content, OutputName name,
                       std::string* error);

}  // namespace host
