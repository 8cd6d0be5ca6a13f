// The PR-201 printout renderer over any byte stream: whole pages of paper, never a crash.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "machine/printer/pr201_render.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::vector<std::uint8_t> bytes(data, data + size);
    const machine::PrintoutImage image = machine::render_printout(bytes);
    if (image.width != machine::kPrintoutPageWidth || image.height <= 0 ||
        image.height % machine::kPrintoutPageHeight != 0 ||
        image.grey.size() !=
            static_cast<std::size_t>(image.width) * static_cast<std::size_t>(image.height)) {
        std::abort();
    }
    return 0;
}
