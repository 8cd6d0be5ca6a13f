// The host command line: host options first, then `--` or the first word that is not a host
// option, then the DOS command tail as MS-DOS hands it over (leading space, words joined by single
// spaces, ended by CR).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "host/events/alarm_actions.h"
#include "host/events/alarm_words.h"
#include "host/recordings/recording.h"
#include "host/serve/serve_address.h"
#include "machine/board/signal_source.h"
#include "machine/machine_time.h"

namespace host {

struct InputOption {
    int input = 0;                 // the board's A/D input, 0..7
    std::string source;            // its source in the command line's one spelling
    machine::SignalSource opened;  // that source, its file read or its device started
    bool live = false;             // it follows the wall clock
};

struct HostOptions {
    // Doubtful words taken all the same, one line each for stderr before the run: an input given
    // twice, a wave beyond the board's range.
    std::vector<std::string> notes;
    bool headless = false;
    bool realtime = false;  // headless, throttled to the wall clock
    std::optional<machine::Duration> run_for;
    std::string script_path;
    std::string screenshot_path;
    std::string text_dump_path;
    std::string state_dump_path;
    std::string printer_path;       // empty: a new numbered file in the current directory
    bool no_printer = false;        // no printer on the port: the printer BIOS times out at once
    std::string printout_png_path;  // the printout rendered as a picture at the end of the run
    // A raw printer capture to render into printout_png_path instead of running the program.
    std::string render_printout_path;
    bool board_fitted = true;  // --board sim|none
    std::optional<std::uint16_t> board_address;
    std::vector<InputOption> inputs;
    bool list_sources = false;  // list what could feed an input, run nothing
    std::optional<machine::Duration> conversion_time;
    std::string program_dir;  // empty: the directory of the host executable
    std::string cwd;          // empty: the host's current directory
    bool grcg = true;
    bool gdc_5mhz = false;
    bool timer_clock_1_9968mhz = false;
    int scale = 0;  // 0: the largest integer scale that fits the screen
    bool smooth = false;
    bool panel = false;            // the information panel shown from the start
    std::string window_shot_path;  // at the end: the window's picture, the panel included
    bool stats = false;
    std::vector<std::string> record_paths;  // --record, each a .csv, .wav or .sr file
    bool force = false;  // --force: a recording or the event log may replace an existing file
    std::vector<Alarm> alarms;            // --alarm, each matched to its input
    std::string events_path;              // --events
    std::optional<AlarmAction> on_alarm;  // --on-alarm PROGRAM [ARG...] ;
    bool exit_on_alarm = false;
    RecordingOptions recording;         // --record-split, --every, --wide
    std::optional<ServeAddress> serve;  // --serve: the browser view listens there
    bool serve_control = false;         // the page may send keys and marks
    // The token every request must carry; empty: one is made at the start when needed (an
    // address other than loopback, or control allowed).
    std::string serve_token;
    // The bytes MS-DOS puts at PSP:0081, CR included (" 10D0\r"; "\r" when empty), in code page
    // 932.
    std::string command_tail = "\r";
};

struct ParsedCommandLine {
    std::optional<HostOptions> options;  // nullopt: stop with `exit_code`
    int exit_code = 0;
    std::string out;  // for stdout (--help)
    std::string err;  // for stderr: why the run stops, or the options' notes (lines)
};

// `program_name` is used in messages and --help ("tova", "boardtest").
ParsedCommandLine parse_command_line(int argc, const char* const* argv,
                                     std::string_view program_name);

// The DOS command tail for the words after the host options. nullopt when it does not fit the PSP
// (126 bytes before the CR) or a word holds a CR.
std::optional<std::string> make_command_tail(const std::vector<std::string>& words,
                                             std::string* error);

}  // namespace host
