#include "machine/board/ad_da_board.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <optional>
#include <stdexcept>

#include <nlohmann/json.hpp>

#include "machine/machine.h"

namespace machine {

namespace {

constexpr std::uint8_t kSelectLines = 0x03;  // PC0, PC1
constexpr std::uint8_t kDaStrobe = 0x04;     // PC2
constexpr std::uint8_t kStartLine = 0x40;    // PC6
// Every port C line is pulled high except the start line, which is pulled low.
constexpr std::uint8_t kPulledLevels = static_cast<std::uint8_t>(~kStartLine);
// Longest conversion time a setting accepts.
constexpr Duration kMaxConversionTime = seconds(1000);

std::string_view trim(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) {
        text.remove_prefix(1);
    }
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\r')) {
        text.remove_suffix(1);
    }
    return text;
}

// "2ms", "20us", "1.5s", "500ns": a decimal number and a unit, rounded to the picosecond; longer
// than 0 (a converter always takes some time) and at most kMaxConversionTime.
std::optional<Duration> parse_conversion_time(std::string_view text) {
    std::size_t digits = 0;
    while (digits < text.size() &&
           ((text[digits] >= '0' && text[digits] <= '9') || text[digits] == '.')) {
        ++digits;
    }
    double number = 0;
    const auto [ptr, ec] = std::from_chars(text.data(), text.data() + digits, number);
    if (digits == 0 || ec != std::errc{} || ptr != text.data() + digits) {
        return std::nullopt;
    }
    const std::string_view unit = text.substr(digits);
    double scale = 0;
    if (unit == "ns") {
        scale = 1e3;
    } else if (unit == "us") {
        scale = 1e6;
    } else if (unit == "ms") {
        scale = 1e9;
    } else if (unit == "s") {
        scale = 1e12;
    } else {
        return std::nullopt;
    }
    const double ps = std::round(number * scale);
    if (!(ps > 0) || ps > static_cast<double>(kMaxConversionTime.count())) {
        return std::nullopt;
    }
    return Duration{static_cast<std::int64_t>(ps)};
}

std::optional<std::uint16_t> parse_hex_address(std::string_view text) {
    if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
        text.remove_prefix(2);
    }
    unsigned value = 0;
    const auto [ptr, ec] = std::from_chars(text.data(), text.data() + text.size(), value, 16);
    if (text.empty() || ec != std::errc{} || ptr != text.data() + text.size() || value > 0xFFF9) {
        return std::nullopt;
    }
    return static_cast<std::uint16_t>(value);
}

struct BoardSetting {
    enum class Kind : std::uint8_t { silent, conversion_time, input, address };
    Kind kind = Kind::silent;
    bool on = false;
    Duration conversion_time{};
    std::size_t input = 0;
    SignalSource source;
    std::uint16_t address = 0;
};

std::optional<BoardSetting> parse_board_setting(std::string_view line, std::string* error) {
    line = trim(line);
    const std::size_t space = line.find_first_of(" \t");
    const std::string_view word = line.substr(0, space);
    const std::string_view rest =
        space == std::string_view::npos ? std::string_view{} : trim(line.substr(space));
    BoardSetting setting;
    if (word == "silent") {
        setting.kind = BoardSetting::Kind::silent;
        if (rest != "on" && rest != "off") {
            *error = "board silent: expected on or off";
            return std::nullopt;
        }
        setting.on = rest == "on";
        return setting;
    }
    if (word == "conversion-time") {
        setting.kind = BoardSetting::Kind::conversion_time;
        const std::optional<Duration> time = parse_conversion_time(rest);
        if (!time) {
            *error = "board conversion-time: expected a time longer than 0 such as 20us, 2ms or 1s";
            return std::nullopt;
        }
        setting.conversion_time = *time;
        return setting;
    }
    if (word == "input") {
        setting.kind = BoardSetting::Kind::input;
        const std::size_t equals = rest.find('=');
        const std::string_view number = trim(rest.substr(0, equals));
        if (equals == std::string_view::npos || number.size() != 1 || number[0] < '0' ||
            number[0] > '7') {
            *error = "board input: expected N=SOURCE with N from 0 to 7";
            return std::nullopt;
        }
        setting.input = static_cast<std::size_t>(number[0] - '0');
        std::string reason;
        std::optional<SignalSource> source =
            parse_signal_source(trim(rest.substr(equals + 1)), &reason);
        if (!source) {
            *error = "board input " + std::string(number) + ": " + reason;
            return std::nullopt;
        }
        setting.source = std::move(*source);
        return setting;
    }
    if (word == "address") {
        setting.kind = BoardSetting::Kind::address;
        const std::optional<std::uint16_t> address = parse_hex_address(rest);
        if (!address) {
            *error = "board address: expected a hexadecimal base address up to FFF9";
            return std::nullopt;
        }
        setting.address = *address;
        return setting;
    }
    *error = "board: unknown setting \"" + std::string(word) +
             "\" (silent, conversion-time, input, address)";
    return std::nullopt;
}

