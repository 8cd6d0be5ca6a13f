/*
 * Splits argv into host options and a DOS command tail, then turns the options into checked values
 * or a single refusal. The split comes first, so that CLI11 is not given the program's own words.
 * CLI11 then writes through the references bound in define_options, partly into HostOptions and
 * partly into RawValues, whose texts parse_command_line converts afterwards. The first check that
 * fails ends the work with kExitUsage and no options; options are handed out only after the last
 * check has passed.
 */
#include "host/options.h"

#include <CLI/CLI.hpp>

#include <charconv>
#include <filesystem>
#include <memory>
#include <sstream>
#include <utility>

#include "host/cp932.h"
#include "host/duration.h"
#include "host/exit_codes.h"
#include "host/machine_adapter.h"
#include "host/output_paths.h"

namespace host {

namespace {

// The PSP holds the command tail at 0081h..00FFh: at most 126 bytes and the CR.
constexpr std::size_t kMaxTailBytes = 126;

// Takes one to four hex digits, with or without 0x, so the value cannot pass FFFF and the cast at
// the end loses nothing. "0xD0" gives 00D0; "000D0" is refused for its five digits although its
// value would fit.
std::optional<std::uint16_t> parse_hex16(std::string_view text) {
    // A bare "0x" is too short to lose its prefix; from_chars then reads the 0 and stops at the x,
    // so the text is refused below.
    if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
        text.remove_prefix(2);
    }
    if (text.empty() || text.size() > 4) {
        return std::nullopt;
    }
    unsigned value = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value, 16);
    // from_chars reports success for a good beginning: "12G" yields 12 with `end` at the G. Only
    // the comparison with the end of the text catches that.
    if (ec != std::errc{} || end != text.data() + text.size()) {
        return std::nullopt;
    }
    return static_cast<std::uint16_t>(value);
}

// Reads a whole decimal text. A minus sign is accepted, so "-1" comes back as -1 and the caller
// has to check the range; a value too large for int, trailing characters and an empty text give
// nullopt.
std::optional<int> parse_small_int(std::string_view text) {
    int value = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value, 10);
    if (text.empty() || ec != std::errc{} || end != text.data() + text.size()) {
        return std::nullopt;
    }
    return value;
}

// Option values as typed, held until parse_command_line has checked them. The defaults go through
// the same checks as typed words, so each must stay a value that is accepted there. A scale of 0
// means that none was asked for.
struct RawValues {
    std::string run_for;
    std::string board = "sim";
    std::string board_address;
    std::vector<std::string> inputs;
    std::string conversion_time;
    std::string grcg = "on";
    std::string timer_clock = "2.4576";
    int scale = 0;
};

// Binds each option to a field by reference, so `o` and `raw` must outlive the parse and must not
// move before it. Flags, paths and directories go straight into `o`; values that need converting
// or a check of their wording go into `raw`.
void define_options(CLI::App& app, HostOptions& o, RawValues& raw) {
    app.add_flag("--headless", o.headless,
                 "No window; the machine runs as fast as the host allows");
    app.add_flag("--realtime", o.realtime, "Headless, but throttled to the wall clock");
    app.add_option("--run-for", raw.run_for,
                   "Stop the machine after this much machine time (2s, 500ms, 10us, 1.5s)")
        ->type_name("DURATION");
    app.add_option("--script", o.script_path, "Timed actions in machine time, one a line")
        ->type_name("FILE");
    app.add_option("--screenshot", o.screenshot_path, "At the end: the screen as shown (PNG)")
        ->type_name("FILE.png");
    app.add_option("--text-dump", o.text_dump_path, "At the end: the text screen as UTF-8")
        ->type_name("FILE");
    app.add_option("--state-dump", o.state_dump_path, "At the end: the machine's state (JSON)")
        ->type_name("FILE.json");
    CLI::Option* printer =
        app.add_option("--printer", o.printer_path,
                       "Where the printer byte stream goes (default: a new tova-print-NNN.raw in "
                       "the --cwd directory, announced on stderr)")
            ->type_name("FILE");
    // Giving this together with --printer makes the parse throw, which ends as an ordinary usage
    // error.
    app.add_flag("--no-printer", o.no_printer,
                 "No printer attached: every byte to the printer BIOS times out at once")
        ->excludes(printer);
    app.add_option("--printout-png", o.printout_png_path,
                   "At the end: a picture of the printed paper (PNG)")
        ->type_name("FILE.png");
    app.add_option("--render-printout", o.render_printout_path,
                   "Only render this raw printer capture into --printout-png; run nothing")
        ->type_name("RAW");
    app.add_option("--board", raw.board, "The I/O board: sim (simulated) or none (empty bus)")
        ->type_name("sim|none");
    app.add_option("--board-address", raw.board_address, "The board's jumpered base address")
        ->type_name("HEX");
    // Each use adds one entry. find_tail_start allows one word for each use, so in `--input
    // 0=sine:50 A.DAT` the second word already belongs to the program.
    app.add_option("--input", raw.inputs, "What feeds A/D input N (0..7); repeatable")
        ->type_name("N=SOURCE");
    app.add_option("--conversion-time", raw.conversion_time, "The A/D conversion time")
        ->type_name("DURATION");
    app.add_option("--program-dir", o.program_dir,
                   "Host directory behind the program's own directory (default: the executable's)")
        ->type_name("DIR");
    app.add_option("--cwd", o.cwd, "Host directory behind the current directory (default: .)")
        ->type_name("DIR");
    app.add_option("--grcg", raw.grcg, "Whether a GRCG is fitted (0000:054C bit 1)")
        ->type_name("on|off");
    app.add_flag("--gdc-5mhz", o.gdc_5mhz, "The GDC runs at 5 MHz (0000:054D bit 5)");
    app.add_option("--timer-clock", raw.timer_clock,
                   "The 8253 input clock in MHz (0000:0501 bit 7)")
        ->type_name("2.4576|1.9968");
    app.add_option("--scale", raw.scale, "Window scale (default: the largest integer that fits)")
        ->type_name("N");
    app.add_flag("--smooth", o.smooth, "Scale the window to fit, not by whole pixels");
    app.add_flag("--stats", o.stats, "At the end: machine time, wall time and host CPU time");
}

