// Wiring to the device models. Parts marked "model not there yet" stand in until the model's own
// call is available.
#include "host/machine_adapter.h"

#include <array>
#include <charconv>
#include <cstdio>
#include <filesystem>

namespace host {

namespace {

std::string executable_directory() {
    std::error_code ec;
    const std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe", ec);
    if (ec) {
        return ".";
    }
    return exe.parent_path().string();
}

}  // namespace

bool check_signal_source(std::string_view source, std::string* error) {
    // Model not there yet: any non-empty source is taken.
    if (source.empty()) {
        *error = "an empty signal source";
        return false;
    }
    return true;
}

std::string board_command(machine::Machine& machine, std::string_view /*args*/) {
    if (machine.board() == nullptr) {
        return "no board is fitted (--board none)";
    }
    // Model not there yet.
    return "the board takes no script commands yet";
}

machine::MachineConfig make_machine_config(const HostOptions& options,
                                           const std::string& program_file) {
    machine::MachineConfig config;
    config.timer_clock_1_9968mhz = options.timer_clock_1_9968mhz;
    config.grcg_present = options.grcg;
    config.gdc_5mhz = options.gdc_5mhz;
    if (!options.board_fitted) {
        config.board.reset();
    }
    const std::string cwd = options.cwd.empty() ? std::string(".") : options.cwd;
    if (!options.printer_path.empty()) {
        config.printer.output_path = options.printer_path;
    } else {
        config.printer.numbered_output_dir = cwd;
        config.printer.on_file_created = [](const std::string& path) {
            std::fprintf(stderr, "printer: writing to %s\n", path.c_str());
        };
    }
    // Model not there yet: program directory, current directory, file name and command tail.
    (void)program_file;
    (void)executable_directory;
    return config;
}

std::optional<KeyStroke> parse_key(std::string_view name, std::string* error) {
    // Model not there yet: the byte-sending names only.
    struct Named {
        std::string_view name;
        std::uint8_t byte;
    };
    static constexpr std::array<Named, 6> kNames{{
        {"ESC", 0x1B},
        {"SPACE", 0x20},
        {"CR", 0x0D},
        {"TAB", 0x09},
        {"BS", 0x08},
        {"CTRL-C", 0x03},
    }};
    if (name.size() == 1) {
        return KeyStroke{false, static_cast<std::uint8_t>(name[0]), 0};
    }
    if (name.size() == 4 && name[0] == '0' && (name[1] == 'x' || name[1] == 'X')) {
        unsigned value = 0;
        const auto [end, ec] = std::from_chars(name.data() + 2, name.data() + 4, value, 16);
        if (ec == std::errc{} && end == name.data() + 4) {
            return KeyStroke{false, static_cast<std::uint8_t>(value), 0};
        }
    }
    for (const Named& named : kNames) {
        if (named.name == name) {
            return KeyStroke{false, named.byte, 0};
        }
    }
    *error = "unknown key '" + std::string(name) + "'";
    return std::nullopt;
}

void press(machine::Machine& machine, const KeyStroke& key) {
    if (!key.special) {
        press_byte(machine, key.byte);
    }
}

void press_byte(machine::Machine& /*machine*/, std::uint8_t /*byte*/) {
    // Model not there yet.
}

void press_editing_key(machine::Machine& /*machine*/, EditingKey /*key*/) {
    // Model not there yet.
}

std::string text_dump(const machine::Machine& /*machine*/) {
    // Model not there yet: 25 empty rows.
    return std::string(25, '\n');
}

std::string_view stdout_bytes(machine::Machine& /*machine*/, std::size_t /*offset*/) {
    // Model not there yet.
    return {};
}

}  // namespace host