std::string hex(unsigned value, int digits) {
    char text[16];
    std::snprintf(text, sizeof text, "0x%0*X", digits, value);
    return text;
}

}  // namespace

AdDaBoardConfig::AdDaBoardConfig() = default;
AdDaBoardConfig::AdDaBoardConfig(const AdDaBoardConfig&) = default;
AdDaBoardConfig::AdDaBoardConfig(AdDaBoardConfig&&) noexcept = default;
AdDaBoardConfig& AdDaBoardConfig::operator=(const AdDaBoardConfig&) = default;
AdDaBoardConfig& AdDaBoardConfig::operator=(AdDaBoardConfig&&) noexcept = default;
AdDaBoardConfig::~AdDaBoardConfig() = default;

std::string apply_board_setting(AdDaBoardConfig& config, std::string_view line) {
    std::string error;
    std::optional<BoardSetting> setting = parse_board_setting(line, &error);
    if (!setting) {
        return error;
    }
    switch (setting->kind) {
        case BoardSetting::Kind::silent:
            config.silent = setting->on;
            break;
        case BoardSetting::Kind::conversion_time:
            config.conversion_time = setting->conversion_time;
            break;
        case BoardSetting::Kind::input:
            config.inputs[setting->input] = std::move(setting->source);
            break;
        case BoardSetting::Kind::address:
            config.base_address = setting->address;
            break;
    }
    return {};
}

void AdDaBoard::attach(Machine& machine, const AdDaBoardConfig& config) {
    machine_ = &machine;
    config_ = config;
    da_ = {};
    selected_input_ = 0;
    converting_input_ = 0;
    conversion_result_ = 0;
    conversions_started_ = 0;
    conversions_abandoned_ = 0;
    results_strobed_ = 0;
    lines_ = kPulledLevels;
    end_event_ = machine.scheduler().add_event("board conversion end",
                                               [this](MachineTime) { end_conversion(); });
    ppi_.reset();
    lines_ = port_c_lines();
    for (std::size_t n = 0; n < config_.inputs.size(); ++n) {
        const std::string error = install_input(n, config_.inputs[n]);
        if (!error.empty()) {
            throw std::runtime_error("board input " + std::to_string(n) + ": " + error);
        }
    }
    map_ports();
}

void AdDaBoard::map_ports() {
    machine_->io().unmap_device(this);
    for (std::uint16_t offset = 0; offset < 8; offset += 2) {
        machine_->io().map(static_cast<std::uint16_t>(config_.base_address + offset), this);
    }
}

std::string AdDaBoard::install_input(std::size_t input, const SignalSource& source) {
    std::unique_ptr<AudioCapture> capture;
    if (source.kind == SignalSource::Kind::audio) {
        std::string error;
        capture = AudioCapture::open(source.device, &error);
        if (!capture) {
            return error;
        }
    }
    audio_[input] = std::move(capture);
    if (&config_.inputs[input] != &source) {
        config_.inputs[input] = source;
    }
    return {};
}

std::uint8_t AdDaBoard::read(std::uint16_t port) {
    return ppi_.read(static_cast<std::uint8_t>((port - config_.base_address) / 2));
}

