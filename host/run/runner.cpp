#include "host/run/runner.h"

#include <cstdio>
#include <exception>
#include <memory>
#include <optional>

#include "host/cli/board_words.h"
#include "host/common/aliasing.h"
#include "host/common/input_description.h"
#include "host/common/messages.h"
#include "host/outputs/dumps.h"
#include "host/outputs/png.h"
#include "host/outputs/printer_capture.h"
#include "host/outputs/printout_pictures.h"
#include "host/recordings/recording.h"
#include "host/run/browser_view.h"
#include "host/run/interrupt_signals.h"
#include "host/run/live_clock.h"
#include "host/run/machine_config.h"
#include "host/run/output_status.h"
#include "host/run/run_events_step.h"
#include "host/run/run_stats.h"
#include "host/run/script_player.h"
#include "host/run/stdout_echo.h"
#include "host/sources/recording_file.h"
#include "host/window/info_panel.h"
#include "machine/machine.h"
#include "platform/hosted/runtime.h"

namespace host {

namespace {

// How often a headless run looks whether the host was asked to stop, in machine time.
constexpr machine::Duration kSignalPollInterval = machine::milliseconds(10);

RunOutcome run_entry(const ProgramImage& image) {
    RunOutcome outcome;
    try {
        platform::hosted::reset_runtime();
        image.load();
        image.entry();
        // A return from the entry is the C runtime's exit with code 0.
        outcome.kind = RunOutcome::Kind::exited;
        outcome.program_code = 0;
        machine::current_machine().dos().end_process();
    } catch (const machine::ProcessExit& exit) {
        outcome.kind = RunOutcome::Kind::exited;
        outcome.program_code = exit.code;
        machine::current_machine().dos().end_process();
    } catch (const machine::RunStopped& stopped) {
        outcome.kind = stopped.reason == machine::RunStopped::Reason::run_limit
                           ? RunOutcome::Kind::run_limit
                           : RunOutcome::Kind::host_request;
    }
    return outcome;
}

// Now and then during the run: the printer's last bytes of a job (they follow its FF) and the
// recordings reach their files, an input found aliased is told, and the alarms' programs' ends
// and the marks asked for from elsewhere reach the event log.
void write_as_it_comes(machine::Machine& machine, Recorder* recorder, AliasWatch& aliasing,
                       RunEvents& events, bool live) {
    if (const machine::AdDaBoard* board = machine.board()) {
        aliasing.check(*board);
    }
    machine.printer().flush();
    if (recorder != nullptr) {
        recorder->poll(live);
    }
    events.poll();
}

// The capture the options ask for: the file named with --printer, else a new numbered file in
// the current directory.
PrinterCapture printer_capture(const HostOptions& options, const machine::MachineConfig& config) {
    if (options.no_printer) {
        return {};
    }
    if (!options.printer_path.empty()) {
        return PrinterCapture::named(options.printer_path);
    }
    return PrinterCapture::numbered_in(config.dos.cwd.string());
}

// What the recordings say of the run: the program, the board's address and each input's source.
RecordingFacts recording_facts(const HostOptions& options, machine::Machine& machine,
                               const std::string& program_name) {
    const std::uint16_t address = machine.board() != nullptr
                                      ? machine.board()->config().base_address
                                      : options.board_address.value_or(0);
    RecordingFacts facts = default_facts(program_name == "tova" ? "TOVA" : program_name, address);
    for (const InputOption& input : options.inputs) {
        InputFacts& recorded = facts.inputs.at(static_cast<std::size_t>(input.input));
        recorded.source = input.source;
        // The files hold the board's volts: a name= names the column, a scale= stays in the
        // source word.
        const InputDescription description = describe_input(input.source);
        if (!description.name.empty()) {
            recorded.name = description.name;
        }
    }
    return facts;
}

// Everything one run holds, made in the order of the steps below.
struct Run {
    Run(const HostOptions& run_options, const ProgramImage& run_image, const std::string& name)
        : options(run_options),
          image(run_image),
          program_name(name),
          config(make_machine_config(options, image.file_name)),
          capture(printer_capture(options, config)),
          pictures(options.printout_png_path),
          panel(program_kind(image.file_name), options.panel) {}

