#include "host/run/browser_view.h"

#include <algorithm>

#include "host/cli/key_names.h"
#include "host/common/input_scale.h"
#include "host/common/machine_adapter.h"
#include "host/common/messages.h"
#include "host/serve/access_token.h"
#include "host/serve/served_state.h"
#include "host/window/throttle.h"
#include "machine/graphics/compose.h"

namespace host {

namespace {

// While watched, the frame is handed over every five and a half frame periods (by turns five and
// six: about 10.3 times a second, the streams' rate, and at least 10 in any second, as the page
// needs while it moves) and the facts with every other hand-over (about 5 times a second, often
// enough to read): each hand-over is a message made on this thread and sent to every stream, and
// headless, the frame is composed only for it. Counted in half frame periods.
constexpr int kHalfFramesPerHandOver = 11;
constexpr std::size_t kLogLinesShown = 20;
// How long a request waits for the machine's thread to hand over when nobody watches: a few
// frame periods.
constexpr std::chrono::milliseconds kFreshWait{250};

double seconds_of(machine::MachineTime time) {
    return static_cast<double>(machine::picoseconds_since_power_on(time)) / 1e12;
}

}  // namespace

BrowserView::BrowserView(machine::Machine& machine, ProgramKind program, const Recorder* recorder,
                         const AliasWatch* aliasing, RunEvents& events, bool control)
    : machine_(machine),
      program_(program),
      recorder_(recorder),
      aliasing_(aliasing),
      events_(events),
      control_allowed_(control),
      view_(kFreshWait) {}

BrowserView::~BrowserView() = default;

std::unique_ptr<BrowserView> BrowserView::start(const HostOptions& options,
                                                machine::Machine& machine, ProgramKind program,
                                                const Recorder* recorder,
                                                const AliasWatch* aliasing, RunEvents& events,
                                                std::string* error) {
    ServeSettings settings{*options.serve, options.serve_token, options.serve_control, parse_key};
    const bool made_token =
        settings.token.empty() && (!settings.address.loopback() || settings.control);
    if (made_token) {
        settings.token = generate_access_token();
        if (settings.token.empty()) {
            *error = "--serve: the kernel gives no random bytes for a token";
            return nullptr;
        }
    }
    std::unique_ptr<BrowserView> view(
        new BrowserView(machine, program, recorder, aliasing, events, options.serve_control));
    view->speed_.sample(host_wall_clock().now(), machine.now());
    view->server_ = WebServer::start(settings, view->view_, view->control_, error);
    if (!view->server_) {
        *error = "--serve: " + *error;
        return nullptr;
    }
    const std::string url =
        "http://" + url_authority(settings.address.host, view->server_->port()) + "/";
    const std::string token_part = made_token               ? "?token=" + settings.token
                                   : settings.token.empty() ? ""
                                                            : "?token=(the token in the file)";
    tell("--serve: the browser view is at " + url + token_part +
         (options.serve_control ? " (control on)" : ""));
    return view;
}

void BrowserView::on_picture(const machine::Frame& frame,
                             std::optional<machine::FrameRect> changed) {
    speed_.sample(host_wall_clock().now(), machine_.now());
    view_.note_change(changed);
    half_frames_since_hand_over_ += 2;
    const bool hand_over = promised_.value_or(hand_over_due(half_frames_since_hand_over_));
    promised_.reset();
    if (hand_over) {
        // Asked for by a request: the state too, at once.
        const bool with_state = state_due_ || view_.asked();
        const PublishedView::StateTexts state =
            with_state ? state_texts(std::nullopt) : PublishedView::StateTexts{};
        if (view_.publish(frame, with_state ? &state : nullptr)) {
            // What is over the period counts towards the next, so that the periods take turns.
            half_frames_since_hand_over_ =
                std::max(0, half_frames_since_hand_over_ - kHalfFramesPerHandOver);
            state_due_ = !with_state;
            if (with_state) {
                unsent_lines_.clear();
            }
        }
    }
    carry_out_requests();
}

bool BrowserView::hand_over_due(int half_frames) const {
    return view_.asked() || (view_.watched() && half_frames >= kHalfFramesPerHandOver);
}

bool BrowserView::wants_picture() {
    promised_ = hand_over_due(half_frames_since_hand_over_ + 2);
    return *promised_;
}

void BrowserView::finish(const RunOutcome& outcome) {
    // The last screen for the streams still open; nothing to compose when there are none.
    std::unique_ptr<machine::Frame> frame;
    if (view_.watched()) {
        frame = std::make_unique<machine::Frame>();
        machine::compose_frame(machine_, *frame);
    }
    view_.close(frame.get(), state_texts(outcome));
    server_->stop();
}

void BrowserView::take_log_lines() {
    std::vector<EventLogLine> lines = events_.log().recent(last_line_);
    for (EventLogLine& line : lines) {
        last_line_ = line.number;
        unsent_lines_.push_back(line.text);
        log_lines_.push_back(std::move(line.text));
        if (log_lines_.size() > kLogLinesShown) {
            log_lines_.pop_front();
        }
        if (unsent_lines_.size() > kLogLinesShown) {
            unsent_lines_.pop_front();
        }
    }
    if (!lines.empty() || log_json_.empty()) {
        log_json_ = lines_json(log_lines_);
    }
}

PublishedView::StateTexts BrowserView::state_texts(const std::optional<RunOutcome>& outcome) {
    const PanelFacts facts =
        gather_panel_facts(machine_, program_, {speed_.ratio(), outcome, recorder_, aliasing_});
    ServedState state;
    state.program = program_ == ProgramKind::tova ? "TOVA" : "boardtest";
    state.state = facts.state;
    state.machine_seconds = seconds_of(facts.machine_time);
    state.speed = facts.speed;
    state.control = control_allowed_;
    if (facts.board_fitted) {
        for (const PanelInput& in : facts.inputs) {
            ServedInput input;
            input.input = in.board_input;
            input.pen = in.pen;
            input.name = in.description.name;
            input.source = in.source;
            if (in.conversions > 0) {
                input.code = in.code;
                input.volts = in.volts;
                input.value = in.value_text;
                input.lowest = in.lowest;
                input.highest = in.highest;
            }
            input.aliased = in.aliased;
            state.inputs.push_back(std::move(input));
        }
        for (std::size_t k = 0; k < facts.da_outputs.size(); ++k) {
            const std::uint8_t code = facts.da_outputs[k];
            state.outputs.push_back(
                {static_cast<int>(k), code, kBoardScale.hundredths(code) / 100.0});
        }
    }
    if (recorder_ != nullptr) {
        for (const RecordingStatus& status : recorder_->statuses()) {
            state.recordings.push_back(recording_text({status}));
        }
    }
    state.alarms = events_.raised_alarms();
    take_log_lines();
    state.new_events.assign(unsent_lines_.begin(), unsent_lines_.end());
    state.events_json = log_json_;
    return served_texts(state);
}

void BrowserView::carry_out_requests() {
    for (const ControlRequest& request : control_.take()) {
        switch (request.kind) {
            case ControlRequest::Kind::key:
                press(machine_, request.key);
                break;
            case ControlRequest::Kind::mark:
                // Where the page's mark is carried out: between two frames, as the window's.
                events_.mark(machine_.now(), request.mark, "browser");
                state_due_ = true;  // shown at the next hand-over, which comes at once
                half_frames_since_hand_over_ = kHalfFramesPerHandOver;
                break;
        }
    }
}

}  // namespace host
