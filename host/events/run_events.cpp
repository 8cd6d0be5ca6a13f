/*
 * Joins a run's alarms, marks and actions to its event log. Each conversion goes to the checker,
 * whose callback alarm_changed() updates the raised list, tells the user, writes the log line,
 * marks the recording and, on a raise, starts the action and may stop the machine. request_mark()
 * and request_note() only queue under a lock; poll() carries the queue out and logs how actions
 * ended. finish() does this a last time, writes the "end" line and closes the log.
 */
#include "host/events/run_events.h"

#include <cmath>
#include <cstdio>
#include <ctime>

#include "host/common/messages.h"
#include "host/common/words.h"

namespace host {

namespace {

double seconds_of(machine::MachineTime at) {
    return static_cast<double>(machine::picoseconds_since_power_on(at)) / 1e12;
}

// A value for the log and the environment: six decimals are finer than any code's step.
double rounded(double value) {
    return std::round(value * 1e6) / 1e6;
}

std::string_view outcome_word(ActionOutcome::Kind kind) {
    switch (kind) {
        case ActionOutcome::Kind::done:
            return "done";
        case ActionOutcome::Kind::failed:
            return "failed";
        case ActionOutcome::Kind::killed:
            return "killed";
    }
    // Reached only by a value outside the enumeration.
    return "failed";
}

}  // namespace

std::string utc_text(std::chrono::system_clock::time_point at) {
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(at.time_since_epoch());
    // 1234 ms become 1 second here and ".234" below, as strftime has no field for milliseconds.
    const std::time_t seconds = static_cast<std::time_t>(ms.count() / 1000);
    std::tm parts{};
    // Fills `parts`, where gmtime would use a buffer shared by all threads.
    gmtime_r(&seconds, &parts);
    char text[40];
    const std::size_t n = std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%S", &parts);
    // `n` leaves out the terminating zero, so the milliseconds start on top of it.
    std::snprintf(text + n, sizeof text - n, ".%03dZ", static_cast<int>(ms.count() % 1000));
    return text;
}

// The checker's callback holds `this`, so the object must stay at its address; start() creates it
// on the heap.
RunEvents::RunEvents(machine::Machine& machine, std::string program_name,
                     std::unique_ptr<EventLog> log, const EventSettings& settings)
    : machine_(machine),
      program_name_(std::move(program_name)),
      log_(std::move(log)),
      checker_([this](const AlarmChange& change) { alarm_changed(change); }),
      exit_on_alarm_(settings.exit_on_alarm) {
    // These go straight to the checker because start() lists them in its "start" line; add_alarm()
    // logs one line for each later alarm.
    for (const Alarm& alarm : settings.alarms) {
        checker_.add(alarm);
    }
    // actions_ stays null without a program to run, so each use tests it first.
    if (settings.on_alarm) {
        actions_ = std::make_unique<AlarmActions>(*settings.on_alarm);
    }
}

std::unique_ptr<RunEvents> RunEvents::start(const EventSettings& settings,
                                            machine::Machine& machine, std::string program_name,
                                            std::string* error) {
    std::unique_ptr<EventLog> log;
    // Without a path the log still exists and keeps its recent lines, so log_ needs no null test.
    if (settings.events_path.empty()) {
        log = std::make_unique<EventLog>();
    } else {
        log = EventLog::open(settings.events_path, settings.replace, error);
        if (!log) {
            *error = "--events: " + *error;
            return nullptr;
        }
    }
    std::unique_ptr<RunEvents> events(
        new RunEvents(machine, program_name, std::move(log), settings));
    // Made an array explicitly, so that a run without alarms logs [] and not null.
    nlohmann::ordered_json alarms = nlohmann::ordered_json::array();
    for (const Alarm& alarm : settings.alarms) {
        alarms.push_back(alarm.text);
    }
    events->log_->add(machine.now(), "start",
                      {{"utc", utc_text(std::chrono::system_clock::now())},
                       {"program", program_name},
                       {"alarms", alarms}});
    return events;
}

RunEvents::~RunEvents() {
    // A run that ends without finish() gets "host_failure" as its outcome; after finish() this
    // call writes nothing.
    std::string ignored;
    finish("host_failure", &ignored);
}

void RunEvents::conversion_completed(const machine::Conversion& conversion) {
    checker_.check(conversion);
}

void RunEvents::add_alarm(Alarm alarm) {
    // Logged first, because the next line moves the alarm away.
    log_->add(machine_.now(), "alarm_added", {{"alarm", alarm.text}});
    checker_.add(std::move(alarm));
    if (alarm_added_) {
        alarm_added_();
    }
}

std::vector<std::string> RunEvents::raised_alarms() const {
    // Returns a copy made under the lock, so the caller can read it while alarms go on changing.
    const std::lock_guard lock(raised_mutex_);
    return raised_;
}

void RunEvents::alarm_changed(const AlarmChange& change) {
    const Alarm& alarm = checker_.alarm(change.alarm);
    {
        // Built before the lock is taken. It is declared ahead of the guard, so the old list it
        // holds after the swap is also freed after the unlock.
        std::vector<std::string> raised;
        for (std::size_t n = 0; n < checker_.size(); ++n) {
            if (checker_.raised(n)) {
                raised.push_back(checker_.alarm(n).limit_text());
            }
        }
        const std::lock_guard lock(raised_mutex_);
        raised_.swap(raised);
    }
    const char* what = change.raised ? "raised" : "cleared";
    const double value = alarm.value_of_code[change.code];
    char at[32];
    std::snprintf(at, sizeof at, "%.3f", seconds_of(change.at));
    tell("alarm " + alarm.limit_text() + " " + what + " at " + at + " s (" +
         alarm.value_text(change.code) + ")");
    // The log has the alarm as the user wrote it, such as "ch1>4.5V", while messages use
    // limit_text(), "ch1 > 4.50 V".
    log_->add(change.at, "alarm",
              {{"change", what},
               {"alarm", alarm.text},
               {"input", alarm.input_name},
               {"board_input", alarm.input},
               {"limit", alarm.limit},
               {"unit", alarm.unit},
               {"value", rounded(value)},
               {"code", change.code}});
    if (recording_mark_) {
        recording_mark_(change.at, "alarm " + alarm.limit_text() + " " + what + " (" +
                                       alarm.value_text(change.code) + ")");
    }
    // Clearing ends here: only a raise starts the program or stops the machine.
    if (!change.raised) {
        return;
    }
    if (actions_) {
        const std::string utc = utc_text(std::chrono::system_clock::now());
        // The program gets these as environment entries. ALARM_INPUT counts from 0, so ch3 is 2;
        // ALARM_TIME is machine time in seconds, ALARM_UTC the clock of the host. A false result
        // is logged as "skipped".
        const bool started = actions_->start(
            change.alarm,
            {"ALARM=" + alarm.text, "ALARM_STATE=raised",
             "ALARM_INPUT=" + std::to_string(alarm.input), "ALARM_NAME=" + alarm.input_name,
             "ALARM_LIMIT=" + format_number(alarm.limit), "ALARM_UNIT=" + alarm.unit,
             "ALARM_VALUE=" + format_number(rounded(value)),
             "ALARM_CODE=" + std::to_string(change.code),
             "ALARM_TIME=" + format_number(seconds_of(change.at)), "ALARM_UTC=" + utc});
        if (started) {
            log_->add(change.at, "action", {{"alarm", alarm.text}, {"outcome", "started"}});
        } else {
            log_->add(change.at, "action",
                      {{"alarm", alarm.text},
                       {"outcome", "skipped"},
                       {"reason", "the program of its last raise still runs"}});
        }
    }
    // Comes last, so the log line and the action precede the stop; the flag keeps later raises
    // from asking again.
    if (exit_on_alarm_ && !stopped_by_alarm_) {
        stopped_by_alarm_ = true;
        machine_.request_stop();
    }
}

void RunEvents::mark(machine::MachineTime at, const std::string& text, std::string_view from) {
    log_->add(at, "mark", {{"text", text}, {"from", from}});
    if (recording_mark_) {
        recording_mark_(at, text);
    }
}

void RunEvents::note(std::string_view event, const nlohmann::ordered_json& fields) {
    log_->add(machine_.now(), event, fields);
}

void RunEvents::take_outcomes() {
    if (!actions_) {
        return;
    }
    // outcome.alarm is the checker's index that alarm_changed() gave to start(). The line carries
    // the machine time at which the outcome is taken, not that at which the program ended.
    for (const ActionOutcome& outcome : actions_->take_outcomes()) {
        const Alarm& alarm = checker_.alarm(outcome.alarm);
        nlohmann::ordered_json fields{{"alarm", alarm.text},
                                      {"outcome", outcome_word(outcome.kind)}};
        if (!outcome.reason.empty()) {
            fields["reason"] = outcome.reason;
        }
        log_->add(machine_.now(), "action", fields);
        // Success goes to the log only; the user is told of failures.
        if (outcome.kind != ActionOutcome::Kind::done) {
            tell("--on-alarm: alarm " + alarm.limit_text() + ": " + outcome.reason);
        }
    }
}

void RunEvents::request_mark(std::string text, std::string from) {
    const std::lock_guard lock(requests_mutex_);
    requested_marks_.emplace_back(std::move(text), std::move(from));
    // Set after the entry is queued and still under the lock; the release pairs with the acquire
    // in take_requests().
    requests_waiting_.store(true, std::memory_order_release);
}

void RunEvents::request_note(std::string event, nlohmann::ordered_json fields) {
    const std::lock_guard lock(requests_mutex_);
    requested_notes_.emplace_back(std::move(event), std::move(fields));
    requests_waiting_.store(true, std::memory_order_release);
}

void RunEvents::take_requests() {
    // Polled a hundred times a second; the lock only when something was asked for.
    if (!requests_waiting_.load(std::memory_order_acquire)) {
        return;
    }
    std::vector<std::pair<std::string, std::string>> marks;
    std::vector<std::pair<std::string, nlohmann::ordered_json>> notes;
    {
        const std::lock_guard lock(requests_mutex_);
        // Cleared under the same lock as the swap, so a request made afterwards sets it again and
        // waits for the next poll. The mutex gives the ordering, so relaxed is enough.
        requests_waiting_.store(false, std::memory_order_relaxed);
        marks.swap(requested_marks_);
        notes.swap(requested_notes_);
    }
    // Runs without the lock, so new requests are not held up. Notes go before marks whatever order
    // they were asked in, and both get the machine time of this call.
    for (const auto& [event, fields] : notes) {
        note(event, fields);
    }
    for (const auto& [text, from] : marks) {
        mark(machine_.now(), text, from);
    }
}

void RunEvents::poll() {
    take_outcomes();
    take_requests();
    // A failed log keeps its error, so the flag stops the message from repeating at each poll.
    if (!log_failure_told_) {
        const std::string error = log_->error();
        if (!error.empty()) {
            tell("--events: " + log_->path() + ": " + error);
            log_failure_told_ = true;
        }
    }
}

bool RunEvents::finish(std::string_view outcome, std::string* error) {
    // A later call writes nothing and reports the log's state again.
    if (finished_) {
        *error = log_->error();
        return error->empty();
    }
    finished_ = true;
    // Requests and outcomes are taken before the "end" line, as the log's file accepts nothing
    // after its own finish().
    take_requests();
    if (actions_) {
        // Must precede take_outcomes(), so that programs which end during it are still logged.
        actions_->finish();
        take_outcomes();
    }
    log_->add(machine_.now(), "end",
              {{"utc", utc_text(std::chrono::system_clock::now())}, {"outcome", outcome}});
    // The reason may be left empty although this returns false, so callers must go by the return
    // value.
    if (!log_->finish(error)) {
        // Said once: poll() may have told it already.
        *error = log_failure_told_ ? "" : "--events: " + log_->path() + ": " + *error;
        return false;
    }
    return true;
}

}  // namespace host
