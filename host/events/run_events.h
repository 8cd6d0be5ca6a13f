// What stands around the pens during a run: the alarms checked on every conversion, the marks,
// the event log, the program run on an alarm and the run's end at the first alarm. It listens to
// the board's conversions on the machine's thread and never waits there: the log's disk and the
// alarm's program have threads of their own.
#pragma once

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "host/events/alarm_actions.h"
#include "host/events/alarm_checker.h"
#include "host/events/event_log.h"
#include "machine/board/conversion_listener.h"
#include "machine/machine.h"

namespace host {

struct EventSettings {
    std::vector<Alarm> alarms;  // --alarm, checked from the start
    std::string events_path;    // --events; empty: the log is kept in memory only
    bool replace = false;       // --force
    std::optional<AlarmAction> on_alarm;
    bool exit_on_alarm = false;
};

// "2026-12-20T16:40:25.123Z".
std::string utc_text(std::chrono::system_clock::time_point at);

class RunEvents final : public machine::ConversionListener {
  public:
    // Where marks and alarm changes go besides the log: each recording, at its machine time.
    using RecordingMark = std::function<void(machine::MachineTime, const std::string& text)>;

    // Opens the log and writes its first line; nullptr with a one-line reason when the file
    // cannot be made.
    static std::unique_ptr<RunEvents> start(const EventSettings& settings,
                                            machine::Machine& machine, std::string program_name,
                                            std::string* error);
    ~RunEvents();
    RunEvents(const RunEvents&) = delete;
    RunEvents& operator=(const RunEvents&) = delete;

    void set_recording_mark(RecordingMark mark) { recording_mark_ = std::move(mark); }
    // Told after each alarm added (a script's `alarm` line): the conversions matter from then on.
    void on_alarm_added(std::function<void()> told) { alarm_added_ = std::move(told); }

    void conversion_completed(const machine::Conversion& conversion) override;
    // A script's `alarm` line: checked from now on.
    void add_alarm(Alarm alarm);
    // A mark at machine time `at`, `from` "script", "window" or "browser".
    void mark(machine::MachineTime at, const std::string& text, std::string_view from);
    // A mark asked for from another thread (the browser view), and a line for the log from any
    // thread (a source's notice): made at the machine's time of the next poll().
    void request_mark(std::string text, std::string from);
    void request_note(std::string event, nlohmann::ordered_json fields);
    // A recording or segment opened or closed, a source that failed: one line in the log.
    void note(std::string_view event, const nlohmann::ordered_json& fields);
    // Called now and then on the machine's thread: the alarm programs' outcomes into the log.
    void poll();
    // The last line ("end", with `outcome`), after the programs still running have ended.
    // False when the log could not be written, with a one-line reason unless poll() told it.
    bool finish(std::string_view outcome, std::string* error);

    // Whether --exit-on-alarm stopped the run.
    [[nodiscard]] bool stopped_by_alarm() const { return stopped_by_alarm_; }
    [[nodiscard]] const AlarmChecker& alarms() const { return checker_; }
    // For readers on other threads (the browser view): the log's last lines, and the alarms
    // raised now as messages say them ("ch1 > 4.50 V"), kept up to date at each change.
    [[nodiscard]] const EventLog& log() const { return *log_; }
    [[nodiscard]] std::vector<std::string> raised_alarms() const;

  private:
    RunEvents(machine::Machine& machine, std::string program_name, std::unique_ptr<EventLog> log,
              const EventSettings& settings);
    void alarm_changed(const AlarmChange& change);
    void take_outcomes();
    void take_requests();

    machine::Machine& machine_;
    std::string program_name_;
    std::unique_ptr<EventLog> log_;
    AlarmChecker checker_;
    std::unique_ptr<AlarmActions> actions_;
    bool exit_on_alarm_ = false;
    bool stopped_by_alarm_ = false;
    bool log_failure_told_ = false;
    bool finished_ = false;
    RecordingMark recording_mark_;
    std::function<void()> alarm_added_;
    std::mutex requests_mutex_;
    std::atomic<bool> requests_waiting_{false};
    std::vector<std::pair<std::string, std::string>> requested_marks_;  // text, from
    std::vector<std::pair<std::string, nlohmann::ordered_json>> requested_notes_;
    mutable std::mutex raised_mutex_;
    std::vector<std::string> raised_;  // limit texts, in the alarms' order
};

}  // namespace host