// Which words of argv are host options: they start with '-', and an option that takes a value
// takes the next word too unless written as --name=value.
std::size_t find_tail_start(CLI::App& app, const std::vector<std::string>& args,
                            bool& double_dash) {
    // Returns the index of the first word that is not the host's, or args.size() when there is no
    // tail. For `--scale 2 --headless A.DAT --smooth` the index goes 0, 2, 3 and stops at A.DAT,
    // so --smooth goes to the program although the host has an option of that name.
    double_dash = false;
    std::size_t i = 0;
    while (i < args.size()) {
        const std::string& arg = args[i];
        if (arg == "--") {
            double_dash = true;
            return i;
        }
        // An empty word or a lone "-" also starts the tail.
        if (arg.size() < 2 || arg[0] != '-') {
            return i;
        }
        ++i;
        // The value is in the same word, so the next word is judged on its own.
        if (arg.find('=') != std::string::npos) {
            continue;
        }
        const CLI::Option* option = app.get_option_no_throw(arg);
        // Flags expect no value and leave the next word alone. An unknown option is stepped over
        // by itself and stays in the host's part, where CLI11 refuses it. With no word left after
        // an option that needs one, the index stays at the end and CLI11 reports the missing
        // value.
        if (option != nullptr && option->get_expected_min() > 0 && i < args.size()) {
            ++i;
        }
    }
    return i;
}

std::string usage_line(std::string_view program_name) {
    return std::string(program_name) + " [host options] [--] [DOS command tail]";
}

// CLI11's own usage line knows nothing of the command tail behind the host options.
class HelpFormatter : public CLI::Formatter {
  public:
    explicit HelpFormatter(std::string usage) : usage_(std::move(usage)) {}
    // Both arguments go unused, because the whole line was built beforehand by usage_line.
    std::string make_usage(const CLI::App* /*app*/, std::string /*name*/) const override {
        return "Usage: " + usage_ + "\n";
    }

  private:
    std::string usage_;
};

// The exit codes are streamed in from their constants, so the help follows when one changes; the
// column spacing around them is fixed text.
std::string footer_text() {
    std::ostringstream s;
    s << "The first word that is not a host option, or every word after `--`, goes to the program\n"
         "as its MS-DOS command tail (words joined by single spaces, at most 126 bytes).\n"
         "\n"
         "Script lines (--script): wait DURATION | key K | type TEXT | screenshot F.png |\n"
         "  text F.txt | state F.json | board ARGS | quit; `#` starts a comment line.\n"
         "  K is one character, a byte 0xNN or a name (ESC, SPACE, CR, F1..F10, SHIFT-F1, ...).\n"
         "\n"
         "Exit status:\n"
         "  0..255  the program's own exit code, when the program ended\n"
         "  "
      << kExitUsage
      << "       a bad option, value or script line, or an output that cannot be\n"
         "          written (nothing was run)\n"
         "  "
      << kExitStopped
      << "     --run-for, a script `quit`, closing the window, ctrl-C or SIGTERM\n"
         "          stopped a program still running\n"
         "  "
      << kExitHostFailure
      << "     the host failed: the window or a device could not start, an output could\n"
         "          not be written, or a script action was refused\n"
         "Outputs named on the command line are written when the run ends, either way.";
    return s.str();
}

}  // namespace

