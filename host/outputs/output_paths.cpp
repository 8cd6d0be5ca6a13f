#include "host/outputs/output_paths.h"

#include <unistd.h>

#include <filesystem>

#include "host/common/file_formats.h"

namespace host {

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

bool check_png_name(const std::string& path, std::string* error) {
    if (lowercase_extension(path) != ".png") {
        *error = "'" + path + "' is no .png name (the picture is written as PNG)";
        return false;
    }
    return true;
}

}  // namespace host