    const HostOptions& options;
    const ProgramImage& image;
    const std::string& program_name;
    RunStats stats;
    machine::MachineConfig config;
    PrinterCapture capture;
    PrintoutPictures pictures;
    std::unique_ptr<machine::Machine> machine;
    std::optional<machine::CurrentMachine> bind;
    OutputStatus outputs;
    StdoutEcho echo;
    std::unique_ptr<Recorder> recorder;
    std::unique_ptr<EventsStep> events;
    std::optional<InterruptSignals> signals;
    InfoPanel panel;
    AliasWatch aliasing;
    std::unique_ptr<BrowserView> browser;  // --serve
    std::unique_ptr<LiveClock> live;
    std::optional<ScriptPlayer> player;  // its event stays with the machine until the end
    RunOutcome outcome;
};

// The machine with the printer's capture and pictures on its printer; false when it cannot start.
bool build_machine(Run& run) {
    run.capture.connect(run.config.printer);
    run.pictures.connect(run.config.printer);
    try {
        run.machine = std::make_unique<machine::Machine>(run.config);
    } catch (const std::exception& e) {
        // A device that cannot start, such as a sound card behind an audio input.
        tell(std::string("the machine cannot start: ") + e.what());
        return false;
    }
    run.bind.emplace(*run.machine);
    // A DOS name refused for a reason the user can mend (two host files that are one DOS name).
    run.machine->dos().set_refusal_sink([](const std::string& line) { tell("dos: " + line); });
    return true;
}

// The recordings, listening to the board from the start; false when a file cannot be made.
bool attach_recordings(Run& run) {
    if (run.options.record_paths.empty()) {
        return true;
    }
    std::string error;
    run.recorder = Recorder::open(run.options.record_paths, run.options.force, *run.machine,
                                  recording_facts(run.options, *run.machine, run.program_name),
                                  run.options.recording, &error);
    if (!run.recorder) {
        std::fprintf(stderr, "%s\n", usage_line(error).c_str());
        return false;
    }
    return true;
}

// The alarms, marks and the event log, beside the recordings; false when the log cannot be made.
bool attach_events(Run& run) {
    std::string error;
    run.events =
        EventsStep::attach(run.options, *run.machine, run.recorder.get(), run.program_name, &error);
    if (!run.events) {
        tell(error);
        return false;
    }
    return true;
}

// The window or the wall clock for a live run, else the headless run's look for a host signal;
// and the run's end for --run-for. False when the window cannot start.
bool start_clock(Run& run) {
    run.signals.emplace();
    run.panel.show_recordings(run.recorder.get());
    run.panel.show_aliasing(&run.aliasing);
    RunEvents& events = run.events->events();
    run.panel.show_alarms(&events.alarms());
    machine::Machine& m = *run.machine;
    if (!run.options.headless || run.options.realtime) {
        set_replays_hold_for_the_disk(true);
        std::string error;
        if (run.options.serve) {
            // Before the clock starts: a port that cannot be had ends the run before it runs.
            run.browser = BrowserView::start(run.options, m, run.panel.program(),
                                             run.recorder.get(), &run.aliasing, events, &error);
            if (!run.browser) {
                tell(error);
                return false;
            }
        }
        run.live = LiveClock::start(m, run.options, run.program_name, run.panel, &error);
        if (!run.live) {
            tell(error);
            return false;
        }
        run.live->show_events(&events);
        run.live->on_frame([&run, &m, &events] {
            run.echo.pump(m);
            write_as_it_comes(m, run.recorder.get(), run.aliasing, events, true);
        });
        if (run.browser) {
            run.live->on_picture(
                [b = run.browser.get()](const machine::Frame& frame,
                                        std::optional<machine::FrameRect> changed) {
                    b->on_picture(frame, changed);
                });
            run.live->picture_wanted([b = run.browser.get()] { return b->wants_picture(); });
        }
    } else {
        run.panel.sample_speed(host_wall_clock().now(), m.now());
        // As fast as the host allows: only a look for a host signal now and then.
        m.set_host_hook(kSignalPollInterval, [&run, &m, &events] {
            if (InterruptSignals::received()) {
                m.request_stop();
            }
            write_as_it_comes(m, run.recorder.get(), run.aliasing, events, false);
        });
    }
    if (run.options.run_for.has_value()) {
        m.set_run_limit(m.now() + *run.options.run_for);
    }
    return true;
}

// The program from its entry to its end, with the script played at its times.
void run_to_end(Run& run, const Script& script) {
    const ScriptPlayer& player =
        run.player.emplace(*run.machine, script, run.outputs, run.events->events());
    try {
        run.outcome = run_entry(run.image);
    } catch (const std::exception& e) {
        tell(std::string("the run failed: ") + e.what());
        run.outputs.ok = false;
    }
    if (run.browser) {
        run.browser->finish(run.outcome);
    }
    if (run.live) {
        run.live->finish(run.outcome);
        run.live->stop();
    }
    if (run.outcome.kind == RunOutcome::Kind::exited && player.remaining() > 0) {
        tell("script:" + std::to_string(player.next_line()) +
             ": the program ended before this line's time; " + std::to_string(player.remaining()) +
             " action(s) not run");
    }
    run.echo.finish(*run.machine);
}

// The files the options name, written now that the run is over.
void write_outputs(Run& run) {
    machine::Machine& m = *run.machine;
    const HostOptions& options = run.options;
    if (run.recorder) {
        run.recorder->finish();
    }
    std::string error;
    if (!run.events->finish(run.recorder.get(), run.outcome, &error)) {
        run.outputs.ok = false;
        if (!error.empty()) {
            tell(error);
        }
    }
    if (!run.capture.finish(m.printer().bytes().size(), &error)) {
        run.outputs.failed(error);
    }
    const auto failed = [&run, &error](const char* option) {
        run.outputs.failed(std::string(option) + ": " + error);
    };
    if (!options.screenshot_path.empty() && !write_screenshot(m, options.screenshot_path, &error)) {
        failed("--screenshot");
    }
    if (!options.window_shot_path.empty() &&
        !write_window_shot(m, run.panel, run.outcome, options.window_shot_path, &error)) {
        failed("--window-shot");
    }
    if (!options.text_dump_path.empty() && !write_text_dump(m, options.text_dump_path, &error)) {
        failed("--text-dump");
    }
    if (!options.state_dump_path.empty() &&
        !write_state_dump(m, run.outcome, options.state_dump_path, &error)) {
        failed("--state-dump");
    }
    if (!run.pictures.finish(m.printer().bytes(), &error)) {
        failed("--printout-png");
    }
}

int exit_code_of(const Run& run) {
    const int code = exit_code_for(run.outcome, run.outputs.ok);
    if (code != kExitHostFailure && run.recorder && run.recorder->failed()) {
        return kExitRecordingFailed;
    }
    return code != kExitHostFailure && run.events->events().stopped_by_alarm() ? kExitAlarm : code;
}

}  // namespace

bool prepare_script_board_actions(const HostOptions& options, Script& script, std::string* error) {
    for (ScriptAction& action : script.actions) {
        if (action.kind != ScriptAction::Kind::board) {
            continue;
        }
        const std::string where = "script:" + std::to_string(action.line) + ": ";
        if (!options.board_fitted) {
            *error = where + std::string(kNoBoardFitted);
            return false;
        }
        std::string refused;
        if (!action.board.source.live() && !open_board_words(action.board, &refused)) {
            *error = where + refused;
            return false;
        }
    }
    return true;
}

int run_program(const HostOptions& options, const Script& script, const ProgramImage& image,
                const std::string& program_name) {
    Run run(options, image, program_name);
    if (!build_machine(run)) {
        return kExitHostFailure;
    }
    if (!attach_recordings(run)) {
        return kExitUsage;
    }
    if (!attach_events(run)) {
        return kExitHostFailure;
    }
    if (!start_clock(run)) {
        return kExitHostFailure;
    }
    run_to_end(run, script);
    write_outputs(run);
    if (options.stats) {
        run.stats.report(*run.machine, run.live.get(), run.recorder.get());
    }
    return exit_code_of(run);
}

}  // namespace host
