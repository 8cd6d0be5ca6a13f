// The browser view of a live run (--serve): the run's side of it. While a client streams the
// view, every few frame periods, on the machine's thread, it hands the frame and (every other
// time) the panel's facts to the server with the alarms raised and the event log's new lines;
// while nobody does, only when a request asks, and nothing is composed for it. It carries out
// the keys and marks the page asked for (a mark goes to the events like the window's). The
// server runs on threads of its own and never touches the machine.
#pragma once

#include <deque>
#include <memory>
#include <optional>
#include <string>

#include "host/cli/options.h"
#include "host/common/aliasing.h"
#include "host/common/exit_codes.h"
#include "host/events/run_events.h"
#include "host/recordings/recording.h"
#include "host/serve/control_queue.h"
#include "host/serve/published_view.h"
#include "host/serve/web_server.h"
#include "host/window/info_panel.h"
#include "machine/frame.h"
#include "machine/machine.h"

namespace host {

class BrowserView {
  public:
    // Listens at options.serve and says where on stderr (with the token when one was made);
    // nullptr with why in `error` when it cannot.
    static std::unique_ptr<BrowserView> start(const HostOptions& options, machine::Machine& machine,
                                              ProgramKind program, const Recorder* recorder,
                                              const AliasWatch* aliasing, RunEvents& events,
                                              std::string* error);
    ~BrowserView();
    BrowserView(const BrowserView&) = delete;
    BrowserView& operator=(const BrowserView&) = delete;

    // The machine's thread, once a frame period.
    void on_picture(const machine::Frame& frame, std::optional<machine::FrameRect> changed);
    // Whether the next on_picture hands the frame over (only then need it be composed); that
    // on_picture keeps to the answer.
    [[nodiscard]] bool wants_picture();
    // The run's end: the last screen and state go out, the streams end and the server stops.
    void finish(const RunOutcome& outcome);

  private:
    BrowserView(machine::Machine& machine, ProgramKind program, const Recorder* recorder,
                const AliasWatch* aliasing, RunEvents& events, bool control);
    [[nodiscard]] bool hand_over_due(int half_frames) const;
    [[nodiscard]] PublishedView::StateTexts state_texts(const std::optional<RunOutcome>& outcome);
    void take_log_lines();
    void carry_out_requests();

    machine::Machine& machine_;
    ProgramKind program_;
    const Recorder* recorder_;
    const AliasWatch* aliasing_;
    RunEvents& events_;
    bool control_allowed_;
    SpeedMeter speed_;
    int half_frames_since_hand_over_ = 0;
    bool state_due_ = true;         // with the next hand-over (every other one, or after a mark)
    std::optional<bool> promised_;  // what wants_picture said of the next on_picture
    std::uint64_t last_line_ = 0;   // the number of the log's last line taken
    std::deque<std::string> log_lines_;     // the log's latest, shown as they are in its file
    std::string log_json_;                  // the same as JSON, made when they change
    std::deque<std::string> unsent_lines_;  // logged since the last state handed over
    PublishedView view_;
    ControlQueue control_;
    std::unique_ptr<WebServer> server_;
};

}  // namespace host
