// minizip's reading of zip archives (the sigrok sessions replayed), reached through a module of
// the project (libtova-minizip.so) opened the first time a run replays a session: the other runs
// never load libminizip. Only the library's types come from its header here; its functions are
// the table's.
#pragma once

#include <minizip/unzip.h>

#include <string>

namespace host {

inline constexpr int kMinizipCallsVersion = 1;

// minizip's functions the host uses, by their own names less "unz".
struct MinizipCalls {
    int version = kMinizipCallsVersion;
    decltype(&unzOpen2_64) open2_64 = nullptr;
    decltype(&unzClose) close = nullptr;
    decltype(&unzGoToFirstFile) go_to_first_file = nullptr;
    decltype(&unzGoToNextFile) go_to_next_file = nullptr;
    decltype(&unzLocateFile) locate_file = nullptr;
    decltype(&unzGetCurrentFileInfo64) get_current_file_info64 = nullptr;
    decltype(&unzGetFilePos64) get_file_pos64 = nullptr;
    decltype(&unzGoToFilePos64) go_to_file_pos64 = nullptr;
    decltype(&unzOpenCurrentFile) open_current_file = nullptr;
    decltype(&unzReadCurrentFile) read_current_file = nullptr;
    decltype(&unzCloseCurrentFile) close_current_file = nullptr;
};

// The name of the module's one exported function, `const MinizipCalls* tova_minizip_calls()`.
inline constexpr const char* kMinizipCallsSymbol = "tova_minizip_calls";

// The module's table, opened once; nullptr with "the zip reader (PATH) cannot be loaded: WHY" in
// `error`.
const MinizipCalls* minizip_calls(std::string* error);

}  // namespace host
