#include "host/run/runner.h"

#include <sys/resource.h>

#include <chrono>
#include <cstdio>
#include <exception>
#include <memory>

#include "host/cli/board_words.h"
#include "host/common/cp932.h"
#include "host/common/duration.h"
#include "host/common/machine_adapter.h"
#include "host/outputs/dumps.h"
#include "host/outputs/png.h"
#include "host/outputs/printer_capture.h"
#include "host/outputs/printout_pictures.h"
#include "host/recordings/recording.h"
#include "host/run/browser_view.h"
#include "host/run/interrupt_signals.h"
#include "host/run/live_clock.h"
#include "host/run/machine_config.h"
#include "host/window/info_panel.h"
#include "machine/machine.h"
#include "platform/hosted/runtime.h"

namespace host {

namespace {

// How often a headless run looks whether the host was asked to stop, in machine time.
constexpr machine::Duration kSignalPollInterval = machine::milliseconds(10);

// Collects what went wrong with the outputs; the run goes on, the exit code says so at the end.
struct OutputStatus {
    bool ok = true;
    void failed(const std::string& message) {
        std::fprintf(stderr, "%s\n", message.c_str());
        ok = false;
    }
};

// Echoes the program's standard output to the host's, CP932 decoded to UTF-8.
class StdoutEcho {
  public:
    void pump(machine::Machine& machine) {
        const std::string_view bytes = stdout_bytes(machine, echoed_);
        if (bytes.empty()) {
            return;
        }
        echoed_ += bytes.size();
        const std::string text = decoder_.decode(bytes);
        std::fwrite(text.data(), 1, text.size(), stdout);
        std::fflush(stdout);
    }
    void finish(machine::Machine& machine) {
        pump(machine);
        const std::string rest = decoder_.finish();
        std::fwrite(rest.data(), 1, rest.size(), stdout);
        std::fflush(stdout);
    }

  private:
    std::size_t echoed_ = 0;
    Cp932Decoder decoder_;
};

// Runs the script's actions at their machine times, as one event of the machine's scheduler.
class ScriptPlayer {
  public:
    ScriptPlayer(machine::Machine& machine, const Script& script, OutputStatus& outputs)
        : machine_(machine), script_(script), outputs_(outputs) {
        if (script_.actions.empty()) {
            return;
        }
        event_ = machine_.scheduler().add_event(
            "script", [this](machine::MachineTime deadline) { run_due(deadline); });
        machine_.scheduler().schedule(event_, start_ + script_.actions.front().at);
    }

    // The actions whose time never came.
    [[nodiscard]] std::size_t remaining() const { return script_.actions.size() - next_; }
    [[nodiscard]] int next_line() const {
        return remaining() > 0 ? script_.actions[next_].line : 0;
    }

  private:
    void run_due(machine::MachineTime deadline) {
        while (next_ < script_.actions.size() && start_ + script_.actions[next_].at <= deadline) {
            perform(script_.actions[next_]);
            ++next_;
        }
        if (next_ < script_.actions.size()) {
            machine_.scheduler().schedule(event_, start_ + script_.actions[next_].at);
        }
    }

    void perform(const ScriptAction& action) {
        std::string error;
        const std::string where = "script:" + std::to_string(action.line) + ": ";
        switch (action.kind) {
            case ScriptAction::Kind::key:
                press(machine_, action.key);
                break;
            case ScriptAction::Kind::type:
                for (const char c : action.argument) {
                    press_byte(machine_, static_cast<std::uint8_t>(c));
                }
                break;
            case ScriptAction::Kind::screenshot:
                if (!write_screenshot(machine_, action.argument, &error)) {
                    outputs_.failed(where + error);
                }
                break;
            case ScriptAction::Kind::text:
                if (!write_text_dump(machine_, action.argument, &error)) {
                    outputs_.failed(where + error);
                }
                break;
            case ScriptAction::Kind::state:
                if (!write_state_dump(machine_, std::nullopt, action.argument, &error)) {
                    outputs_.failed(where + error);
                }
                break;
            case ScriptAction::Kind::board: {
                const std::string refused = board_command(machine_, action.argument);
                if (!refused.empty()) {
                    outputs_.failed(where + refused);
                }
                break;
            }
            case ScriptAction::Kind::dos:
                apply_dos_fault(machine_.dos(), action.dos_fault);
                break;
            case ScriptAction::Kind::quit:
                machine_.request_stop();
                break;
        }
    }

