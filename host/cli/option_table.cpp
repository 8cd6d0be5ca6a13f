/*
 * Holds the host options as constant data and gives it out in two ways: whole, as a span, and one
 * entry at a time, by name. In options.cpp, bind_option takes the name, help line and value word
 * of an option from here, so its spelling and its description stay together. What an option does,
 * and the checks on its value, are decided by the code that binds it. Nothing is built or changed
 * at run time, so there is no order of calls to keep.
 */
#include "host/cli/option_table.h"

#include <array>
#include <cstdlib>

namespace host {

namespace {

// The array's size is deduced from the list, so a new entry needs no count changed, but an
// ordinary option also needs a bind_option call in define_options to be accepted. --on-alarm is
// listed without such a call, because split_args passes the words to take_on_alarm_words before
// CLI11 sees them. Adjacent string literals are joined with nothing between them, so a help text
// continued on the next line needs its own space at the break. Limits quoted in the help, such as
// 1..16 for --scale, are plain text and must be changed together with the checks.
constexpr std::array kHostOptions{
    HostOptionEntry{"--headless", "", "No window; the machine runs as fast as the host allows"},
    HostOptionEntry{"--realtime", "", "Headless, but throttled to the wall clock"},
    HostOptionEntry{"--run-for", "DURATION",
                    "Stop the machine after this much machine time (2s, 500ms, 10us, 1.5s)"},
    HostOptionEntry{"--script", "FILE", "Timed actions in machine time, one a line"},
    HostOptionEntry{"--screenshot", "FILE.png", "At the end: the screen as shown (PNG)"},
    HostOptionEntry{"--text-dump", "FILE", "At the end: the text screen as UTF-8"},
    HostOptionEntry{"--state-dump", "FILE.json", "At the end: the machine's state (JSON)"},
    HostOptionEntry{"--printer", "FILE", "Where the printer byte stream goes"},
    HostOptionEntry{"--no-printer", "",
                    "No printer attached: every byte to the printer BIOS times out at once; "
                    "not with --printer"},
    HostOptionEntry{"--printout-png", "FILE.png",
                    "At the end: a picture of the printed paper (PNG)"},
    HostOptionEntry{"--render-printout", "RAW",
                    "Only render this raw printer capture into --printout-png; run nothing"},
    HostOptionEntry{"--board", "sim|none", "The I/O board: sim (simulated) or none (empty bus)"},
    HostOptionEntry{"--board-address", "HEX", "The board's jumpered base address"},
    HostOptionEntry{"--input", "N=SOURCE", "What feeds A/D input N (0..7); repeatable"},
    HostOptionEntry{"--list-sources", "",
                    "List the instruments libsigrok finds and the sound capture devices, as "
                    "--input words; run nothing"},
    HostOptionEntry{"--conversion-time", "DURATION", "The A/D conversion time"},
    HostOptionEntry{"--program-dir", "DIR",
                    "Host directory behind the program's own directory (A:\\, where TOVA.BCF is "
                    "kept)"},
    HostOptionEntry{"--cwd", "DIR", "Host directory behind the current directory"},
    HostOptionEntry{"--grcg", "on|off", "Whether a GRCG is fitted (0000:054C bit 1)"},
    HostOptionEntry{"--gdc-5mhz", "", "The GDC runs at 5 MHz (0000:054D bit 5)"},
    HostOptionEntry{"--timer-clock", "2.4576|1.9968",
                    "The 8253 input clock in MHz (0000:0501 bit 7)"},
    HostOptionEntry{"--scale", "N",
                    "Window scale, 1..16; one too large for the display is lowered to the "
                    "largest that fits, with a warning"},
    HostOptionEntry{"--smooth", "", "Scale the window to fit, not by whole pixels"},
    HostOptionEntry{"--panel", "",
                    "Start with the information panel shown below the screen (F11 shows or "
                    "hides it)"},
    HostOptionEntry{"--window-shot", "FILE.png",
                    "At the end: the window's picture, the screen and the panel when shown"},
    HostOptionEntry{"--stats", "", "At the end: machine time, wall time and host CPU time"},
    HostOptionEntry{"--record", "FILE",
                    "Record every A/D conversion into FILE (.csv, .wav or .sr); repeatable"},
    HostOptionEntry{"--force", "",
                    "Any output named here or in the script may replace an existing file of "
                    "that name (a link is replaced, never written through)"},
    HostOptionEntry{"--alarm", "WORD",
                    "An alarm limit on an input, checked on each of its conversions: "
                    "ch1>4.5V,band=0.1V,for=200ms (see ALARMS, MARKS AND THE EVENT LOG); "
                    "repeatable"},
    HostOptionEntry{"--events", "FILE",
                    "Write the event log into FILE as the run goes: alarms, marks, recordings, "
                    "faults, the start and the end, one JSON object a line"},
    HostOptionEntry{"--on-alarm", "PROGRAM [ARG...] ;",
                    "Run PROGRAM with its ARGs, never through a shell, each time an alarm is "
                    "raised, the event in its environment; its words end with a lone ';' word "
                    "(\\; or ';' in a shell)"},
    HostOptionEntry{"--on-alarm-limit", "DURATION",
                    "How long an --on-alarm program may run (wall time) before it is killed"},
    HostOptionEntry{"--exit-on-alarm", "",
                    "End the run at the first alarm raised, with exit status 122"},
    HostOptionEntry{"--record-split", "DURATION|SIZE",
                    "Write each --record file in numbered segments (run-0001.csv, ...) of this "
                    "much machine time (1h, 30min) or this size (100MB, 2GiB)"},
    HostOptionEntry{"--every", "DURATION",
                    "A .csv recording is an interval log: a row per DURATION of machine time with "
                    "each input's minimum, mean, maximum and count"},
    HostOptionEntry{"--wide", "",
                    "A .csv recording has a row per millisecond of machine time and a column per "
                    "input"},
    HostOptionEntry{"--serve", "[ADDRESS:]PORT",
                    "Show the run to a browser at http://ADDRESS:PORT/ (loopback unless an "
                    "address is given; 0: any free port)"},
    HostOptionEntry{"--serve-control", "",
                    "The browser view may press the program's keys and add marks (needs the "
                    "token)"},
    HostOptionEntry{"--serve-token-file", "FILE",
                    "The browser view's token, the first line of FILE; without it one is made "
                    "and printed when needed"},
};

}  // namespace

// The span points at the constant array itself, so it stays valid for the whole run and copying it
// copies no entries. Its order is the order of the list above, so moving an entry changes what a
// reader of the span sees.
std::span<const HostOptionEntry> host_option_table() {
    return kHostOptions;
}

// Searches from the top for an exact match, leading dashes included, and returns a reference into
// the static table, so a caller may keep it. If two entries had one name, only the first would be
// found. define_options looks up its whole list each time a command line is parsed, so a name
// missing here ends the program before an argument is examined, even when the user asked only for
// --help.
const HostOptionEntry& host_option(std::string_view name) {
    for (const HostOptionEntry& entry : kHostOptions) {
        if (entry.name == name) {
            return entry;
        }
    }
    // A binding without an entry is a mistake in this file's caller, found by any test run.
    std::abort();
}

}  // namespace host
