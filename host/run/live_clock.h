// The machine run live: throttled to the wall clock (machine time never runs ahead of it), with
// the window showing a new frame at the monitor's 56.4 Hz of machine time and feeding its keys to
// the keyboard, or headless with --realtime.
#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "host/cli/options.h"
#include "host/common/exit_codes.h"
#include "host/events/mark_prompt.h"
#include "host/events/run_events.h"
#include "host/window/info_panel.h"
#include "host/window/key_map.h"
#include "host/window/throttle.h"
#include "machine/frame.h"
#include "machine/graphics/frame_composer.h"
#include "machine/machine.h"

namespace host {

class Window;

class LiveClock {
  public:
    // Installs the machine's host hook. With a window (not headless) nullptr when it cannot open;
    // the window shows `panel` while it is shown, and F11 shows or hides it.
    static std::unique_ptr<LiveClock> start(machine::Machine& machine, const HostOptions& options,
                                            const std::string& program_name, InfoPanel& panel,
                                            std::string* error);
    ~LiveClock();
    LiveClock(const LiveClock&) = delete;
    LiveClock& operator=(const LiveClock&) = delete;

    // The run's alarms and marks: the title counts the alarms raised, SHIFT+F12 asks for a mark.
    void show_events(RunEvents* events) { events_ = events; }
    // Called once per frame period of machine time (for output that should appear as it comes).
    void on_frame(std::function<void()> callback) { on_frame_ = std::move(callback); }
    // The composed frame and what changed since the last one, once per frame period: the
    // window's own picture, or (headless) composed only because this is set.
    using PictureWatcher =
        std::function<void(const machine::Frame&, std::optional<machine::FrameRect>)>;
    void on_picture(PictureWatcher watcher) { on_picture_ = std::move(watcher); }
    // Headless: asked each frame period whether the watcher needs the picture composed now; when
    // it does not, the watcher has the last one, with nothing changed. Unset: every period.
    void picture_wanted(std::function<bool()> wanted) { picture_wanted_ = std::move(wanted); }
    // The throttle's record of how well machine time kept up with the wall clock.
    [[nodiscard]] const Throttle& throttle() const { return *throttle_; }
    // The run's end: the window's title and panel say how it ended, for a last look.
    void finish(const RunOutcome& outcome);
    // Removes the hook; the window closes.
    void stop();

  private:
    LiveClock(machine::Machine& machine, std::string program_name, InfoPanel& panel);
    void tick();
    void show_frame(const std::optional<RunOutcome>& outcome);
    void handle_host_key(HostKey key);

    machine::Machine& machine_;
    std::string program_name_;
    InfoPanel& panel_;
    std::string title_;
    int frames_since_refresh_ = 0;
    int frames_since_events_ = 0;
    std::unique_ptr<Window> window_;
    std::unique_ptr<machine::Frame> frame_ = std::make_unique<machine::Frame>();
    machine::FrameComposer composer_;
    std::function<void()> on_frame_;
    PictureWatcher on_picture_;
    std::function<bool()> picture_wanted_;
    std::optional<Throttle> throttle_;
    std::optional<FramePacer> frames_;
    bool hooked_ = false;
    RunEvents* events_ = nullptr;
    MarkPrompt prompt_;
    machine::MachineTime prompt_opened_at_{};
};

}  // namespace host