// Builds the tail as the program finds it: a space before every word, the first included, and a CR
// at the end. The words "A" and "B" give " A B" and CR; no words give the CR alone.
std::optional<std::string> make_command_tail(const std::vector<std::string>& words,
                                             std::string* error) {
    std::string tail;
    for (const std::string& word : words) {
        // A carriage return marks the end of the tail, so one inside a word would cut off what
        // follows it.
        if (word.find('\r') != std::string::npos) {
            *error = "command tail: a word holds a carriage return";
            return std::nullopt;
        }
        const std::optional<std::string> encoded = utf8_to_cp932(word);
        if (!encoded.has_value()) {
            *error = "command tail: '" + word + "' cannot be written in code page 932";
            return std::nullopt;
        }
        tail += ' ';
        tail += *encoded;
    }
    // The length counts encoded bytes and the leading spaces, but not yet the CR. A single word
    // may therefore have 125 bytes, and a double-byte character uses two of them.
    if (tail.size() > kMaxTailBytes) {
        *error = "command tail is " + std::to_string(tail.size()) +
                 " bytes; MS-DOS takes at most " + std::to_string(kMaxTailBytes);
        return std::nullopt;
    }
    tail += '\r';
    return tail;
}

// Checks run in a fixed order and stop at the first failure, so one message is reported even when
// several options are wrong. Help leaves with code 0 and no options, before any value is checked.
ParsedCommandLine parse_command_line(int argc, const char* const* argv,
                                     std::string_view program_name) {
    ParsedCommandLine result;
    const std::string name(program_name);
    // Returns a copy of the result with its options cleared, so that a caller can tell a refusal
    // by the empty options alone.
    auto fail = [&](const std::string& message) {
        result.options.reset();
        result.exit_code = kExitUsage;
        result.err = name + ": " + message + " (see --help)";
        return result;
    };

    std::vector<std::string> args;
    for (int i = 1; i < argc; ++i) {
        args.emplace_back(argv[i]);
    }

    HostOptions options;
    RawValues raw;
    CLI::App app(name + " runs the PC-9801 program on a model of the machine.", name);
    app.formatter(std::make_shared<HelpFormatter>(usage_line(program_name)));
    define_options(app, options, raw);
    app.footer(footer_text());

    bool double_dash = false;
    const std::size_t tail_start = find_tail_start(app, args, double_dash);
    std::vector<std::string> host_args(args.begin(),
                                       args.begin() + static_cast<std::ptrdiff_t>(tail_start));
    // The "--" itself belongs to neither side: with `--headless -- -x` the tail starts at index 1
    // and the program gets only "-x".
    std::vector<std::string> tail_words(
        args.begin() + static_cast<std::ptrdiff_t>(tail_start + (double_dash ? 1 : 0)), args.end());

    try {
        // CLI11's parse from a vector takes the words last to first.
        std::vector<std::string> reversed(host_args.rbegin(), host_args.rend());
        app.parse(reversed);
    } catch (const CLI::CallForHelp&) {
        result.exit_code = 0;
        result.out = app.help();
        return result;
    } catch (const CLI::ParseError& e) {
        return fail(e.what());
    }

    if (!raw.run_for.empty()) {
        std::string error;
        // Left unset when the option is absent, so no value of the duration has to stand for "no
        // limit".
        options.run_for = parse_duration(raw.run_for, &error);
        if (!options.run_for.has_value()) {
            return fail("--run-for: " + error);
        }
        if (options.run_for->count() == 0) {
            return fail("--run-for: the duration must be longer than 0");
        }
    }
    if (!raw.conversion_time.empty()) {
        std::string error;
        options.conversion_time = parse_duration(raw.conversion_time, &error);
        if (!options.conversion_time.has_value()) {
            return fail("--conversion-time: " + error);
        }
        if (options.conversion_time->count() == 0) {
            return fail("--conversion-time: the duration must be longer than 0");
        }
    }
    if (raw.board == "sim") {
        options.board_fitted = true;
    } else if (raw.board == "none") {
        options.board_fitted = false;
    } else {
        return fail("--board: '" + raw.board + "' is neither sim nor none");
    }
    if (!raw.board_address.empty()) {
        options.board_address = parse_hex16(raw.board_address);
        // The board's four ports reach base + 6: a higher base would wrap onto port 0000 (the
        // interrupt controller), so the same limit holds as for the script's `board address`.
        constexpr std::uint16_t kHighestBase = 0xFFF9;
        // The dereference relies on the test before it. FFF9 + 6 is FFFF, the last port; FFFA
        // would already reach 10000.
        if (!options.board_address.has_value() || *options.board_address > kHighestBase) {
            return fail("--board-address: '" + raw.board_address +
                        "' is no hexadecimal base address 0..FFF9");
        }
    }
    for (const std::string& input : raw.inputs) {
        const std::size_t equals = input.find('=');
        // Only the first "=" separates, so a source may hold others. Without one the number stays
        // empty and the test below refuses the input before substr(equals + 1) is reached.
        const std::optional<int> number =
            equals == std::string::npos
                ? std::nullopt
                : parse_small_int(std::string_view(input).substr(0, equals));
        if (!number.has_value() || *number < 0 || *number > 7) {
            return fail("--input: '" + input + "' must be N=SOURCE with N an input 0..7");
        }
        InputOption parsed{*number, input.substr(equals + 1)};
        std::string error;
        // An empty source, as in "3=", is refused here. Inputs that pass are appended in the order
        // given, and a number used twice keeps both entries.
        if (!check_signal_source(parsed.source, &error)) {
            return fail("--input: " + error);
        }
        options.inputs.push_back(std::move(parsed));
    }
    if (raw.grcg == "on" || raw.grcg == "off") {
        options.grcg = raw.grcg == "on";
    } else {
        return fail("--grcg: '" + raw.grcg + "' is neither on nor off");
    }
    if (raw.timer_clock == "2.4576" || raw.timer_clock == "1.9968") {
        options.timer_clock_1_9968mhz = raw.timer_clock == "1.9968";
    } else {
        return fail("--timer-clock: '" + raw.timer_clock + "' is neither 2.4576 nor 1.9968");
    }
    // 0 has to pass, being the value left when the option is not given.
    if (raw.scale < 0 || raw.scale > 16) {
        return fail("--scale: " + std::to_string(raw.scale) + " is not a scale 1..16");
    }
    options.scale = raw.scale;
    // --realtime implies no window, whether or not --headless was given as well.
    if (options.realtime) {
        options.headless = true;
    }
    for (const auto& [option, dir] :
         {std::pair{"--program-dir", &options.program_dir}, std::pair{"--cwd", &options.cwd}}) {
        // With an error code, is_directory answers false for a path it cannot examine instead of
        // throwing, so that case gets the same message. An empty path was not given and is
        // skipped.
        std::error_code ec;
        if (!dir->empty() && !std::filesystem::is_directory(*dir, ec)) {
            return fail(std::string(option) + ": '" + *dir + "' is not a directory");
        }
    }
    // host_main hands both paths to the renderer without looking at the second, so the pair is
    // enforced here.
    if (!options.render_printout_path.empty() && options.printout_png_path.empty()) {
        return fail("--render-printout: --printout-png names the picture to write");
    }
    if (!options.render_printout_path.empty()) {
        // A capture that is not there is a bad value, refused like any other before anything runs.
        std::error_code ec;
        if (!std::filesystem::is_regular_file(options.render_printout_path, ec)) {
            return fail("--render-printout: '" + options.render_printout_path +
                        "' is not a readable file");
        }
    }
    for (const auto& [option, path] : {std::pair{"--screenshot", &options.screenshot_path},
                                       std::pair{"--text-dump", &options.text_dump_path},
                                       std::pair{"--state-dump", &options.state_dump_path},
                                       std::pair{"--printer", &options.printer_path},
                                       std::pair{"--printout-png", &options.printout_png_path}}) {
        std::string error;
        // Output paths are checked before the run, so that a bad one is refused at once and not
        // after the program has finished.
        if (!path->empty() && !check_output_path(*path, &error)) {
            return fail(std::string(option) + ": " + error);
        }
    }

    std::string error;
    // The tail is encoded even when it has no words, so command_tail ends in a CR in every
    // accepted command line.
    const std::optional<std::string> tail = make_command_tail(tail_words, &error);
    if (!tail.has_value()) {
        return fail(error);
    }
    options.command_tail = *tail;
    result.options = std::move(options);
    result.exit_code = 0;
    return result;
}

}  // namespace host
