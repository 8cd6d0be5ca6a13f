/*
 * Assembles the manual from tables and fixed prose and hands it to a renderer. manual_document()
 * picks the recorder's or the board test's wording from the program name, then opens the sections
 * in reading order and fills them in place or through a helper. Options, file formats, source
 * kinds, script actions and exit codes are read from the tables, enumerations and constants that
 * define them, and the words kept here are joined to them. manual_page() and manual_page_roff()
 * build the document anew on each call and differ in the renderer and in the version and date that
 * roff takes.
 */
#include "host/cli/manual_page.h"

#include <array>

#include "host/cli/manual_events.h"
#include "host/cli/manual_sections.h"
#include "host/cli/option_table.h"
#include "host/common/exit_codes.h"
#include "host/common/file_formats.h"

namespace host {

namespace {

// add_options() finds a row by comparing names, so a name must match the option table's spelling
// exactly, dashes included. An option without a row would print as "Default: ." and one with two
// rows would show both texts run together. The texts carry no full stop, because add_options()
// adds it. The array's size is deduced from the rows, so a new one needs no count changed.
constexpr std::array kOptionDefaults{
    OptionDefault{"--headless", "off (a window, throttled to the wall clock)"},
    OptionDefault{"--realtime", "off"},
    OptionDefault{"--run-for", "none (the run lasts until the program ends)"},
    OptionDefault{"--script", "none"},
    OptionDefault{"--screenshot", "none"},
    OptionDefault{"--text-dump", "none"},
    OptionDefault{"--state-dump", "none"},
    OptionDefault{"--printer",
                  "a new tova-print-NNN.raw in the --cwd directory, announced on stderr"},
    OptionDefault{"--no-printer", "off (a PR-201 printer is attached)"},
    OptionDefault{"--printout-png", "none"},
    OptionDefault{"--render-printout", "none (the program runs)"},
    OptionDefault{"--board", "sim"},
    OptionDefault{"--board-address", "00D0"},
    OptionDefault{"--input",
                  "0=sine:1 1=triangle:0.5 2=square:0.25:100:128 3=ramp:0.2 "
                  "4=dac:0 5=dac:1 6=dac:2 7=dac:3"},
    OptionDefault{"--list-sources", "off (the program runs)"},
    OptionDefault{"--conversion-time", "20us"},
    OptionDefault{"--program-dir",
                  "the directory of the executable, or $XDG_CONFIG_HOME/tova when that is "
                  "installed or read-only (see FILES)"},
    OptionDefault{"--cwd", "the host's current directory"},
    OptionDefault{"--grcg", "on"},
    OptionDefault{"--gdc-5mhz", "off (2.5 MHz)"},
    OptionDefault{"--timer-clock", "2.4576"},
    OptionDefault{"--scale", "the largest whole scale that fits the display"},
    OptionDefault{"--smooth", "off (whole pixels)"},
    OptionDefault{"--panel", "off (hidden until F11)"},
    OptionDefault{"--window-shot", "none"},
    OptionDefault{"--stats", "off"},
    OptionDefault{"--record", "none"},
    OptionDefault{"--force", "off (an existing file is refused)"},
    OptionDefault{"--alarm", "none"},
    OptionDefault{"--events", "none (the log is kept in memory for the window and the browser)"},
    OptionDefault{"--on-alarm", "none"},
    OptionDefault{"--on-alarm-limit", "10s"},
    OptionDefault{"--exit-on-alarm", "off"},
    OptionDefault{"--record-split", "none (one file)"},
    OptionDefault{"--every", "none (a row per conversion)"},
    OptionDefault{"--wide", "off (a row per conversion)"},
    OptionDefault{"--serve", "none (no browser view)"},
    OptionDefault{"--serve-control", "off (the page only shows)"},
    OptionDefault{"--serve-token-file", "none (a token is made when one is needed)"},
};

void add_options(ManualSection& section) {
    // These two are written by hand ahead of the table's options and show no default, since they
    // print something instead of setting anything.
    section.entry("-h, --help", "This page.");
    section.entry("--version", "The version, and the versions of the libraries linked.");
    // The page lists the options in the order of this table, whatever the order of the defaults.
    for (const HostOptionEntry& entry : host_option_table()) {
        std::string head(entry.name);
        // A switch that takes no value has an empty value_name and is shown by its name alone,
        // without a trailing blank.
        if (!entry.value_name.empty()) {
            head += ' ';
            head += entry.value_name;
        }
        std::string body(entry.help);
        // The help text must come without a full stop, as this adds one. For --board-address the
        // entry ends in ". Default: 00D0."
        body += ". Default: ";
        // A plain search over a few dozen rows for each option; the page is built once per
        // request, so no index is kept.
        for (const OptionDefault& option : kOptionDefaults) {
            if (option.name == entry.name) {
                body += option.default_text;
            }
        }
        body += '.';
        section.entry(std::move(head), std::move(body));
    }
}

// Turns a form into an entry whose explanation ends with an example to copy. example_lead is what
// has to stand before the form's own words on a command line: "--input 0=" with "sine:5:100:128"
// gives "Example: --input 0=sine:5:100:128". Script lines stand alone and pass an empty lead.
void add_form(ManualSection& section, const ManualForm& form, std::string_view example_lead) {
    std::string body(form.meaning);
    // The meaning brings its own full stop, unlike an option's help. None follows the example, so
    // that it can be copied as it is.
    body += " Example: ";
    body += example_lead;
    body += form.example;
    section.entry(std::string(form.form), std::move(body));
}

void add_sources(ManualSection& section) {
    section.paragraph(
        "What feeds an A/D input, in --input N=SOURCE and in the script line "
        "`board input N=SOURCE`. A code is 0..255; 255 is 5.00 V. TOVA converts one enabled "
        "input a tick of its 1 kHz timer, so each of N enabled inputs is converted 1000/N times "
        "a second (125 with all eight on): a source that changes faster is said once on stderr "
        "and marked ! in the panel.");
    // Every value of the kinds' one-byte types: a kind added to an enumeration is found by the
    // switches below, which name each one.
    for (unsigned value = 0; value <= 0xFF; ++value) {
        // The counter is wider than a byte because a one-byte counter could never pass 0xFF and
        // the loop would not end. Values that name no kind come back as nullopt and add nothing,
        // as does the feed kind. Entries therefore appear in the order of the enumerators' values,
        // not in that of the switch's cases.
        if (const auto form = generator_form(static_cast<machine::SignalSource::Kind>(value))) {
            add_form(section, *form, "--input 0=");
        }
    }
    // A second pass puts the host's own sources below the generators. Its one generator kind
    // yields nullopt, which keeps the generators from being listed twice.
    for (unsigned value = 0; value <= 0xFF; ++value) {
        if (const auto form = host_source_form(static_cast<SourceWords::Kind>(value))) {
            add_form(section, *form, "--input 0=");
        }
    }
    // These fields go after a source and belong to no kind, so no loop would find them; they come
    // last, once the sources they follow have been explained.
    add_form(section, description_form(), "--input 0=");
}

void add_file_formats(ManualSection& section) {
    section.paragraph(
        "A recording's format comes from its name; a replayed file's from its name, else from "
        "its content, else it is raw samples.");
    for (const FileFormat& format : file_formats()) {
        std::string head(format.name);
        // An empty extension marks the format taken when no other name fits. The std::string
        // around the extension is needed to join it with the literals, and it makes the whole
        // conditional a std::string.
        head += format.extension.empty() ? " (any other name)"
                                         : " (" + std::string(format.extension) + ")";
        std::string body;
        // A format with no text for recording shows its "Replayed:" half alone; the blank at the
        // end of this half separates the two when both are there.
        if (!format.recorded.empty()) {
            body = "Recorded: " + std::string(format.recorded) + " ";
        }
        body += "Replayed: " + std::string(format.replayed);
        section.entry(std::move(head), std::move(body));
    }
}

void add_script(ManualSection& section) {
    section.paragraph(
        "One action a line, in machine time from the start; blank lines and lines starting "
        "with # are skipped. File names are relative to the host's current directory.");
    // wait has no case in script_line_form(), so the loop below would not produce it and its entry
    // is written here.
    add_form(section,
             {"wait DURATION", "The lines that follow come this much later.", "wait 500ms"}, "");
    for (unsigned value = 0; value <= 0xFF; ++value) {
        const ManualForm form = script_line_form(static_cast<ScriptAction::Kind>(value));
        // An empty form plays the part that nullopt plays for the sources: script_line_form()
        // returns one for a value that names no action, and this test keeps blank entries off the
        // page.
        if (!form.form.empty()) {
            add_form(section, form, "");
        }
    }
}

// The host's own codes are printed from their constants, so a renumbered one shows up here without
// an edit. The words beside them are fixed and have to be changed when the meaning of a code does.
// The first entry is a range because the program may choose its own code.
void add_exit_codes(ManualSection& section) {
    section.entry("0..255",
                  "The program's own exit code, when the program ended (TOVA 0; boardtest 0, "
                  "or 1 when the board check failed).");
    section.entry(std::to_string(kExitUsage),
                  "A bad option, value or script line, or an output that cannot be written; "
                  "nothing was run.");
    section.entry(std::to_string(kExitAlarm),
                  "--exit-on-alarm: an alarm was raised and ended the run (unless an output "
                  "failed).");
    section.entry(std::to_string(kExitRecordingFailed),
                  "A --record file could not be written to the end (a full disk); the run went "
                  "on and what was written is kept.");
    section.entry(std::to_string(kExitStopped),
                  "--run-for, a script `quit`, closing the window, ctrl-C or SIGTERM stopped a "
                  "program still running.");
    section.entry(std::to_string(kExitHostFailure),
                  "The host failed: the window or a device could not start, an output could not "
                  "be written when the time came, or a script action was refused while running.");
    section.paragraph(
        "Outputs named on the command line are written when the run ends, whether the program "
        "ended or was stopped.");
}

}  // namespace

std::span<const OptionDefault> option_defaults() {
    // A view of the constant table, not a copy; it stays valid for the whole run because the table
    // has static storage.
    return kOptionDefaults;
}

// The views in a returned form point at string literals, so they outlive the call. add_sources()
// calls this with every byte value, which makes the return after the switch a normal path and not
// an error.
std::optional<ManualForm> generator_form(machine::SignalSource::Kind kind) {
    using Kind = machine::SignalSource::Kind;
    switch (kind) {
        case Kind::constant:
            return ManualForm{"const:V", "A fixed code V, 0..255.", "const:200"};
        case Kind::sine:
            // Amplitude is the swing to either side of the offset. Unless given, 127.5 - 127.5 = 0
            // and 127.5 + 127.5 = 255; the example runs from 128 - 100 = 28 to 228, five times a
            // second.
            return ManualForm{"sine:HZ[:AMPLITUDE[:OFFSET]]",
                              "A sine wave of HZ; amplitude and offset in codes, 127.5 each "
                              "unless given (the full range).",
                              "sine:5:100:128"};
        // The example leaves out both optional fields and so covers codes 0 to 255, one cycle in
        // two seconds.
        case Kind::triangle:
            return ManualForm{"triangle:HZ[:AMPLITUDE[:OFFSET]]", "A triangle wave, as sine.",
                              "triangle:0.5"};
        // At 0.25 Hz a cycle takes four seconds; the levels in the example are 28 and 228.
        case Kind::square:
            return ManualForm{"square:HZ[:AMPLITUDE[:OFFSET]]", "A square wave, as sine.",
                              "square:0.25:100:128"};
        case Kind::ramp:
            return ManualForm{"ramp:HZ[:AMPLITUDE[:OFFSET]]",
                              "A rising ramp that falls back at once, as sine.", "ramp:0.2"};
        case Kind::noise:
            return ManualForm{"noise[:SEED]",
                              "Uniform random codes, the same for the same seed (default 1).",
                              "noise:7"};
        case Kind::dac:
            return ManualForm{"dac:K", "D/A output K (0..3), as through a loopback jig.", "dac:3"};
        case Kind::feed:
            return std::nullopt;  // the host's files and devices, below
    }
    return std::nullopt;
}

// Works as generator_form() does, for the kinds of source the host reads itself.
std::optional<ManualForm> host_source_form(SourceWords::Kind kind) {
    switch (kind) {
        case SourceWords::Kind::generator:
            return std::nullopt;  // above
        // In the example log.csv is the path and temp the column's name; with no rate given, the
        // words end there.
        case SourceWords::Kind::file:
            return ManualForm{"file:PATH[#CHANNEL][:RATE_HZ]",
                              "A recording replayed in machine time: a WAV (any PCM or float, "
                              "full scale to 0..255), a sigrok session (.sr, volts 0..5), a CSV "
                              "as spreadsheets, scopes and sigrok-cli write it (see FILE "
                              "FORMATS), or raw unsigned 8-bit samples, RATE_HZ a second "
                              "(default 1000). #N picks a channel, counted from 0; a CSV column "
                              "also by its name, #temp, and a session's channel, #A1. A file "
                              "named by several inputs is opened and read once, each input "
                              "taking its own channel, in step.",
                              "file:log.csv#temp"};
        case SourceWords::Kind::pipe:
            return ManualForm{"pipe:PATH[#CHANNEL][:RATE_HZ]",
                              "A live stream from a FIFO: raw unsigned 8-bit samples at RATE_HZ "
                              "(default 1000), or CSV lines when the first line is a header or "
                              "a comment. Every input that names the stream takes its own column "
                              "(#N or #NAME) of the same rows, in step. When the writer ends the "
                              "inputs hold their last codes.",
                              "pipe:/tmp/adc.fifo#1"};
        // "The same" points back to the pipe's entry, so this one has to stay after it on the
        // page, and the enumerators' values decide that. With add_sources()'s lead the example
        // reads "--input 0=-#temp --input 1=-#pressure": two inputs taking their columns from one
        // stream.
        case SourceWords::Kind::standard_input:
            return ManualForm{"-[#CHANNEL][:RATE_HZ]", "The same from standard input.",
                              "-#temp --input 1=-#pressure"};
        // The example's range= is not an option of the instrument but one of the fields
        // description_form() explains. With -10..10, a reading of 0 V lies halfway and reaches the
        // board as 2.5 V.
        case SourceWords::Kind::sigrok:
            return ManualForm{"sigrok:DRIVER[#CHANNEL][:KEY=VALUE...]",
                              "An instrument libsigrok drives (--list-sources), its CHANNEL-th "
                              "analog channel; KEY=VALUE are its options (conn=/dev/ttyUSB0, "
                              "samplerate=1k).",
                              "sigrok:demo#1:samplerate=100:range=-10..10"};
        case SourceWords::Kind::audio:
            return ManualForm{"audio[:DEVICE][#CHANNEL]",
                              "A live sound card (SDL2 capture at the card's rate, 128 is "
                              "silence), #0 left and #1 right, the default device unless named.",
                              "audio#1"};
    }
    return std::nullopt;
}

// The example describes two inputs. Its first half follows the lead "--input 0=", so the second
// has to bring its own "--input 1=". With scale=0..500degC, 2.5 V at the board reads as 250 degC.
ManualForm description_form() {
    return {"SOURCE:range=LOW..HIGH:name=NAME:scale=LOW..HIGH[UNIT]",
            "What an input measures, after any source, each field when wanted: range= the "
            "source's values that reach the board as 0 V and 5 V (volts for an instrument, a "
            "session or a CSV column; full scale -1..1 for a WAV or a sound card; codes for raw "
            "bytes; not for a generator), name= up to 12 letters, digits, _ - or ., scale= what "
            "0 V and 5 V at the board mean (also written scale=0..500:degC). The panel shows "
            "the name and the value in the unit; without scale= the value is the range's volts.",
            "sigrok:demo#1:range=-10..10:name=probe --input 1=-#0:name=oven:scale=0..500degC"};
}

// Gives the words for one script action. It returns a plain form, so a caller that may pass a
// value outside the enumeration has to test for an empty form, as add_script() does.
ManualForm script_line_form(ScriptAction::Kind kind) {
    using Kind = ScriptAction::Kind;
    switch (kind) {
        case Kind::key:
            return {"key K",
                    "One key: a character, a byte 0xNN, or a name: ESC, SPACE, CR, TAB, BS, "
                    "CTRL-C, F1..F10, SHIFT-F1..SHIFT-F10, ROLLUP, ROLLDOWN, INS, DEL, UP, LEFT, "
                    "RIGHT, DOWN, HOME, HELP, SHIFT-HOME.",
                    "key ESC"};
        case Kind::type:
            return {"type TEXT", "The rest of the line, byte by byte (UTF-8 as code page 932).",
                    "type QQQ"};
        case Kind::screenshot:
            return {"screenshot F.png", "The screen as shown, at that moment.",
                    "screenshot running.png"};
        case Kind::text:
            return {"text F.txt", "The text screen as UTF-8.", "text screen.txt"};
        case Kind::state:
            return {"state F.json", "The machine's state.", "state now.json"};
        case Kind::board:
            return {"board ARGS",
                    "A command for the board: silent on|off, conversion-time DURATION, input "
                    "N=SOURCE, address HEX.",
                    "board silent on"};
        case Kind::dos:
            return {"dos ARGS",
                    "A fault of the DOS: disk-full BYTES|off, write-failure on|off, "
                    "critical-error CALL [not-ready|write-protect].",
                    "dos disk-full 1000"};
        case Kind::quit:
            return {"quit", "Stop the run, as --run-for would.", "quit"};
        // By the rule for low alarms the example is raised below 1 V and clears at 1 + 0.2 = 1.2 V
        // or above.
        case Kind::alarm:
            return {"alarm WORD", "An alarm, as --alarm takes it, checked from that moment.",
                    "alarm ch2<1V,band=0.2V"};
        case Kind::mark:
            return {"mark TEXT", "A mark with the rest of the line in the event log.",
                    "mark valve opened"};
    }
    // Reached for a value that names no action; all three views are empty.
    return {};
}

ManualDocument manual_document(std::string_view program_name) {
    // The word may stand anywhere in the name, so a path or a suffix around it still selects the
    // board test's page. Any other name gets the recorder's.
    const bool board_test = program_name.find("boardtest") != std::string_view::npos;
    ManualDocument page;
    // The name is kept as it was given and has to be set before the synopsis, which is built from
    // it.
    page.name = std::string(program_name);
    // The choice is wrapped in a std::string because two literals cannot be joined with +.
    page.summary = std::string(board_test ? "boardtest, the test program of TOVA's A/D board,"
                                          : "TOVA, the eight-pen chart recorder for the NEC "
                                            "PC-9801,") +
                   " run on a model of the machine";
    // section() returns a reference into the page's vector of sections, and adding another may
    // move them. Here and below a section is filled before the next is opened, and no reference is
    // kept.
    page.section("SYNOPSIS").literal(page.name + " [host options] [--] [DOS command tail]");
    page.section("DESCRIPTION")
        .paragraph(
            "Host options come first. The first word that is not a host option, or every word "
            "after `--`, goes to the program as its MS-DOS command tail (words joined by single "
            "spaces, at most 126 bytes). Host options never change what the program does.");
    add_options(page.section("OPTIONS"));
    add_sources(page.section("SIGNAL SOURCES"));
    add_file_formats(page.section("FILE FORMATS (--record FILE, --input N=file:PATH)"));
    add_script(page.section("SCRIPT LINES (--script FILE)"));
    add_events(page.section("ALARMS, MARKS AND THE EVENT LOG"));
    // Explains the word DURATION that the alarm forms and the script's wait line use.
    page.section("DURATIONS")
        .paragraph(
            "A number and a unit, ps, ns, us, ms, s, min or h; decimals allowed: 2s, 500ms, "
            "10us, 1.5s, 30min, 24h.");
    page.section("WINDOW KEYS")
        .paragraph(
            "Letters, digits and punctuation as typed; ESC, CR (Enter), BS, TAB, CTRL+A..Z "
            "(CTRL+C is 0x03); F1..F10 and SHIFT+F1..F10; PgUp is ROLL UP, PgDn ROLL DOWN; "
            "Insert, Delete, the arrows; Home is HOME/CLR, End is HELP. The host's own: F11 "
            "shows or hides the information panel, SHIFT+F11 starts its minimum and maximum "
            "anew; F12 (or Print Screen) writes a screenshot named with the machine time; "
            "SHIFT+F12 asks for a mark. Closing the window stops the run.");
    page.section("BROWSER VIEW (--serve [ADDRESS:]PORT)")
        .paragraph(
            "The page at http://ADDRESS:PORT/ shows the screen as it changes, each input's "
            "source, code, value, minimum and maximum, the machine time and speed, the "
            "recordings and the marks; /state.json is the same as JSON, /screen.png the screen "
            "now. Only loopback listens unless an address is given. On any other address, and "
            "with --serve-control, every request needs the token (Authorization: Bearer TOKEN, "
            "or ?token=TOKEN once): it is made and printed on stderr at the start unless "
            "--serve-token-file gives it.");
    // Takes the whole page, not one section, because it opens two of its own.
    add_environment_and_files(page, board_test);
    add_exit_codes(page.section("EXIT STATUS"));
    add_examples(page.section("EXAMPLES"), board_test);
    return page;
}

std::string manual_page(std::string_view program_name) {
    return render_text(manual_document(program_name));
}

std::string manual_page_roff(std::string_view program_name, std::string_view version,
                             std::string_view date) {
    // The renderer wants the footer's full text, so the name is put before the bare number: "tova"
    // and "1.0.0" become "tova 1.0.0". The date is passed on unchanged.
    return render_roff(manual_document(program_name),
                       std::string(program_name) + " " + std::string(version), date);
}

}  // namespace host
