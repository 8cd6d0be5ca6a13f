// Text compared word by word: runs of blanks and line breaks do not count.
#pragma once

#include <sstream>
#include <string>

namespace support {

// The words of `text` joined by single blanks.
inline std::string squeezed(const std::string& text) {
    std::istringstream in(text);
    std::string out;
    for (std::string word; in >> word;) {
        out += (out.empty() ? "" : " ") + word;
    }
    return out;
}

}  // namespace support
