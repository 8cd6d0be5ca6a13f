/*
 * Turns argv into a ParsedCommandLine. The words are first split into host options and the DOS
 * command tail; CLI11 then stores the host options, either straight into HostOptions or as text in
 * RawValues. The take_ functions convert that text into typed values and return the first problem
 * as a message, and the tail is encoded last. All usage errors leave through one lambda in
 * parse_command_line, which drops the options and sets the exit code. The options must be defined
 * before the split, because the split asks CLI11 which of them take a value.
 */
#include "host/cli/options.h"

#include <CLI/CLI.hpp>

#include <algorithm>
#include <array>
#include <climits>
#include <filesystem>
#include <memory>
#include <type_traits>
#include <utility>
#include <vector>

#include "host/cli/event_options.h"
#include "host/cli/manual_page.h"
#include "host/cli/option_paths.h"
#include "host/cli/option_table.h"
#include "host/cli/version.h"
#include "host/common/cp932.h"
#include "host/common/duration.h"
#include "host/common/exit_codes.h"
#include "host/common/words.h"
#include "host/serve/access_token.h"
#include "host/sources/source_words.h"

namespace host {

namespace {

// The PSP holds the command tail at 0081h..00FFh: at most 126 bytes and the CR.
constexpr std::size_t kMaxTailBytes = 126;
// Unsigned and 64 bits wide like the result of parse_unsigned, so the range is checked before the
// value is narrowed to int.
constexpr std::uint64_t kMaxScale = 16;

// Option values as typed, kept until the take_ functions convert them. An empty string means the
// option was not given; the fields with a default start with a word their check accepts, so an
// absent option goes through the same check as a given one.
struct RawValues {
    std::string run_for;
    std::string board = "sim";
    std::string board_address;
    std::vector<std::string> inputs;
    std::string conversion_time;
    std::string grcg = "on";
    std::string timer_clock = "2.4576";
    std::string scale;  // empty: the largest that fits
    EventOptionWords events;
    std::string record_split;
    std::string record_every;
    std::string serve;
    std::string serve_token_file;
};

// Binds one option of the table to where its value goes: a bool is a flag, anything else takes a
// value.
template <typename Target>
CLI::Option* bind_option(CLI::App& app, std::string_view name, Target& target) {
    const HostOptionEntry& entry = host_option(name);
    const std::string option_name(entry.name);
    const std::string help(entry.help);
    // The target's type picks the kind of option at compile time, so changing a field from bool to
    // another type also changes whether find_tail_start skips a value after it. A vector target
    // collects the values of repeated options.
    if constexpr (std::is_same_v<Target, bool>) {
        return app.add_flag(option_name, target, help);
    } else {
        return app.add_option(option_name, target, help)->type_name(std::string(entry.value_name));
    }
}

// CLI11 keeps references to these fields and writes them during parse, so both objects must stay
// in place until parsing is done. Options that need conversion or a message of their own go to
// raw; plain flags and paths go straight to o.
void define_options(CLI::App& app, HostOptions& o, RawValues& raw) {
    bind_option(app, "--headless", o.headless);
    bind_option(app, "--realtime", o.realtime);
    bind_option(app, "--run-for", raw.run_for);
    bind_option(app, "--script", o.script_path);
    bind_option(app, "--screenshot", o.screenshot_path);
    bind_option(app, "--text-dump", o.text_dump_path);
    bind_option(app, "--state-dump", o.state_dump_path);
    CLI::Option* printer = bind_option(app, "--printer", o.printer_path);
    // CLI11 itself refuses the two together, and the refusal arrives as a ParseError.
    bind_option(app, "--no-printer", o.no_printer)->excludes(printer);
    bind_option(app, "--printout-png", o.printout_png_path);
    bind_option(app, "--render-printout", o.render_printout_path);
    bind_option(app, "--board", raw.board);
    bind_option(app, "--board-address", raw.board_address);
    bind_option(app, "--input", raw.inputs);
    bind_option(app, "--list-sources", o.list_sources);
    bind_option(app, "--conversion-time", raw.conversion_time);
    bind_option(app, "--program-dir", o.program_dir);
    bind_option(app, "--cwd", o.cwd);
    bind_option(app, "--grcg", raw.grcg);
    bind_option(app, "--gdc-5mhz", o.gdc_5mhz);
    bind_option(app, "--timer-clock", raw.timer_clock);
    bind_option(app, "--scale", raw.scale);
    bind_option(app, "--smooth", o.smooth);
    bind_option(app, "--panel", o.panel);
    bind_option(app, "--window-shot", o.window_shot_path);
    bind_option(app, "--stats", o.stats);
    bind_option(app, "--record", o.record_paths);
    bind_option(app, "--force", o.force);
    bind_option(app, "--alarm", raw.events.alarms);
    bind_option(app, "--events", o.events_path);
    bind_option(app, "--on-alarm-limit", raw.events.on_alarm_limit);
    bind_option(app, "--exit-on-alarm", o.exit_on_alarm);
    bind_option(app, "--record-split", raw.record_split);
    bind_option(app, "--every", raw.record_every);
    bind_option(app, "--wide", o.recording.wide);
    bind_option(app, "--serve", raw.serve);
    bind_option(app, "--serve-control", o.serve_control);
    bind_option(app, "--serve-token-file", raw.serve_token_file);
}

// Which words of argv are host options: they start with '-', and an option that takes a value
// takes the next word too unless written as --name=value.
std::size_t find_tail_start(CLI::App& app, const std::vector<std::string>& args,
                            bool& double_dash) {
    double_dash = false;
    std::size_t i = 0;
    // For --run-for 2s 10D0 the first pass steps over the option and its value, i becomes 2, and
    // 10D0 is returned as the start of the tail.
    while (i < args.size()) {
        const std::string& arg = args[i];
        if (arg == "--") {
            double_dash = true;
            return i;
        }
        // An empty word or a lone '-' is no option, so it starts the tail too.
        if (arg.size() < 2 || arg[0] != '-') {
            return i;
        }
        ++i;
        if (arg.find('=') != std::string::npos) {
            continue;
        }
        const CLI::Option* option = app.get_option_no_throw(arg);
        // Flags expect no value, so the word after one is examined on its own. An unknown option
        // is stepped over as a single word and reported later by first_unknown. The bounds test
        // covers an option that ends the line without its value, which is left for CLI11 to
        // report.
        if (option != nullptr && option->get_expected_min() > 0 && i < args.size()) {
            ++i;
        }
    }
    return i;
}

}  // namespace

// Each word is preceded by one space, the first included, so the words A and B give " A B" and the
// CR. Without words the tail is the CR alone.
std::optional<std::string> make_command_tail(const std::vector<std::string>& words,
                                             std::string* error) {
    std::string tail;
    for (const std::string& word : words) {
        // The CR marks the end of the tail, so one inside a word would cut off what follows it.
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
    // The size is taken after encoding, since a kanji of three bytes in UTF-8 takes two in code
    // page 932. The CR is added only after this test, so a tail of 126 bytes passes and the result
    // holds 127, which fills 0081h..00FFh exactly.
    if (tail.size() > kMaxTailBytes) {
        *error = "command tail is " + std::to_string(tail.size()) +
                 " bytes; MS-DOS takes at most " + std::to_string(kMaxTailBytes);
        return std::nullopt;
    }
    tail += '\r';
    return tail;
}

namespace {

// A check that found nothing wrong returns nullopt; otherwise the message, without the program's
// name.
using Problem = std::optional<std::string>;

// A duration option, when given, through `parse` (which names what is wrong).
Problem take_duration(const char* option, const std::string& text,
                      std::optional<machine::Duration> (*parse)(std::string_view, std::string*),
                      std::optional<machine::Duration>& target) {
    if (text.empty()) {
        return std::nullopt;
    }
    std::string error;
    target = parse(text, &error);
    return target ? Problem{} : std::string(option) + ": " + error;
}

// Besides checking words, this opens the input sources, so a source that cannot be opened is
// refused as a usage error before the run. That happens ahead of the recording, serve and path
// checks in take_values.
Problem take_board(const RawValues& raw, HostOptions& options) {
    if (raw.board == "sim" || raw.board == "none") {
        options.board_fitted = raw.board == "sim";
    } else {
        return "--board: '" + raw.board + "' is neither sim nor none";
    }
    if (!raw.board_address.empty()) {
        options.board_address = parse_board_base(raw.board_address);
        if (!options.board_address.has_value()) {
            return "--board-address: '" + raw.board_address + "' is not " +
                   std::string(kBoardBaseWords);
        }
    }
    // One slot for each A/D input, holding the text of the last source given for it; the index
    // below relies on parse_input_assignment yielding 0..7.
    std::array<std::optional<std::string>, 8> given{};
    for (const std::string& input : raw.inputs) {
        const std::optional<InputAssignment> assignment = parse_input_assignment(input);
        if (!assignment) {
            return "--input: '" + input + "' must be " + std::string(kInputAssignmentWords);
        }
        std::string error;
        const std::optional<SourceWords> words = parse_source_words(assignment->source, &error);
        // Opening is tried only when the words parsed, and either step leaves its reason in error,
        // so one test below covers both failures.
        std::optional<machine::SignalSource> opened =
            words ? open_source(*words, &error) : std::nullopt;
        if (!opened) {
            return "--input: " + error;
        }
        std::optional<std::string>& before = given[static_cast<std::size_t>(assignment->input)];
        const std::string n = std::to_string(assignment->input);
        // A repeated input is noted, not refused. Both entries stay in options.inputs in command
        // line order, so the replacement the note speaks of depends on them being applied in that
        // order.
        if (before) {
            options.notes.push_back("--input " + n + " is given twice: " + opened->text +
                                    " replaces " + *before);
        }
        before = opened->text;
        if (const std::optional<std::string> note = doubtful_source_note(*words)) {
            options.notes.push_back("--input " + n + "=" + opened->text + ": " + *note);
        }
        // The text is copied before the source is moved from; a braced list is evaluated left to
        // right, so these two must keep their order.
        options.inputs.push_back(
            {assignment->input, opened->text, std::move(*opened), words->live()});
    }
    return take_duration("--conversion-time", raw.conversion_time, parse_conversion_time,
                         options.conversion_time);
}

Problem take_machine_and_window(const RawValues& raw, HostOptions& options) {
    if (raw.grcg == "on" || raw.grcg == "off") {
        options.grcg = raw.grcg == "on";
    } else {
        return "--grcg: '" + raw.grcg + "' is neither on nor off";
    }
    // The clock is compared as text, not as a number, so 2.45760 is refused.
    if (raw.timer_clock == "2.4576" || raw.timer_clock == "1.9968") {
        options.timer_clock_1_9968mhz = raw.timer_clock == "1.9968";
    } else {
        return "--timer-clock: '" + raw.timer_clock + "' is neither 2.4576 nor 1.9968";
    }
    if (!raw.scale.empty()) {
        const std::optional<std::uint64_t> scale = parse_unsigned(raw.scale);
        // Zero is refused when typed, although options.scale uses 0 for the largest scale that
        // fits; leaving the option out is the way to get that.
        if (!scale || *scale < 1 || *scale > kMaxScale) {
            return "--scale: '" + raw.scale + "' is not a scale 1.." + std::to_string(kMaxScale);
        }
        options.scale = static_cast<int>(*scale);
    }
    // --realtime implies --headless, so code that asks whether there is a window need only look at
    // headless.
    if (options.realtime) {
        options.headless = true;
    }
    return std::nullopt;
}

// --record-split, --every and --wide.
Problem take_recording_layout(const RawValues& raw, HostOptions& options) {
    RecordingOptions& recording = options.recording;
    std::string error;
    if (!raw.record_split.empty()) {
        recording.split = parse_split_rule(raw.record_split, &error);
        if (!recording.split.has_value()) {
            return "--record-split: " + error;
        }
    }
    if (!raw.record_every.empty()) {
        recording.every = parse_positive_duration(raw.record_every, &error);
        if (!recording.every.has_value()) {
            return "--every: " + error;
        }
        // 1500us leaves a remainder of 500us and is refused, while 2ms leaves none and passes.
        if (*recording.every % machine::milliseconds(1) != machine::Duration{0}) {
            return "--every: '" + raw.record_every + "' must be a whole number of milliseconds";
        }
    }
    // wide was already set by CLI11 and every has just been converted, so both are known by now.
    if (recording.every.has_value() && recording.wide) {
        return std::string("--every and --wide: a CSV has one layout");
    }
    return std::nullopt;
}

// Without --serve, the options that depend on it are refused instead of being silently ignored;
// when both are given, the message names --serve-control. With --serve but no token file,
// serve_token stays empty.
Problem take_serve(const RawValues& raw, HostOptions& options) {
    if (raw.serve.empty()) {
        if (options.serve_control || !raw.serve_token_file.empty()) {
            return std::string(options.serve_control ? "--serve-control" : "--serve-token-file") +
                   ": --serve names where the browser view listens";
        }
        return std::nullopt;
    }
    std::string error;
    options.serve = parse_serve_address(raw.serve, &error);
    if (!options.serve) {
        return "--serve: " + error;
    }
    if (!raw.serve_token_file.empty()) {
        const std::optional<std::string> token = read_access_token(raw.serve_token_file, &error);
        if (!token) {
            return "--serve-token-file: " + error;
        }
        options.serve_token = *token;
    }
    return std::nullopt;
}

// The typed options from what CLI11 collected, or the first thing wrong.
Problem take_values(const RawValues& raw, HostOptions& options) {
    // Each step runs only while no problem has been found, so the earliest failure is the one
    // reported. take_event_options comes last, when the inputs, recording layout and paths are
    // already in options.
    Problem problem =
        take_duration("--run-for", raw.run_for, parse_positive_duration, options.run_for);
    if (!problem) {
        problem = take_board(raw, options);
    }
    if (!problem) {
        problem = take_machine_and_window(raw, options);
    }
    if (!problem) {
        problem = take_recording_layout(raw, options);
    }
    if (!problem) {
        problem = take_serve(raw, options);
    }
    if (!problem) {
        problem = check_paths(options);
    }
    if (!problem) {
        problem = take_event_options(raw.events, options);
    }
    return problem;
}

// The first of `args` that CLI11 left over, in the command line's order.
std::optional<std::string> first_unknown(const std::vector<std::string>& args,
                                         const std::vector<std::string>& left_over) {
    // Walking args rather than left_over gives the first unknown word as the user typed it. Both
    // the whole word and the part before '=' are looked up, and --foo=1 is reported as --foo.
    for (const std::string& arg : args) {
        const std::string name = arg.substr(0, arg.find('='));
        if (std::find(left_over.begin(), left_over.end(), arg) != left_over.end() ||
            std::find(left_over.begin(), left_over.end(), name) != left_over.end()) {
            return name;
        }
    }
    // If nothing matched but CLI11 still left something over, its first word is reported, so a
    // leftover never passes unnoticed.
    return left_over.empty() ? std::nullopt : std::optional<std::string>(left_over.front());
}

struct SplitArgs {
    std::vector<std::string> host_args;  // in order
    std::vector<std::string> tail_words;
};

SplitArgs split_args(CLI::App& app, int argc, const char* const* argv, RawValues& raw) {
    std::vector<std::string> args;
    for (int i = 1; i < argc; ++i) {
        args.emplace_back(argv[i]);
    }
    // This must come before the search for the tail: --on-alarm is not defined in CLI11, so its
    // program name, which has no leading '-', would otherwise be taken for the start of the tail.
    take_on_alarm_words(args, raw.events);
    bool double_dash = false;
    const auto tail_start = static_cast<std::ptrdiff_t>(find_tail_start(app, args, double_dash));
    SplitArgs split;
    split.host_args.assign(args.begin(), args.begin() + tail_start);
    // The "--" itself belongs to neither part: --headless -- -x gives the host argument --headless
    // and the tail word -x.
    split.tail_words.assign(args.begin() + tail_start + (double_dash ? 1 : 0), args.end());
    return split;
}

}  // namespace

ParsedCommandLine parse_command_line(int argc, const char* const* argv,
                                     std::string_view program_name) {
    ParsedCommandLine result;
    const std::string name(program_name);
    // Assigning err replaces whatever it held, and clearing options is what tells the caller to
    // stop. It returns a copy of result, so each use must be returned from the function.
    auto fail = [&](const std::string& message) {
        result.options.reset();
        result.exit_code = kExitUsage;
        result.err = name + ": " + message + " (see --help)";
        return result;
    };

    HostOptions options;
    RawValues raw;
    CLI::App app(name + " runs the PC-9801 program on a model of the machine.", name);
    app.set_help_flag("-h,--help");
    app.set_version_flag("--version", [&name] { return version_text(name); });
    define_options(app, options, raw);
    // A word CLI11 does not know is told here, in the words of the other messages.
    app.allow_extras();

    const SplitArgs split = split_args(app, argc, argv, raw);
    // The help and version exceptions derive from ParseError in CLI11, so their handlers must
    // stand before the general one or both requests would end as usage errors. They return with
    // options unset and exit code 0.
    try {
        // CLI11 takes its arguments last first.
        std::vector<std::string> reversed(split.host_args.rbegin(), split.host_args.rend());
        app.parse(reversed);
    } catch (const CLI::CallForHelp&) {
        result.exit_code = 0;
        result.out = manual_page(name);
        return result;
    } catch (const CLI::CallForVersion& version) {
        result.exit_code = 0;
        result.out = version.what();
        return result;
    } catch (const CLI::ParseError& e) {
        return fail(e.what());
    }
    // Unknown words are reported before values are converted, so a misspelled option is named
    // before any input source is opened.
    if (const std::optional<std::string> unknown =
            first_unknown(split.host_args, app.remaining())) {
        return fail(*unknown + ": no such option");
    }
    if (const Problem problem = take_values(raw, options)) {
        return fail(*problem);
    }
    std::string error;
    const std::optional<std::string> tail = make_command_tail(split.tail_words, &error);
    if (!tail.has_value()) {
        return fail(error);
    }
    options.command_tail = *tail;
    // Notes go to err although the parse succeeded, so text in err alone does not mean failure.
    // Lines are joined without a final newline, and this loop must run before options is moved
    // into the result.
    for (const std::string& note : options.notes) {
        result.err += (result.err.empty() ? "" : "\n") + name + ": " + note;
    }
    result.options = std::move(options);
    result.exit_code = 0;
    return result;
}

}  // namespace host
