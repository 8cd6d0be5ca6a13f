// The replay readers over any file: the first byte picks the form by its name (.wav, .csv, .sr,
// or a name that leaves it to the content), the second the channel; the rest is the file. It is
// refused with a reason, or it plays: codes for a few seconds of machine time, monotonic as a
// run asks for them.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "host/sources/replay.h"
#include "machine/machine_time.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 2) {
        return 0;
    }
    static const char* kNames[] = {".wav", ".csv", ".sr", ".bin"};
    const std::string path = "/tmp/replay-fuzz-" + std::to_string(::getpid()) + kNames[data[0] % 4];
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (file == nullptr) {
        return 0;
    }
    std::fwrite(data + 2, 1, size - 2, file);
    std::fclose(file);
    std::string error;
    const std::shared_ptr<machine::SampleFeed> feed =
        host::open_replay(path, static_cast<unsigned>(data[1] % 3), std::nullopt, &error);
    if (!feed) {
        if (error.empty()) {
            std::abort();
        }
    } else {
        for (std::int64_t ms = 0; ms < 3000; ms += 7) {
            feed->sample_at(machine::MachineTime{} + machine::milliseconds(ms));
        }
    }
    std::remove(path.c_str());
    return 0;
}
