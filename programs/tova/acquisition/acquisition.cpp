// The sampling clock (8253 counter 0 at about 1 kHz), its interrupt service and the sample store.
#include "acquisition/acquisition.h"

#include "board/board.h"
#include "recorder/settings.h"

namespace tova {

AcquisitionState acquisition;

namespace {

constexpr std::uint16_t kTimerCountPort = 0x71;
constexpr std::uint16_t kTimerControlPort = 0x77;
constexpr std::uint8_t kCounter0Mode3 = 0x36;  // counter 0, LSB then MSB, mode 3, binary
// The input clock divided by 1000, raised to the next whole number: 999.84 Hz / 999.90 Hz.
constexpr std::uint16_t kCount2_4576MHz = 2458;
constexpr std::uint16_t kCount1_9968MHz = 1997;
constexpr std::uint16_t kTimerClockByte = 0x0501;
constexpr std::uint8_t kTimerClock1_9968MHz = 0x80;

constexpr std::uint16_t kPicCommandPort = 0x00;
constexpr std::uint16_t kPicMaskPort = 0x02;
constexpr std::uint8_t kIrq0 = 0x01;
constexpr std::uint8_t kNonSpecificEoi = 0x20;

constexpr std::uint16_t kTimerVectorOffset = 0x08 * 4;       // 0000:0020
constexpr std::uint16_t kTimerVectorSegment = 0x08 * 4 + 2;  // 0000:0022

board::BoardPorts ports() {
    return board::board_ports(settings.base_address.load(), board::Pacing::recovery_delay);
}

// The next input after `current` whose bit is set in `mask`; a wrap past input 7 completes a
// scan. With no bit set, input 0 and a scan at every tick.
std::uint8_t next_input(std::uint8_t current, std::uint8_t mask) {
    if (mask == 0) {
        acquisition.scan_count.fetch_add(1);
        return 0;
    }
    for (unsigned n = current + 1U; n < 8; ++n) {
        if ((mask & (1U << n)) != 0) {
            return static_cast<std::uint8_t>(n);
        }
    }
    acquisition.scan_count.fetch_add(1);
    std::uint8_t n = 0;
    while ((mask & (1U << n)) == 0) {
        ++n;
    }
    return n;
}

}  // namespace

void reset_acquisition_state() {
    for (std::atomic<std::uint8_t>& sample : acquisition.sample_store) {
        sample.store(0);
    }
    acquisition.tick_count.store(0);
    acquisition.scan_count.store(0);
    acquisition.acq_status.store(0);
    acquisition.current_channel = 0;
    acquisition.saved_timer_vector = platform::FarPointer{};
    acquisition.vector_saved = false;
}

void acquisition_start() {
    platform::disable_interrupts();

    const bool clock_1_9968mhz =
        (platform::peek_byte(0, kTimerClockByte) & kTimerClock1_9968MHz) != 0;
    const std::uint16_t count = clock_1_9968mhz ? kCount1_9968MHz : kCount2_4576MHz;
    platform::port_out(kTimerControlPort, kCounter0Mode3);
    platform::io_delay();
    platform::port_out(kTimerCountPort, static_cast<std::uint8_t>(count & 0xFF));
    platform::io_delay();
    platform::port_out(kTimerCountPort, static_cast<std::uint8_t>(count >> 8));

    const board::BoardPorts board_ports = ports();
    board::board_configure(board_ports);
    board::discard_result(board_ports);
    platform::io_delay();  // after the configuration's last write to the 8255
    if (!board::board_echo_test(board_ports)) {
        acquisition.acq_status.fetch_or(kBoardSilent);
    }
    platform::io_delay();  // after the echo pattern's write
    acquisition.current_channel = 0;
    board::start_conversion(board_ports, 0);

    // Interrupts are disabled: no tick can meet a half-written vector.
    acquisition.saved_timer_vector = platform::FarPointer{
        platform::peek_word(0, kTimerVectorOffset), platform::peek_word(0, kTimerVectorSegment)};
    acquisition.vector_saved = true;
    const platform::FarPointer handler = platform::interrupt_entry(&sampling_interrupt);
    platform::poke_word(0, kTimerVectorOffset, handler.offset);
    platform::poke_word(0, kTimerVectorSegment, handler.segment);

    const std::uint8_t mask = platform::port_in(kPicMaskPort);
    platform::port_out(kPicMaskPort, static_cast<std::uint8_t>(mask & ~kIrq0));

    platform::enable_interrupts();
}

void acquisition_stop() {
    platform::disable_interrupts();
    const std::uint8_t mask = platform::port_in(kPicMaskPort);
    platform::port_out(kPicMaskPort, static_cast<std::uint8_t>(mask | kIrq0));
    if (acquisition.vector_saved) {
        platform::poke_word(0, kTimerVectorOffset, acquisition.saved_timer_vector.offset);
        platform::poke_word(0, kTimerVectorSegment, acquisition.saved_timer_vector.segment);
    }
    board::board_release(ports());
    platform::enable_interrupts();
}

// Runs with interrupts disabled; never waits. `enable_mask` is read once: the main loop cannot
// change it within the tick.
void sampling_interrupt() {
    const board::BoardPorts board_ports = ports();
    if (!board::result_ready(board_ports)) {
        acquisition.acq_status.fetch_or(kResultMissing);
    }
    acquisition.sample_store[acquisition.current_channel & 0x07].store(
        board::read_result(board_ports));
    const std::uint8_t next = next_input(acquisition.current_channel, settings.enable_mask.load());
    acquisition.current_channel = next;
    board::start_conversion(board_ports, next);
    acquisition.tick_count.fetch_add(1);
    platform::port_out(kPicCommandPort, kNonSpecificEoi);
}

}  // namespace tova
