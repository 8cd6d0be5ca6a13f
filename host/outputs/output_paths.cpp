/*
 * Judges output names before anything is opened under them. output_kind classifies what stands at
 * a name and decides whether it may be replaced, check_output_path looks at the directory, and
 * check_output_name asks both. They share a set of names this run has written, guarded by a mutex
 * and filled through note_written_by_this_run, so that a run can replace its own output without
 * --force. The checks change nothing on disk, and the answer can be outdated by the time the file
 * is made.
 */
#include "host/outputs/output_paths.h"

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <mutex>
#include <set>

#include "host/common/file_formats.h"

namespace host {

namespace {

std::mutex written_mutex;
std::set<std::string> written_names;  // absolute, normal

// Works on the text of the name: from `/w`, both `a.png` and `out/../a.png` become `/w/a.png`,
// whether or not the file exists. Links are not resolved.
std::string name_key(const std::string& path) {
    std::error_code ec;
    return std::filesystem::absolute(path, ec).lexically_normal().string();
}

bool written_by_this_run(const std::string& path) {
    const std::lock_guard<std::mutex> lock(written_mutex);
    return written_names.count(name_key(path)) != 0;
}

}  // namespace

void note_written_by_this_run(const std::string& path) {
    const std::lock_guard<std::mutex> lock(written_mutex);
    written_names.insert(name_key(path));
}

std::optional<OutputKind> output_kind(const std::string& path, OutputName name, bool may_replace,
                                      std::string* error) {
    if (path.empty()) {
        *error = "an empty file name";
        return std::nullopt;
    }
    struct stat status {};
    // lstat sees a link itself and not its target, so a link to a directory or a device is treated
    // below as a name that may be replaced.
    if (::lstat(path.c_str(), &status) != 0) {
        return OutputKind::absent;  // or unreachable, which the making of it then tells
    }
    if (S_ISDIR(status.st_mode)) {
        *error = "'" + path + "' is a directory";
        return std::nullopt;
    }
    if (S_ISCHR(status.st_mode)) {
        return OutputKind::device;
    }
    if (S_ISFIFO(status.st_mode)) {
        return OutputKind::fifo;
    }
    if (!S_ISREG(status.st_mode) && !S_ISLNK(status.st_mode)) {
        *error = "'" + path + "' is neither a regular file, a character device nor a FIFO";
        return std::nullopt;
    }
    // Devices and FIFOs have returned by now, so this refusal concerns regular files and links,
    // whatever `may_replace` says.
    if (name == OutputName::chosen_by_host) {
        *error = "cannot create '" + path + "': the name exists already";
        return std::nullopt;
    }
    if (!may_replace && !written_by_this_run(path)) {
        *error = "'" + path + "' exists (--force replaces it)";
        return std::nullopt;
    }
    return OutputKind::existing;
}

bool same_output_file(const std::string& a, const std::string& b) {
    namespace fs = std::filesystem;
    std::error_code ec;
    // equivalent recognises one existing file under two names, such as hard links, but cannot
    // match names of which neither exists yet.
    if (name_key(a) == name_key(b) || fs::equivalent(a, b, ec)) {
        return true;
    }
    // Names of a file not there yet, through linked directories.
    std::error_code first_error;
    std::error_code second_error;
    const fs::path first = fs::weakly_canonical(fs::absolute(a, first_error), first_error);
    const fs::path second = fs::weakly_canonical(fs::absolute(b, second_error), second_error);
    return !first_error && !second_error && first == second;
}

// Both checks are needed: output_kind calls a name absent even when its directory is missing. The
// first to fail sets `error` and ends the check.
bool check_output_name(const std::string& path, bool may_replace, std::string* error) {
    return check_output_path(path, error) &&
           output_kind(path, OutputName::named_by_user, may_replace, error).has_value();
}

bool check_output_path(const std::string& path, std::string* error) {
    namespace fs = std::filesystem;
    std::error_code ec;
    if (path.empty()) {
        *error = "an empty file name";
        return false;
    }
    if (fs::is_directory(path, ec)) {
        *error = "'" + path + "' is a directory";
        return false;
    }
    fs::path directory = fs::path(path).parent_path();
    // A bare name such as `a.png` has an empty parent, which is_directory would not accept.
    if (directory.empty()) {
        directory = ".";
    }
    if (!fs::is_directory(directory, ec)) {
        *error = "cannot write '" + path + "': there is no directory '" + directory.string() + "'";
        return false;
    }
    if (::access(directory.c_str(), W_OK) != 0) {
        *error = "cannot write '" + path + "': the directory '" + directory.string() +
                 "' is not writable";
        return false;
    }
    return true;
}

// Judges the extension alone; a caller that also needs the directory or replacement rules must ask
// the other checks too.
bool check_png_name(const std::string& path, std::string* error) {
    if (lowercase_extension(path) != ".png") {
        *error = "'" + path + "' is no .png name (the picture is written as PNG)";
        return false;
    }
    return true;
}

}  // namespace host
