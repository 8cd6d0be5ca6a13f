/*
 * Models an A/D and D/A converter board driven through a parallel interface chip. Port writes go
 * to the chip; when one may have moved port C, the new line levels are compared with the
 * remembered ones, and the edges load a D/A output, latch an input number or start a conversion. A
 * conversion samples its input at once, then waits on a scheduler event that strobes the result
 * into port A and tells the listener. Settings can change while the board runs, and state()
 * reports everything as JSON.
 */
#include "machine/board/ad_da_board.h"
#include "machine/state_text.h"

#include <cstdio>

#include <nlohmann/json.hpp>

namespace machine {

namespace {

constexpr std::uint8_t kSelectLines = 0x03;  // PC0, PC1
constexpr std::uint8_t kDaStrobe = 0x04;     // PC2
constexpr std::uint8_t kStartLine = 0x40;    // PC6
// Every port C line is pulled high except the start line, which is pulled low.
constexpr std::uint8_t kPulledLevels = static_cast<std::uint8_t>(~kStartLine);

}  // namespace

AdDaBoardConfig::AdDaBoardConfig() = default;
AdDaBoardConfig::AdDaBoardConfig(const AdDaBoardConfig&) = default;
AdDaBoardConfig::AdDaBoardConfig(AdDaBoardConfig&&) noexcept = default;
AdDaBoardConfig& AdDaBoardConfig::operator=(const AdDaBoardConfig&) = default;
AdDaBoardConfig& AdDaBoardConfig::operator=(AdDaBoardConfig&&) noexcept = default;
AdDaBoardConfig::~AdDaBoardConfig() = default;

// Changes one field of the configuration per setting. A new conversion time counts from the next
// start, since a running conversion already has its deadline.
void apply_board_setting(AdDaBoardConfig& config, const BoardSetting& setting) {
    switch (setting.kind) {
        case BoardSetting::Kind::silent:
            config.silent = setting.silent;
            break;
        case BoardSetting::Kind::conversion_time:
            config.conversion_time = setting.conversion_time;
            break;
        case BoardSetting::Kind::input:
            // The checked at() throws on an input number outside the table instead of writing past
            // it.
            config.inputs.at(setting.input) = setting.source;
            break;
        case BoardSetting::Kind::address:
            config.base_address = setting.address;
            break;
    }
}

AdDaBoard::AdDaBoard(Scheduler& scheduler, const AdDaBoardConfig& config)
    : scheduler_(scheduler), config_(config) {
    // The event holds `this`, so the board must stay at one address while the scheduler can fire
    // it.
    end_event_ = scheduler_.add_event<&AdDaBoard::end_conversion>("board conversion end", this);
}

// Returns the converter to its idle state but keeps the configuration, so settings applied earlier
// survive a reset.
void AdDaBoard::reset() {
    scheduler_.cancel(end_event_);
    da_ = {};
    selected_input_ = 0;
    converting_input_ = 0;
    conversion_result_ = 0;
    conversion_started_at_ = MachineTime{};
    conversions_started_ = 0;
    conversions_abandoned_ = 0;
    results_strobed_ = 0;
    readings_ = {};
    lines_ = kPulledLevels;
    ppi_.reset();
    // Levels are stored directly, not through port_c_outputs_changed, so a reset produces no edges
    // and cannot start a conversion or load an output.
    lines_ = port_c_lines();
}

void AdDaBoard::map(IoBus& io) {
    io_ = &io;
    map_ports();
}

void AdDaBoard::map_ports() {
    if (io_ == nullptr) {
        return;
    }
    // Unmapping by device clears the previous ports without needing the old base address, which
    // apply() has already overwritten.
    io_->unmap_device(this);
    // Four ports at every second address: base 0x0100 gives 0x0100, 0x0102, 0x0104 and 0x0106.
    for (std::uint16_t offset = 0; offset < 8; offset += 2) {
        io_->map(static_cast<std::uint16_t>(config_.base_address + offset), this);
    }
}

std::uint8_t AdDaBoard::read(std::uint16_t port) {
    return ppi_.read(offset_of(port));
}

void AdDaBoard::write(std::uint16_t port, std::uint8_t value) {
    if (ppi_.write(offset_of(port), value)) {
        port_c_outputs_changed();
    }
}

// Lines set as outputs follow the latch, the others their pull level. With mask 0x0F and latch
// 0x05 the result is 0x05 | (0xBF & 0xF0) = 0xB5.
std::uint8_t AdDaBoard::port_c_lines() const {
    const std::uint8_t driven = ppi_.port_c_output_mask();
    return static_cast<std::uint8_t>((ppi_.latches().port_c_output & driven) |
                                     (kPulledLevels & ~driven));
}

// Acts on edges only, so rewriting the same level does nothing. Going from 0xB0 to 0xB6 raises PC2
// and loads output 2, because the select lines are read from the new levels. A start line driven
// high that becomes an input drops to its pull level, which counts as a fall.
void AdDaBoard::port_c_outputs_changed() {
    const std::uint8_t before = lines_;
    const std::uint8_t after = port_c_lines();
    lines_ = after;
    const auto rose = static_cast<std::uint8_t>(~before & after);
    const auto fell = static_cast<std::uint8_t>(before & ~after);
    if ((rose & kDaStrobe) != 0) {
        da_[after & kSelectLines] = ppi_.port_b_lines();
    }
    if ((rose & kStartLine) != 0) {
        selected_input_ = static_cast<std::uint8_t>(ppi_.port_b_lines() & 0x07);
    }
    if ((fell & kStartLine) != 0) {
        start_conversion();
    }
}

// A start during a running conversion replaces its input, time and result; the earlier one is only
// counted as abandoned.
void AdDaBoard::start_conversion() {
    if (scheduler_.is_scheduled(end_event_)) {
        ++conversions_abandoned_;
    }
    ++conversions_started_;
    // Copied because a new rise of the start line may change selected_input_ before this
    // conversion ends.
    converting_input_ = selected_input_;
    conversion_started_at_ = scheduler_.now();
    conversion_result_ = sample_input(converting_input_);
    scheduler_.schedule(end_event_, conversion_started_at_ + config_.conversion_time);
}

void AdDaBoard::end_conversion(MachineTime /*deadline*/) {
    // Checked at the end, so a silent board still counts starts but delivers no result, even if
    // silenced midway.
    if (config_.silent) {
        return;
    }
    ++results_strobed_;
    readings_[converting_input_].add(conversion_result_, conversion_started_at_);
    ppi_.strobe_a(conversion_result_);
    if (listener_ != nullptr) {
        listener_->conversion_completed(
            Conversion{conversion_started_at_, converting_input_, conversion_result_});
    }
}

void AdDaBoard::reset_readings() {
    for (InputReadings& input : readings_) {
        // Keeps the latest value, count, time and interval of each input; the remaining fields
        // return to their defaults.
        input = InputReadings{.last = input.last,
                              .converted = input.converted,
                              .last_at = input.last_at,
                              .interval = input.interval};
    }
}

bool AdDaBoard::converting() const {
    return scheduler_.is_scheduled(end_event_);
}

std::uint8_t AdDaBoard::sample_input(std::size_t input) {
    const SignalSource& source = config_.inputs[input];
    switch (source.kind) {
        case SignalSource::Kind::dac:
            // Feeds a D/A output back into the input; the mask keeps the index in 0 to 3, so 6
            // reads output 2.
            return da_[source.dac_output & 0x03];
        default:
            return generate_signal(source, scheduler_.now());
    }
}

void AdDaBoard::apply(const BoardSetting& setting) {
    apply_board_setting(config_, setting);
    ++settings_applied_;
    // Runs after the configuration is updated, since map_ports reads the new base address; before
    // map() it does nothing.
    if (setting.kind == BoardSetting::Kind::address) {
        map_ports();
    }
}

nlohmann::json AdDaBoard::state() const {
    const Ppi8255::Config& chip = ppi_.config();
    const Ppi8255::Latches& latches = ppi_.latches();
    nlohmann::json inputs = nlohmann::json::array();
    for (const SignalSource& source : config_.inputs) {
        inputs.push_back(source.text);
    }
    nlohmann::json conversion = {
        {"in_progress", converting()},
        {"selected_input", selected_input_},
        {"input", converting_input_},
        {"started_at_ps", picoseconds_since_power_on(conversion_started_at_)},
        {"started", conversions_started_},
        {"abandoned", conversions_abandoned_},
        {"results_strobed", results_strobed_},
    };
    // The end time appears only while the event is scheduled, so readers must accept its absence.
    if (converting()) {
        conversion["ends_at_ps"] = picoseconds_since_power_on(scheduler_.deadline(end_event_));
    }
    return {
        {"base_address", hex_text(config_.base_address, 4)},
        {"ppi",
         {
             {"mode_word", hex_text(chip.mode_word, 2)},
             {"group_a_mode", chip.group_a_mode},
             {"port_a", chip.port_a_input ? "input" : "output"},
             {"port_b", chip.port_b_input ? "input" : "output"},
             {"port_c_upper", chip.port_c_upper_input ? "input" : "output"},
             {"port_c_lower", chip.port_c_lower_input ? "input" : "output"},
             {"port_a_latch", hex_text(latches.port_a_input, 2)},
             {"port_b_latch", hex_text(latches.port_b_output, 2)},
             {"port_c_latch", hex_text(latches.port_c_output, 2)},
             {"port_c_read", hex_text(ppi_.port_c_value(), 2)},
             {"inte_a", latches.inte_a},
             {"ibf_a", latches.ibf_a},
             {"intr_a", ppi_.intr_a()},
         }},
        {"da", da_},
        {"conversion", conversion},
        {"conversion_time_ps", config_.conversion_time.count()},
        {"faults", {{"silent", config_.silent}}},
        {"inputs", inputs},
    };
}

}  // namespace machine
