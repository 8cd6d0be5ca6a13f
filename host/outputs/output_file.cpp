#include "host/outputs/output_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <filesystem>

namespace host {

namespace {

// Numbered names tried before giving up; far more than a directory of captures holds.
constexpr int kMaxNumberedNames = 1'000'000;

std::string cannot_write(const std::string& path, int error_number) {
    return "cannot write '" + path + "': " + std::strerror(error_number);
}

std::string cannot_create(const std::string& path, int error_number) {
    return "cannot create '" + path + "': " + std::strerror(error_number);
}

// What a name the user gave stands for: a link is the user's own and followed.
std::string resolved(const std::string& path) {
    char buffer[PATH_MAX];
    return ::realpath(path.c_str(), buffer) != nullptr ? std::string(buffer) : std::string();
}

}  // namespace

OutputFile::OutputFile(std::string path, std::string temporary, int fd)
    : path_(std::move(path)), temporary_(std::move(temporary)), fd_(fd) {
    stream_ = ::fdopen(fd_, "wb");
}

OutputFile::~OutputFile() {
    close_stream();
    if (!temporary_.empty()) {
        ::unlink(temporary_.c_str());
    }
}

void OutputFile::close_stream() {
    if (stream_ != nullptr) {
        std::fclose(stream_);
    } else if (fd_ >= 0) {
        ::close(fd_);
    }
    stream_ = nullptr;
    fd_ = -1;
}

std::unique_ptr<OutputFile> OutputFile::create_new(const std::string& path) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (fd < 0) {
        return nullptr;
    }
    std::unique_ptr<OutputFile> file(new OutputFile(path, std::string(), fd));
    if (file->stream_ == nullptr) {
        const int error_number = errno;
        file.reset();
        ::unlink(path.c_str());
        errno = error_number;
    }
    return file;
}

std::unique_ptr<OutputFile> OutputFile::create_replacement(const std::string& path,
                                                           std::string* error) {
    const std::filesystem::path target(path);
    const std::string stem =
        (target.parent_path() / ("." + target.filename().string() + ".tmp-")).string() +
        std::to_string(::getpid()) + "-";
    for (int n = 0; n < kMaxNumberedNames; ++n) {
        const std::string temporary = stem + std::to_string(n);
        std::unique_ptr<OutputFile> file = create_new(temporary);
        if (file) {
            file->path_ = path;
            file->temporary_ = temporary;
            return file;
        }
        if (errno != EEXIST) {
            *error = cannot_create(path, errno);
            return nullptr;
        }
    }
    *error = cannot_create(path, EEXIST);
    return nullptr;
}

std::unique_ptr<OutputFile> OutputFile::open(const std::string& path, OutputName name,
                                             std::string* error) {
    if (path.empty()) {
        *error = "an empty file name";
        return nullptr;
    }
    if (std::unique_ptr<OutputFile> file = create_new(path)) {
        return file;
    }
    if (errno != EEXIST) {
        *error = cannot_create(path, errno);
        return nullptr;
    }
    if (name == OutputName::chosen_by_host) {
        *error = "cannot create '" + path + "': the name exists already";
        return nullptr;
    }
    const std::string target = resolved(path);
    struct stat status {};
    if (target.empty() || ::stat(target.c_str(), &status) != 0) {
        *error = "cannot write '" + path + "': it is a link to nothing";
        return nullptr;
    }
    if (S_ISDIR(status.st_mode)) {
        *error = "'" + path + "' is a directory";
        return nullptr;
    }
    if (S_ISREG(status.st_mode)) {
        return create_replacement(target, error);
    }
    // A device or a pipe: written in place, there is nothing to replace.
    const int fd = ::open(target.c_str(), O_WRONLY | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) {
        *error = cannot_write(path, errno);
        return nullptr;
    }
    return std::unique_ptr<OutputFile>(new OutputFile(target, std::string(), fd));
}

std::unique_ptr<OutputFile> OutputFile::create_first_free(
    const std::function<std::string(int)>& name_for, std::string* error) {
    std::string path;
    for (int n = 1; n <= kMaxNumberedNames; ++n) {
        path = name_for(n);
        if (std::unique_ptr<OutputFile> file = create_new(path)) {
            return file;
        }
        if (errno != EEXIST) {
            break;
        }
    }
    *error = cannot_create(path, errno);
    return nullptr;
}

bool OutputFile::commit(std::string* error) {
    bool written = stream_ != nullptr && std::fflush(stream_) == 0 && std::ferror(stream_) == 0;
    int error_number = written ? 0 : (errno != 0 ? errno : EIO);
    // The old file is given up only for a new one that is on the disk.
    if (written && !temporary_.empty() && ::fsync(fd_) != 0) {
        written = false;
        error_number = errno;
    }
    if (stream_ != nullptr && std::fclose(stream_) != 0 && written) {
        written = false;
        error_number = errno;
    }
    stream_ = nullptr;
    fd_ = -1;
    if (written && !temporary_.empty()) {
        if (std::rename(temporary_.c_str(), path_.c_str()) != 0) {
            written = false;
            error_number = errno;
        } else {
            temporary_.clear();
        }
    }
    if (!written) {
        *error = cannot_write(path_, error_number);
    }
    return written;
}

bool write_output_file(const std::string& path, std::string_view content, OutputName name,
                       std::string* error) {
    std::unique_ptr<OutputFile> file = OutputFile::open(path, name, error);
    if (!file) {
        return false;
    }
    if (std::fwrite(content.data(), 1, content.size(), file->stream()) != content.size()) {
        *error = cannot_write(path, errno);
        return false;
    }
    return file->commit(error);
}

}  // namespace host
