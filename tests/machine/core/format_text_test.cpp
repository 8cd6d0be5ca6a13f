// The C runtime's vsnprintf() under the programs: the same text, length and cut as the host
// library's, which serves as the reference here.
#include <cstdarg>
#include <cstdio>
#include <string>

#include <gtest/gtest.h>

#include "platform/platform.h"

namespace {

struct Result {
    std::string text;
    int length = 0;
    friend bool operator==(const Result&, const Result&) = default;
};

Result ours(std::size_t size, const char* format, ...) {
    std::string buffer(size + 1, '#');
    std::va_list args;
    va_start(args, format);
    const int length = platform::format_text(buffer.data(), size, format, args);
    va_end(args);
    return {buffer, length};
}

Result reference(std::size_t size, const char* format, ...) {
    std::string buffer(size + 1, '#');
    std::va_list args;
    va_start(args, format);
    const int length = std::vsnprintf(buffer.data(), size, format, args);
    va_end(args);
    return {buffer, length};
}

TEST(FormatText, AgreesWithTheHostLibrary) {
    // Each case is formatted into a roomy buffer, one that cuts it, and none at all.
    for (std::size_t size : {std::size_t{64}, std::size_t{5}, std::size_t{1}, std::size_t{0}}) {
#define CASE(...) EXPECT_EQ(ours(size, __VA_ARGS__), reference(size, __VA_ARGS__)) << #__VA_ARGS__
        CASE("\x1B[%d;%dH", 25, 61);
        CASE("%3d", 7);
        CASE("%3d", -45);
        CASE("%3d", 12345);
        CASE("%1d.%02dV", 4, 5);
        CASE("I/O adrs=%04X", 0x00D0);
        CASE("%x %X %u", 0xBEEFU, 0xABCDEFU, 4000000000U);
        CASE("%d %d %d", 0, -2147483647 - 1, 2147483647);
        CASE("[%-5d] [%05d] [%+d] [% d] [%-05d]", -3, -3, 3, 3, 3);
        CASE("[%.3d] [%6.3d] [%06.3d] [%.0d] [%.0d]", 7, -7, 7, 0, 1);
        CASE("[%c] [%3c] [%-3c]", 'a', 'b', 'c');
        CASE("[%s] [%6s] [%-6s] [%.2s] [%5.1s]", "abc", "abc", "abc", "abc", "abc");
        CASE("100%% of %s", "it");
        CASE("%5.2f and %ld", 3.14159, 1234567890123L);  // handed to the host library whole
        CASE("plain text, no conversion");
        CASE("");
#undef CASE
    }
}

}  // namespace
