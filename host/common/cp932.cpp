#include "host/common/cp932.h"

#include <iconv.h>

#include <cerrno>

namespace host {

namespace {

constexpr std::string_view kReplacement = "\xEF\xBF\xBD";
const iconv_t kInvalid = reinterpret_cast<iconv_t>(-1);  // NOLINT: iconv's own error value

// Runs one conversion of `in` to `out`; returns the number of input bytes taken before an error
// (all of them on success) and the errno of the stop (0 on success).
int convert(iconv_t cd, std::string_view in, std::string& out, std::size_t& taken) {
    char* in_ptr = const_cast<char*>(in.data());
    std::size_t in_left = in.size();
    char buffer[256];
    int stop = 0;
    while (in_left > 0) {
        char* out_ptr = buffer;
        std::size_t out_left = sizeof buffer;
        const std::size_t result = iconv(cd, &in_ptr, &in_left, &out_ptr, &out_left);
        out.append(buffer, static_cast<std::size_t>(out_ptr - buffer));
        if (result == static_cast<std::size_t>(-1)) {
            if (errno == E2BIG) {
                continue;
            }
            stop = errno;
            break;
        }
    }
    taken = in.size() - in_left;
    return stop;
}

}  // namespace

std::optional<std::string> utf8_to_cp932(std::string_view utf8) {
    bool ascii = true;
    for (const char c : utf8) {
        ascii = ascii && static_cast<unsigned char>(c) < 0x80;
    }
    if (ascii) {
        return std::string(utf8);
    }
    iconv_t cd = iconv_open("CP932", "UTF-8");
    if (cd == kInvalid) {
        return std::nullopt;
    }
    std::string out;
    std::size_t taken = 0;
    const int stop = convert(cd, utf8, out, taken);
    iconv_close(cd);
    if (stop != 0) {
        return std::nullopt;
    }
    return out;
}

Cp932Decoder::Cp932Decoder() = default;

Cp932Decoder::~Cp932Decoder() {
    if (converter_ != nullptr) {
        iconv_close(static_cast<iconv_t>(converter_));
    }
}

std::string Cp932Decoder::decode(std::string_view bytes) {
    pending_.append(bytes);
    std::string out;
    // ASCII is the same in both: the converter (and its tables) only for the first other byte.
    if (!opened_) {
        bool ascii = true;
        for (const char c : pending_) {
            ascii = ascii && static_cast<unsigned char>(c) < 0x80;
        }
        if (ascii) {
            out.swap(pending_);
            return out;
        }
        iconv_t cd = iconv_open("UTF-8", "CP932");
        converter_ = cd == kInvalid ? nullptr : cd;
        opened_ = true;
    }
    if (converter_ == nullptr) {
        // No converter: pass ASCII through, the rest as replacement characters.
        for (const char c : pending_) {
            if (static_cast<unsigned char>(c) < 0x80) {
                out += c;
            } else {
                out += kReplacement;
            }
        }
        pending_.clear();
        return out;
    }
    iconv_t cd = static_cast<iconv_t>(converter_);
    std::string_view rest = pending_;
    while (!rest.empty()) {
        std::size_t taken = 0;
        const int stop = convert(cd, rest, out, taken);
        rest.remove_prefix(taken);
        if (stop == 0) {
            break;
        }
        if (stop == EINVAL) {
            break;  // an incomplete character: wait for the rest
        }
        // EILSEQ: one byte that cannot start a character.
        out += kReplacement;
        rest.remove_prefix(1);
        iconv(cd, nullptr, nullptr, nullptr, nullptr);
    }
    pending_ = std::string(rest);
    return out;
}

std::string Cp932Decoder::finish() {
    std::string out;
    for (std::size_t i = 0; i < pending_.size(); ++i) {
        out += kReplacement;
    }
    pending_.clear();
    return out;
}

}  // namespace host
