// The plain data types that cross the seam: far pointers, handler entries, DOS results, the time
// of day, the critical-error exchange. Both the programs (through platform.h) and the machine model
// that implements the seam use them; this header declares no function.
#pragma once

#include <cstddef>
#include <cstdint>

namespace platform {

struct FarPointer {
    std::uint16_t offset = 0;
    std::uint16_t segment = 0;
    friend bool operator==(const FarPointer&, const FarPointer&) = default;
};

// The graphic VRAM windows, one per plane. Stores to the plane-0 window go through the GRCG when it
// is switched on.
inline constexpr std::uint16_t kPlane0Segment = 0xA800;
inline constexpr std::uint16_t kPlane1Segment = 0xB000;
inline constexpr std::uint16_t kPlane2Segment = 0xB800;
inline constexpr std::uint16_t kPlane3Segment = 0xE000;

using InterruptHandler = void (*)();

inline constexpr std::size_t kFunctionKeyBlockSize = 386;

struct DirectConsoleResult {
    bool available = false;
    std::uint8_t value = 0;
};

struct DosTime {
    std::uint8_t hours = 0;
    std::uint8_t minutes = 0;
    std::uint8_t seconds = 0;
    std::uint8_t hundredths = 0;
};

struct DosResult {
    bool carry = false;
    std::uint16_t value = 0;
    friend bool operator==(const DosResult&, const DosResult&) = default;
};

inline constexpr std::uint16_t kStdout = 1;

enum class CriticalErrorAction : std::uint8_t { ignore = 0, retry = 1, abort = 2, fail = 3 };

struct CriticalErrorInfo {
    std::uint8_t ah = 0;     // bit 0 write, bits 3-5 fail/retry/ignore allowed
    std::uint8_t drive = 0;  // AL: 0 = A:
    std::uint16_t di = 0;    // low byte: 0 write-protected, 2 not ready
};

using ExitHook = void (*)();

}  // namespace platform