    machine::Machine& machine_;
    const Script& script_;
    OutputStatus& outputs_;
    machine::MachineTime start_ = machine_.now();
    machine::Scheduler::EventId event_ = 0;
    std::size_t next_ = 0;
};

double cpu_seconds() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    const auto seconds = [](const timeval& t) {
        return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) / 1e6;
    };
    return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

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
// recordings reach their files.
void write_as_it_comes(machine::Machine& machine, Recorder* recorder, bool live) {
    machine.printer().flush();
    if (recorder != nullptr) {
        recorder->poll(live);
    }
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

}  // namespace

bool check_script_board_commands(const HostOptions& options, const Script& script,
                                 const std::string& /*program_file*/, std::string* error) {
    for (const ScriptAction& action : script.actions) {
        if (action.kind != ScriptAction::Kind::board) {
            continue;
        }
        const std::string where = "script:" + std::to_string(action.line) + ": ";
        if (!options.board_fitted) {
            *error = where + "no board is fitted (--board none)";
            return false;
        }
        // A recording is read now; a live source starts only when its line runs.
        std::string refused;
        const std::optional<BoardWords> words = parse_board_words(action.argument, &refused);
        if (!words || (!words->source.live() && !open_board_setting(*words, &refused))) {
            *error = where + refused;
            return false;
        }
    }
    return true;
}

int run_program(const HostOptions& options, const Script& script, const ProgramImage& image,
                const std::string& program_name) {
    const auto wall_start = std::chrono::steady_clock::now();
    const double cpu_start = cpu_seconds();

    machine::MachineConfig config = make_machine_config(options, image.file_name);
    PrinterCapture capture = printer_capture(options, config);
    capture.connect(config.printer);
    PrintoutPictures pictures(options.printout_png_path);
    pictures.connect(config.printer);
    std::unique_ptr<machine::Machine> machine;
    try {
        machine = std::make_unique<machine::Machine>(config);
    } catch (const std::exception& e) {
        // A device that cannot start, such as a sound card behind an audio input.
        std::fprintf(stderr, "%s: the machine cannot start: %s\n", program_name.c_str(), e.what());
        return kExitHostFailure;
    }
    machine::CurrentMachine bind(*machine);
    // A DOS name refused for a reason the user can mend (two host files that are one DOS name).
    machine->dos().set_refusal_sink(
        [](const std::string& line) { std::fprintf(stderr, "dos: %s\n", line.c_str()); });
    OutputStatus outputs;
    StdoutEcho echo;
    std::unique_ptr<Recorder> recorder;
    if (!options.record_paths.empty()) {
        std::string error;
        recorder = Recorder::open(options.record_paths, options.force, *machine, &error);
        if (!recorder) {
            std::fprintf(stderr, "%s: %s\n", program_name.c_str(), error.c_str());
            return kExitUsage;
        }
    }

    const InterruptSignals signals;
    InfoPanel panel(program_kind(image.file_name), options.panel);
    panel.show_recordings(recorder.get());
    std::unique_ptr<LiveClock> live;
    std::unique_ptr<BrowserView> browser;
    if (!options.headless || options.realtime) {
        std::string error;
        if (options.serve) {
            // Before the clock starts: the first picture takes the host a while.
            browser = BrowserView::start(options, *machine, panel.program(), program_name,
                                         recorder.get(), &error);
            if (!browser) {
                std::fprintf(stderr, "%s: %s\n", program_name.c_str(), error.c_str());
                return kExitHostFailure;
            }
        }
        live = LiveClock::start(*machine, options, program_name, panel, &error);
        if (!live) {
            std::fprintf(stderr, "%s: %s\n", program_name.c_str(), error.c_str());
            return kExitHostFailure;
        }
        live->on_frame([&echo, &m = *machine, r = recorder.get()] {
            echo.pump(m);
            write_as_it_comes(m, r, true);
        });
        if (browser) {
            live->on_picture([b = browser.get()](const machine::Frame& frame,
                                                 std::optional<machine::FrameRect> changed) {
                b->on_picture(frame, changed);
            });
        }
    } else {
        panel.sample_speed(host_wall_clock().now(), machine->now());
        // As fast as the host allows: only a look for a host signal now and then.
        machine->set_host_hook(kSignalPollInterval, [&m = *machine, r = recorder.get()] {
            if (InterruptSignals::received()) {
                m.request_stop();
            }
            write_as_it_comes(m, r, false);
        });
    }
    if (options.run_for.has_value()) {
        machine->set_run_limit(machine->now() + *options.run_for);
    }
    ScriptPlayer player(*machine, script, outputs);

    RunOutcome outcome;
    try {
        outcome = run_entry(image);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s: the run failed: %s\n", program_name.c_str(), e.what());
        outputs.ok = false;
    }
    if (browser) {
        browser->finish(outcome);
    }
    if (live) {
        live->finish(outcome);
        live->stop();
    }
    if (outcome.kind == RunOutcome::Kind::exited && player.remaining() > 0) {
        std::fprintf(stderr,
                     "script:%d: the program ended before this line's time; %zu action(s) not "
                     "run\n",
                     player.next_line(), player.remaining());
    }
    echo.finish(*machine);
    if (recorder) {
        recorder->finish();
    }
    std::string error;
    if (!capture.finish(machine->printer().bytes().size(), &error)) {
        outputs.failed(error);
    }
    if (!options.screenshot_path.empty() &&
        !write_screenshot(*machine, options.screenshot_path, &error)) {
        outputs.failed(program_name + ": --screenshot: " + error);
    }
    if (!options.window_shot_path.empty() &&
        !write_window_shot(*machine, panel, outcome, options.window_shot_path, &error)) {
        outputs.failed(program_name + ": --window-shot: " + error);
    }
    if (!options.text_dump_path.empty() &&
        !write_text_dump(*machine, options.text_dump_path, &error)) {
        outputs.failed(program_name + ": --text-dump: " + error);
    }
    if (!options.state_dump_path.empty() &&
        !write_state_dump(*machine, outcome, options.state_dump_path, &error)) {
        outputs.failed(program_name + ": --state-dump: " + error);
    }
    if (!pictures.finish(machine->printer().bytes(), &error)) {
        outputs.failed(program_name + ": --printout-png: " + error);
    }

    if (options.stats) {
        const double wall =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - wall_start).count();
        const double cpu = cpu_seconds() - cpu_start;
        const double machine_seconds =
            static_cast<double>(machine::picoseconds_since_power_on(machine->now())) / 1e12;
        std::fprintf(stderr,
                     "%s: machine time %.3f s, wall time %.3f s, host CPU %.3f s "
                     "(%.1f%% of one core; %.3fx real time)\n",
                     program_name.c_str(), machine_seconds, wall, cpu,
                     wall > 0 ? 100.0 * cpu / wall : 0.0, wall > 0 ? machine_seconds / wall : 0.0);
        if (live) {
            const auto ms = [](std::chrono::nanoseconds d) {
                return std::chrono::duration<double, std::milli>(d).count();
            };
            std::fprintf(stderr,
                         "%s: behind the wall clock by %.1f ms at worst, %.1f ms given up\n",
                         program_name.c_str(), ms(live->throttle().worst_lag()),
                         ms(live->throttle().given_up()));
        }
        if (recorder) {
            std::fputs(recorder->progress_text().c_str(), stderr);
        }
    }
    const int code = exit_code_for(outcome, outputs.ok);
    return code != kExitHostFailure && recorder && recorder->failed() ? kExitRecordingFailed : code;
}

}  // namespace host
