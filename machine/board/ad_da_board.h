// The I/O board: an 8255 whose ports lie at the jumpered base address and the next three even
// addresses, an 8-input A/D converter behind a multiplexer, and four D/A outputs.
//
// Wiring (port C of the 8255, see ppi8255.h for the chip itself):
//   PC0, PC1  D/A output select           PC2  D/A write strobe, active low
//   PC3       INTR A: a result is latched PC4  STB A: the converter's end-of-conversion strobe
//   PC5       IBF A                       PC6  conversion start         PC7  not connected
// The board sees each port C line at the level the 8255 drives when the pin is an output, and
// otherwise at its resistor's level: the start line PC6 is pulled low, every other line high, so
// a board left with every port an input (mode word 0x9B) starts nothing and writes nothing.
//
// Timing, as the converter chip has it:
//   - the rising edge of PC6 latches the input number, the low three bits of port B, into the
//     multiplexer; port B may change from then on;
//   - the falling edge of PC6 starts the conversion: the input is sampled at that moment and the
//     result is strobed into port A one conversion time later (INTR A goes to 1 when INTE A is
//     set);
//   - a start during a conversion abandons the one in progress and begins anew, so there is never
//     more than one conversion and its result always belongs to the latest start;
//   - the rising edge of PC2 (the end of its 1-0-1 pulse) latches port B into the D/A output that
//     PC0/PC1 select. After the mode word 0xB0 drives PC2 low, the first "set PC2" thus writes
//     port B's cleared latch, 0, into D/A output 0.
// Faults: `silent` (conversions run but the result is never strobed, so PC3 never rises) and a
// slow converter (a longer conversion time). The D/A outputs are 0 at power-on.
#pragma once

#include <algorithm>
#include <array>
#include <cstdint>

#include <nlohmann/json_fwd.hpp>

#include "machine/board/conversion_listener.h"
#include "machine/board/ppi8255.h"
#include "machine/board/signal_source.h"
#include "machine/io_bus.h"
#include "machine/machine_time.h"
#include "machine/scheduler.h"

namespace machine {

struct AdDaBoardConfig {
    static constexpr std::uint16_t kDefaultBaseAddress = 0x00D0;
    static constexpr Duration kDefaultConversionTime = microseconds(20);

    std::uint16_t base_address = kDefaultBaseAddress;  // the jumpers
    Duration conversion_time = kDefaultConversionTime;
    std::array<SignalSource, 8> inputs = default_signal_sources();
    bool silent = false;

    // Defined out of line: GCC's -O2 inliner otherwise loses track of an empty
    // std::optional<AdDaBoardConfig> in a copied MachineConfig and warns of uninitialized fields.
    AdDaBoardConfig();
    AdDaBoardConfig(const AdDaBoardConfig&);
    AdDaBoardConfig(AdDaBoardConfig&&) noexcept;
    AdDaBoardConfig& operator=(const AdDaBoardConfig&);
    AdDaBoardConfig& operator=(AdDaBoardConfig&&) noexcept;
    ~AdDaBoardConfig();
};

// One change to the board, as the host's `--input`, `--conversion-time`, `--board-address` and
// the script line `board ...` name it. The host checks the values: a conversion time longer than
// 0, a base address whose ports do not wrap past FFFF, an input 0..7.
struct BoardSetting {
    enum class Kind : std::uint8_t { silent, conversion_time, input, address };
    Kind kind = Kind::silent;
    bool silent = false;
    Duration conversion_time = AdDaBoardConfig::kDefaultConversionTime;
    std::size_t input = 0;
    SignalSource source;
    std::uint16_t address = AdDaBoardConfig::kDefaultBaseAddress;
};

// Applied to a configuration before the machine is built.
void apply_board_setting(AdDaBoardConfig& config, const BoardSetting& setting);

// What one input's converted results were since the board started or since the last reset: for
// the host's panel, which cannot see every conversion at its frame rate.
struct InputReadings {
    std::uint8_t last = 0;
    std::uint8_t lowest = 0;
    std::uint8_t highest = 0;
    std::uint64_t conversions = 0;  // 0: lowest and highest mean nothing yet
    // When the last result's input was sampled, and how long after the one before: the rate at
    // which the program converts this input. Kept over a reset; `interval` 0: not yet known.
    bool converted = false;
    MachineTime last_at{};
    Duration interval{};

