/*
 * Hands out the table of libsndfile functions held by one ProjectModule, which is given the
 * version this host was built with.
 */
#include "host/common/sndfile_calls.h"

#include "host/common/project_module.h"

namespace host {

const SndfileCalls* sndfile_calls(std::string* error) {
    // A function-local static is built at the first call, and just once even when threads race
    // here.
    static const ProjectModule<SndfileCalls> loaded("libtova-sndfile.so", kSndfileCallsSymbol,
                                                    "sound file support", kSndfileCallsVersion);
    return loaded.get(error);
}

}  // namespace host
