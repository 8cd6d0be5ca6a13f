// The input-source words over any text: refused with a reason, or a source whose canonical
// spelling reads back as the same source.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "host/sources/source_words.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    std::string error;
    const std::optional<host::SourceWords> words = host::parse_source_words(text, &error);
    if (!words.has_value()) {
        if (error.empty()) {
            std::abort();
        }
        return 0;
    }
    const std::string canonical = host::canonical_text(*words);
    const std::optional<host::SourceWords> again = host::parse_source_words(canonical, &error);
    if (!again.has_value() || host::canonical_text(*again) != canonical) {
        std::abort();
    }
    return 0;
}
