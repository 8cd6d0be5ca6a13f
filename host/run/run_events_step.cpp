/*
 * Ties the run's events to what feeds them: the board's conversions, the sources' notices and the
 * recordings. Attaching starts the events, sets the listeners and notes each recording as opened;
 * finishing takes the listeners off, notes each recording as closed and ends the log with the
 * run's outcome. The board has one listener slot, so recorder and alarms share it through a
 * fan-out that is rebuilt when an alarm is added.
 */
#include "host/run/run_events_step.h"

#include "host/common/messages.h"
#include "host/common/notices.h"
#include "host/common/run_state.h"

namespace host {

namespace {

// "tova" or "boardtest", as the host's messages begin, for the log's first line.
std::string program_word(std::string name) {
    // The name set for messages wins; the program's own name, in lower case, is used only when
    // none was set.
    if (!message_name().empty()) {
        return message_name();
    }
    for (char& c : name) {
        c = c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
    }
    return name;
}

}  // namespace

std::unique_ptr<EventsStep> EventsStep::attach(const HostOptions& o, machine::Machine& machine,
                                               Recorder* recorder, const std::string& program_name,
                                               std::string* error) {
    std::unique_ptr<RunEvents> events =
        RunEvents::start({o.alarms, o.events_path, o.force, o.on_alarm, o.exit_on_alarm}, machine,
                         program_word(program_name), error);
    if (!events) {
        return nullptr;
    }
    std::unique_ptr<EventsStep> step(new EventsStep(machine, std::move(events), recorder));
    RunEvents& run_events = *step->events_;
    // An alarm added during the run may be the first, so the board's listener is worked out again.
    // The callback keeps a plain pointer to this step, which is why detach clears it.
    run_events.on_alarm_added([s = step.get()] { s->listen(); });
    step->listen();
    set_notice_listener([&run_events](std::string_view source, std::string_view text) {
        run_events.request_note("fault", {{"source", source}, {"text", text}});
    });
    if (recorder != nullptr) {
        for (const RecordingStatus& recording : recorder->statuses()) {
            run_events.note("recording", {{"change", "opened"}, {"path", recording.path}});
        }
        // Marks and alarm changes go into every recording at their machine time too.
        run_events.set_recording_mark([recorder](machine::MachineTime at, const std::string& text) {
            recorder->mark(at, text);
        });
    }
    return step;
}

void EventsStep::listen() {
    // Built afresh each time, so a second call does not enter the recorder twice and its place
    // ahead of the alarms is kept.
    listeners_.clear();
    listeners_.add(recorder_);
    if (events_->alarms().size() > 0) {
        listeners_.add(events_.get());
    }
    if (machine::AdDaBoard* board = machine_.board()) {
        board->set_conversion_listener(listeners_.for_board());
    }
}

EventsStep::~EventsStep() {
    // After finish this is a second detach; it only clears listeners again.
    detach();
}

void EventsStep::detach() {
    events_->on_alarm_added(nullptr);
    set_notice_listener(nullptr);
    if (machine::AdDaBoard* board = machine_.board()) {
        board->set_conversion_listener(nullptr);
    }
}

bool EventsStep::finish(const Recorder* recorder, const RunOutcome& outcome, std::string* error) {
    // Comes before the closing notes, so no conversion or notice reaches the events while the log
    // is being ended.
    detach();
    if (recorder != nullptr) {
        for (const RecordingStatus& recording : recorder->statuses()) {
            nlohmann::ordered_json fields{{"change", "closed"},
                                          {"path", recording.path},
                                          {"conversions", recording.conversions},
                                          {"bytes", recording.bytes}};
            if (!recording.error.empty()) {
                fields["error"] = recording.error;
            }
            events_->note("recording", fields);
        }
    }
    // An alarm's stop takes precedence over the outcome's own wording as the reason in the log.
    return events_->finish(
        events_->stopped_by_alarm() ? "stopped by an alarm" : run_state_text(outcome), error);
}

}  // namespace host
