/*
 * Drives an 8255 that connects an A/D and a D/A converter, using single port reads and writes.
 * board_configure comes first, as it sets the port directions; a conversion then goes from
 * start_conversion through polling result_ready to read_result, while da_write completes an output
 * by itself. Port B carries both the A/D input number and the D/A value, so it holds whichever was
 * written last. No state is kept here: addresses and pacing arrive with each call.
 */
#include "board/board.h"

#include "platform/platform.h"

namespace board {

namespace {

constexpr std::uint8_t kModeWord = 0xB0;       // group A mode 1 input, B and C outputs
constexpr std::uint8_t kSetInteA = 0x09;       // set PC4: INTE A
constexpr std::uint8_t kSetDaStrobe = 0x05;    // PC2 high: D/A strobe inactive
constexpr std::uint8_t kResetDaStrobe = 0x04;  // PC2 low
constexpr std::uint8_t kSetStart = 0x0D;       // PC6 high
constexpr std::uint8_t kResetStart = 0x0C;     // PC6 low
constexpr std::uint8_t kReleaseWord = 0x9B;    // every port an input
constexpr std::uint8_t kResultReady = 0x08;    // PC3: INTR A
constexpr std::uint8_t kEchoPattern = 0x5A;

// Between two consecutive writes to the 8255.
void write_gap(const BoardPorts& ports) {
    if (ports.pacing == Pacing::recovery_delay) {
        platform::io_delay();
    }
}

}  // namespace

void board_configure(const BoardPorts& ports) {
    // The mode word must go first: setting the mode clears the 8255's output latches and INTE A,
    // which would undo the two bit writes that follow.
    platform::port_out(ports.control, kModeWord);
    write_gap(ports);
    platform::port_out(ports.control, kSetInteA);
    write_gap(ports);
    platform::port_out(ports.control, kSetDaStrobe);
}

void discard_result(const BoardPorts& ports) {
    // Reading port A clears INTR A, so result_ready does not take an old result for the next one.
    static_cast<void>(platform::port_in(ports.port_a));
}

void start_conversion(const BoardPorts& ports, std::uint8_t input) {
    platform::port_out(ports.port_b, static_cast<std::uint8_t>(input & 0x07));
    write_gap(ports);
    platform::port_out(ports.control, kSetStart);
    write_gap(ports);
    platform::port_out(ports.control, kResetStart);
}

bool result_ready(const BoardPorts& ports) {
    return (platform::port_in(ports.port_c) & kResultReady) != 0;
}

std::uint8_t read_result(const BoardPorts& ports) {
    return platform::port_in(ports.port_a);
}

void da_write(const BoardPorts& ports, std::uint8_t output, std::uint8_t value) {
    const std::uint8_t levels = platform::port_in(ports.port_c);
    // Replaces only PC0 and PC1 and holds the strobe high: levels 0x0B with output 2 gives 0x08 |
    // 0x04 | 0x02 = 0x0E. The strobe pulses only after the value is on port B.
    platform::port_out(ports.port_c,
                       static_cast<std::uint8_t>((levels & 0xFC) | 0x04 | (output & 0x03)));
    write_gap(ports);
    platform::port_out(ports.port_b, value);
    write_gap(ports);
    platform::port_out(ports.control, kResetDaStrobe);
    write_gap(ports);
    platform::port_out(ports.control, kSetDaStrobe);
}

bool board_echo_test(const BoardPorts& ports) {
    // Port B reads back its latch only as an output, so the board must be configured before this
    // test.
    platform::port_out(ports.port_b, kEchoPattern);
    return platform::port_in(ports.port_b) == kEchoPattern;
}

void board_release(const BoardPorts& ports) {
    platform::port_out(ports.control, kReleaseWord);
}

}  // namespace board
