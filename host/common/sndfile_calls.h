// libsndfile, reached through a module of the project (libtova-sndfile.so) opened the first time a
// run writes or replays a sound file or asks the library's version: the other runs never load
// libsndfile and its codecs' libraries (FLAC, Vorbis, Opus, MPEG audio). Only the library's types
// come from its header here; its functions are the table's.
#pragma once

#include <sndfile.h>

#include <string>

namespace host {

inline constexpr int kSndfileCallsVersion = 1;

// libsndfile's functions the host uses, by their own names less "sf_".
struct SndfileCalls {
    int version = kSndfileCallsVersion;
    decltype(&sf_open_fd) open_fd = nullptr;
    decltype(&sf_open_virtual) open_virtual = nullptr;
    decltype(&sf_close) close = nullptr;
    decltype(&sf_error) error = nullptr;
    decltype(&sf_strerror) strerror = nullptr;
    decltype(&sf_command) command = nullptr;
    decltype(&sf_set_string) set_string = nullptr;
    decltype(&sf_write_raw) write_raw = nullptr;
    decltype(&sf_readf_float) readf_float = nullptr;
    decltype(&sf_seek) seek = nullptr;
    decltype(&sf_version_string) version_string = nullptr;
};

// The name of the module's one exported function, `const SndfileCalls* tova_sndfile_calls()`.
inline constexpr const char* kSndfileCallsSymbol = "tova_sndfile_calls";

// The module's table, opened once; nullptr with "the sound file support (PATH) cannot be loaded:
// WHY" in `error`.
const SndfileCalls* sndfile_calls(std::string* error);

}  // namespace host