void AdDaBoard::write(std::uint16_t port, std::uint8_t value) {
    ppi_.write(static_cast<std::uint8_t>((port - config_.base_address) / 2), value);
}

std::uint8_t AdDaBoard::port_c_lines() const {
    const std::uint8_t driven = ppi_.port_c_output_mask();
    return static_cast<std::uint8_t>((ppi_.latches().port_c_output & driven) |
                                     (kPulledLevels & ~driven));
}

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

void AdDaBoard::start_conversion() {
    Scheduler& scheduler = machine_->scheduler();
    if (scheduler.is_scheduled(end_event_)) {
        ++conversions_abandoned_;
    }
    ++conversions_started_;
    converting_input_ = selected_input_;
    conversion_started_at_ = machine_->now();
    conversion_result_ = sample_input(converting_input_);
    scheduler.schedule(end_event_, conversion_started_at_ + config_.conversion_time);
}

void AdDaBoard::end_conversion() {
    if (config_.silent) {
        return;
    }
    ++results_strobed_;
    ppi_.strobe_a(conversion_result_);
    if (listener_ != nullptr) {
        listener_->conversion_completed(
            Conversion{conversion_started_at_, converting_input_, conversion_result_});
    }
}

bool AdDaBoard::converting() const {
    return machine_->scheduler().is_scheduled(end_event_);
}

std::uint8_t AdDaBoard::sample_input(std::size_t input) {
    const SignalSource& source = config_.inputs[input];
    switch (source.kind) {
        case SignalSource::Kind::dac:
            return da_[source.dac_output & 0x03];
        case SignalSource::Kind::audio:
            return audio_[input] ? audio_[input]->latest() : std::uint8_t{128};
        default:
            return generate_signal(source, machine_->now());
    }
}

std::string AdDaBoard::script_command(std::string_view args) {
    std::string error;
    std::optional<BoardSetting> setting = parse_board_setting(args, &error);
    if (!setting) {
        return error;
    }
    switch (setting->kind) {
        case BoardSetting::Kind::silent:
            config_.silent = setting->on;
            return {};
        case BoardSetting::Kind::conversion_time:
            config_.conversion_time = setting->conversion_time;
            return {};
        case BoardSetting::Kind::input: {
            const std::string reason = install_input(setting->input, setting->source);
            return reason.empty() ? std::string{}
                                  : "board input " + std::to_string(setting->input) + ": " + reason;
        }
        case BoardSetting::Kind::address:
            config_.base_address = setting->address;
            map_ports();
            return {};
    }
    return {};
}

nlohmann::json AdDaBoard::state() const {
    const Ppi8255::Config& chip = ppi_.config();
    const Ppi8255::Latches& latches = ppi_.latches();
    nlohmann::json inputs = nlohmann::json::array();
    for (const SignalSource& source : config_.inputs) {
        inputs.push_back(source.text);
    }
    nlohmann::json conversion = {
        {"in_progress", converting()},         {"selected_input", selected_input_},
        {"input", converting_input_},          {"started_at_ps", conversion_started_at_.count()},
        {"started", conversions_started_},     {"abandoned", conversions_abandoned_},
        {"results_strobed", results_strobed_},
    };
    if (converting()) {
        conversion["ends_at_ps"] = machine_->scheduler().deadline(end_event_).count();
    }
    return {
        {"base_address", hex(config_.base_address, 4)},
        {"ppi",
         {
             {"mode_word", hex(chip.mode_word, 2)},
             {"group_a_mode", chip.group_a_mode},
             {"port_a", chip.port_a_input ? "input" : "output"},
             {"port_b", chip.port_b_input ? "input" : "output"},
             {"port_c_upper", chip.port_c_upper_input ? "input" : "output"},
             {"port_c_lower", chip.port_c_lower_input ? "input" : "output"},
             {"port_a_latch", hex(latches.port_a_input, 2)},
             {"port_b_latch", hex(latches.port_b_output, 2)},
             {"port_c_latch", hex(latches.port_c_output, 2)},
             {"port_c_read", hex(ppi_.port_c_value(), 2)},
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
