// libtova-minizip.so's one exported function: minizip's reading functions as the host's table.
#include "host/common/minizip_calls.h"

namespace {

// Taking the addresses here ties this module to minizip, not the host. The version is compiled in
// from the shared header, and ProjectModule refuses a table whose version differs.
constexpr host::MinizipCalls kCalls{
    .version = host::kMinizipCallsVersion,
    .open2_64 = &unzOpen2_64,
    .close = &unzClose,
    .go_to_first_file = &unzGoToFirstFile,
    .go_to_next_file = &unzGoToNextFile,
    .locate_file = &unzLocateFile,
    .get_current_file_info64 = &unzGetCurrentFileInfo64,
    .get_file_pos64 = &unzGetFilePos64,
    .go_to_file_pos64 = &unzGoToFilePos64,
    .open_current_file = &unzOpenCurrentFile,
    .read_current_file = &unzReadCurrentFile,
    .close_current_file = &unzCloseCurrentFile,
};

}  // namespace

// C linkage keeps the name unmangled, so dlsym finds it by kMinizipCallsSymbol.
extern "C" __attribute__((visibility("default"))) const host::MinizipCalls* tova_minizip_calls() {
    return &kCalls;
}
