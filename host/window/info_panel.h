// The information panel the window shows below the PC-98 screen (F11): what feeds each A/D input
// and what it reads, the machine's time and speed, the recording, and the keys in English. It is
// the host's own picture, drawn with the Unifont glyphs of the text screen, and never part of the
// screen's picture (--screenshot).
#pragma once

#include <array>
#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "host/common/exit_codes.h"
#include "host/recordings/recording.h"
#include "host/window/panel_facts.h"
#include "machine/frame.h"
#include "machine/machine.h"

namespace host {

// Machine time against the wall clock, over the last second or so.
class SpeedMeter {
  public:
    using WallTime = std::chrono::nanoseconds;  // since any fixed point (WallClock::now)
    void sample(WallTime wall, machine::MachineTime machine_time);
    // Machine seconds a wall second; nullopt before any wall time has passed.
    [[nodiscard]] std::optional<double> ratio() const { return ratio_; }

  private:
    struct Point {
        WallTime wall;
        machine::MachineTime machine_time{};
    };
    std::optional<Point> start_;
    std::optional<Point> reference_;
    std::optional<double> ratio_;
};

inline constexpr int kPanelColumns = machine::Frame::kWidth / 8;
inline constexpr int kPanelRows = 20;
using PanelLines = std::array<std::string, kPanelRows>;

// The panel's text, one line a row, at most kPanelColumns characters each.
PanelLines panel_lines(const PanelFacts& facts);

struct PanelImage {
    static constexpr int kMargin = 8;  // above the first row and below the last
    static constexpr int kRowHeight = 16;
    static constexpr int kWidth = machine::Frame::kWidth;
    static constexpr int kHeight = kPanelRows * kRowHeight + 2 * kMargin;
    static constexpr std::uint32_t kBackground = 0x18202C;
    static constexpr std::uint32_t kText = 0xD8D8D8;
    static constexpr std::uint32_t kHeading = 0x7FD4FF;

    std::array<std::uint32_t, static_cast<std::size_t>(kWidth) * kHeight> pixels{};
    // Counts every change of the pixels, so that a window draws the panel only when it changed.
    std::uint64_t version = 0;
};

// The panel as the window shows it; drawing only the lines that changed since the last update.
class InfoPanel {
  public:
    InfoPanel(ProgramKind program, bool shown);

    [[nodiscard]] bool shown() const { return shown_; }
    void toggle() { shown_ = !shown_; }
    [[nodiscard]] ProgramKind program() const { return program_; }
    // The run's recordings, shown while the panel is; nullptr for none.
    void show_recordings(const Recorder* recorder) { recorder_ = recorder; }
    // The inputs the watch found aliased, marked; nullptr for none.
    void show_aliasing(const AliasWatch* aliasing) { aliasing_ = aliasing; }

    // Machine time against the wall clock: called often, whether the panel is shown or not.
    void sample_speed(SpeedMeter::WallTime wall, machine::MachineTime machine_time) {
        speed_.sample(wall, machine_time);
    }
    // Takes the machine's facts and draws the lines that changed.
    void update(machine::Machine& machine, const std::optional<RunOutcome>& outcome);
    // Made when first asked for: a run whose panel is never shown does not pay for it.
    [[nodiscard]] const PanelImage& image() { return made_image(); }
    [[nodiscard]] const PanelLines& lines() const { return lines_; }

  private:
    void draw_line(int row, const std::string& text);
    PanelImage& made_image();

    ProgramKind program_;
    bool shown_;
    SpeedMeter speed_;
    const Recorder* recorder_ = nullptr;
    const AliasWatch* aliasing_ = nullptr;
    PanelLines lines_{};
    std::unique_ptr<PanelImage> image_;
};

// The window's picture at scale 1 as the run ends: the screen, and below it the panel when it is
// shown, saying how the run ended.
bool write_window_shot(machine::Machine& machine, InfoPanel& panel, const RunOutcome& outcome,
                       const std::string& path, std::string* error);

}  // namespace host
