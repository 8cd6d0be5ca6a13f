// libtova-sndfile.so's one exported function: libsndfile's functions as the host's table.
#include "host/common/sndfile_calls.h"

namespace {

// A constant with static storage, so the pointer handed out below stays good for as long as the
// module is loaded.
constexpr host::SndfileCalls kCalls{
    .version = host::kSndfileCallsVersion,
    .open_fd = &sf_open_fd,
    .open_virtual = &sf_open_virtual,
    .close = &sf_close,
    .error = &sf_error,
    .strerror = &sf_strerror,
    .command = &sf_command,
    .set_string = &sf_set_string,
    .write_raw = &sf_write_raw,
    .readf_float = &sf_readf_float,
    .seek = &sf_seek,
    .version_string = &sf_version_string,
};

}  // namespace

// C linkage keeps the symbol's name unmangled, so it must stay equal to kSndfileCallsSymbol;
// default visibility exports it even when the module is built with hidden symbols.
extern "C" __attribute__((visibility("default"))) const host::SndfileCalls* tova_sndfile_calls() {
    return &kCalls;
}