    void add(std::uint8_t code, MachineTime at) {
        lowest = conversions == 0 ? code : std::min(lowest, code);
        highest = conversions == 0 ? code : std::max(highest, code);
        last = code;
        ++conversions;
        interval = converted ? at - last_at : Duration{};
        last_at = at;
        converted = true;
    }
};

class AdDaBoard final : public IoDevice {
  public:
    AdDaBoard(Scheduler& scheduler, const AdDaBoardConfig& config);
    AdDaBoard(const AdDaBoard&) = delete;
    AdDaBoard& operator=(const AdDaBoard&) = delete;

    // The power-on state: D/A outputs 0, no conversion, the 8255 with every port an input.
    void reset();
    // Decodes the four ports at the jumpered base address on `io` (and again there when the
    // address is moved).
    void map(IoBus& io);

    std::uint8_t read(std::uint16_t port) override;
    void write(std::uint16_t port, std::uint8_t value) override;

    // Applied at once to the running board: a new conversion time or source applies from the
    // next conversion start, a new address moves the ports.
    void apply(const BoardSetting& setting);

    [[nodiscard]] const Ppi8255& ppi() const { return ppi_; }
    [[nodiscard]] std::uint8_t da_value(std::size_t output) const { return da_.at(output); }
    [[nodiscard]] bool converting() const;
    [[nodiscard]] std::uint8_t selected_input() const { return selected_input_; }
    [[nodiscard]] std::uint64_t conversions_started() const { return conversions_started_; }
    [[nodiscard]] const AdDaBoardConfig& config() const { return config_; }
    // Counts the settings applied to the running board: a reader of `config` that saw the same
    // count before sees the same configuration.
    [[nodiscard]] std::uint64_t settings_applied() const { return settings_applied_; }
    // The results strobed into port A for `input`; a silent board strobes none.
    [[nodiscard]] const InputReadings& readings(std::size_t input) const {
        return readings_.at(input);
    }
    // Lowest and highest start again from the next result; the last result stays.
    void reset_readings();

    [[nodiscard]] nlohmann::json state() const;

    // Told of every result the board strobes into port A (none while `silent`); nullptr: nobody.
    void set_conversion_listener(ConversionListener* listener) { listener_ = listener; }

  private:
    // The 8255's register behind one of the board's four ports (every other address).
    [[nodiscard]] std::uint8_t offset_of(std::uint16_t port) const {
        return static_cast<std::uint8_t>(static_cast<std::uint16_t>(port - config_.base_address) >>
                                         1);
    }
    // The level of each port C line as the board sees it.
    [[nodiscard]] std::uint8_t port_c_lines() const;
    // After every write that may have changed port C's output pins.
    void port_c_outputs_changed();
    // Out of line: the port writes that start nothing stay short.
    [[gnu::noinline]] void start_conversion();
    void end_conversion(MachineTime deadline);
    [[nodiscard]] std::uint8_t sample_input(std::size_t input);
    void map_ports();

    Scheduler& scheduler_;
    IoBus* io_ = nullptr;
    AdDaBoardConfig config_;
    Ppi8255 ppi_;
    std::array<std::uint8_t, 4> da_{};
    std::uint8_t lines_ = 0;           // port C lines at the last change
    std::uint8_t selected_input_ = 0;  // the multiplexer's latch
    std::uint8_t converting_input_ = 0;
    std::uint8_t conversion_result_ = 0;
    MachineTime conversion_started_at_{};
    std::uint64_t conversions_started_ = 0;
    std::uint64_t conversions_abandoned_ = 0;
    std::uint64_t results_strobed_ = 0;
    std::uint64_t settings_applied_ = 0;
    Scheduler::EventId end_event_ = 0;
    ConversionListener* listener_ = nullptr;
    std::array<InputReadings, 8> readings_{};
};

}  // namespace machine
