// Numbers as the state dumps write them, and the hash they give of a block of bytes.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

#include "platform/seam_types.h"

namespace machine {

// "0x00D0" for (0xD0, 4).
inline std::string hex_text(unsigned value, int digits) {
    char text[16];
    std::snprintf(text, sizeof text, "0x%0*X", digits, value);
    return text;
}

// "F000:1234".
inline std::string far_pointer_text(platform::FarPointer pointer) {
    char text[16];
    std::snprintf(text, sizeof text, "%04X:%04X", pointer.segment, pointer.offset);
    return text;
}

// 64-bit FNV-1a, byte by byte.
struct Fnv1a64 {
    static constexpr std::uint64_t kOffset = 0xCBF29CE484222325ULL;
    static constexpr std::uint64_t kPrime = 0x100000001B3ULL;
    std::uint64_t value = kOffset;

    void add(std::uint8_t byte) { value = (value ^ byte) * kPrime; }
    template <typename Bytes>
    void add_all(const Bytes& bytes) {
        for (const std::uint8_t byte : bytes) {
            add(byte);
        }
    }
};

}  // namespace machine
