#include "host/window/info_panel.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <vector>

#include "host/common/input_scale.h"
#include "host/common/run_state.h"
#include "host/outputs/png.h"
#include "host/window/throttle.h"
#include "machine/graphics/compose.h"
#include "machine/text/unifont.h"

namespace host {

namespace {

constexpr int kHeadingRow = 0;
constexpr int kFirstInputRow = 1;
constexpr int kDaRow = 9;
constexpr int kTimeRow = 10;
constexpr int kRecordingRow = 11;
constexpr int kFirstKeyRow = 13;
constexpr int kKeyRows = 4;
constexpr int kHostKeyRow = 17;
constexpr std::size_t kSourceWidth = 40;

using KeyLegend = std::array<const char*, kKeyRows>;

constexpr KeyLegend kTovaKeys{
    "TOVA  0 all on  1..8 channel on/off  SHIFT+1..8 colour  SHIFT+9 cursor colour",
    "      QWERTYUI / qwertyui range up/down   ASDFGHJK / asdfghjk zero up/down",
    "      , . slower/faster  Z zero marks  X sweep/scroll  P/p hard copy 8/24 dots",
    "      @ clear  SPACE pause  ? help  ESC save and quit  CTRL+C quit, no save",
};
constexpr KeyLegend kBoardtestKeys{
    "boardtest   1 2 3 4 raise D/A output 0..3   Q W E R lower it",
    "            ESC or CTRL+C quit",
    "",
    "",
};
constexpr const char* kHostKeys =
    "host  F11 panel  SHIFT+F11 min/max anew  F12 screenshot  close the window: stop";

// The source's words cut to the column's width, the cut marked.
std::string source_column(const std::string& words) {
    if (words.size() <= kSourceWidth) {
        return words;
    }
    return words.substr(0, kSourceWidth - 1) + "~";
}

std::string input_line(int input, const std::string& source, const machine::InputReadings& r) {
    char text[128];
    if (r.conversions == 0) {
        std::snprintf(text, sizeof text, "%2d  %-40s  %4s  %6s  %4s %4s", input,
                      source_column(source).c_str(), "-", "-", "-", "-");
    } else {
        std::snprintf(text, sizeof text, "%2d  %-40s  %4u  %6s  %4u %4u", input,
                      source_column(source).c_str(), unsigned{r.last}, volts_text(r.last).c_str(),
                      unsigned{r.lowest}, unsigned{r.highest});
    }
    return text;
}

std::string da_line(const std::array<std::uint8_t, 4>& outputs) {
    std::string line = "D/A";
    for (std::size_t k = 0; k < outputs.size(); ++k) {
        char text[32];
        std::snprintf(text, sizeof text, "   %zu: %3u %s", k, unsigned{outputs[k]},
                      volts_text(outputs[k]).c_str());
        line += text;
    }
    return line;
}

std::string time_line(const PanelFacts& facts) {
    const double seconds =
        static_cast<double>(machine::picoseconds_since_power_on(facts.machine_time)) / 1e12;
    char speed[32] = "-";
    if (facts.speed.has_value()) {
        std::snprintf(speed, sizeof speed, "%.2fx", *facts.speed);
    }
    char text[160];
    std::snprintf(text, sizeof text, "machine time %.3f s   speed %s wall clock   %s", seconds,
                  speed, facts.state.c_str());
    return text;
}

}  // namespace

std::string volts_text(std::uint8_t code) {
    const int hundredths = kBoardScale.hundredths(code);
    char text[16];
    std::snprintf(text, sizeof text, "%d.%02d V", hundredths / 100, hundredths % 100);
    return text;
}

ProgramKind program_kind(std::string_view program_file) {
    return program_file.starts_with("TOVA") ? ProgramKind::tova : ProgramKind::boardtest;
}

void SpeedMeter::sample(WallTime wall, machine::MachineTime machine_time) {
    const Point now{wall, machine_time};
    if (!start_.has_value()) {
        start_ = now;
        reference_ = now;
        return;
    }
    const auto ratio_since = [&](const Point& from) -> std::optional<double> {
        const double wall_seconds = std::chrono::duration<double>(wall - from.wall).count();
        if (wall_seconds <= 0) {
            return std::nullopt;
        }
        return static_cast<double>((machine_time - from.machine_time).count()) / 1e12 /
               wall_seconds;
    };
    // Over the last whole second once there is one; from the start until then.
    if (wall - reference_->wall >= std::chrono::seconds(1)) {
        ratio_ = ratio_since(*reference_);
        reference_ = now;
    } else if (reference_->wall == start_->wall) {
        ratio_ = ratio_since(*start_);
    }
}

PanelFacts gather_panel_facts(machine::Machine& machine, ProgramKind program) {
    PanelFacts facts;
    facts.program = program;
    facts.machine_time = machine.now();
    const machine::AdDaBoard* board = machine.board();
    facts.board_fitted = board != nullptr;
    if (board == nullptr) {
        return facts;
    }
    for (std::size_t n = 0; n < facts.sources.size(); ++n) {
        facts.sources[n] = board->config().inputs[n].text;
        facts.readings[n] = board->readings(n);
    }
    for (std::size_t k = 0; k < facts.da_outputs.size(); ++k) {
        facts.da_outputs[k] = board->da_value(k);
    }
    return facts;
}

std::string recording_text(const std::vector<RecordingStatus>& recordings) {
    if (recordings.empty()) {
        return "none";
    }
    const RecordingStatus& first = recordings.front();
    const std::string name = std::filesystem::path(first.path).filename().string();
    char text[160];
    if (!first.error.empty()) {
        std::snprintf(text, sizeof text, "%s stopped: %s", name.c_str(), first.error.c_str());
    } else {
        std::snprintf(text, sizeof text, "%s  %.3f s  %llu conversions  %llu bytes", name.c_str(),
                      static_cast<double>(first.recorded.count()) / 1e12,
                      static_cast<unsigned long long>(first.conversions),
                      static_cast<unsigned long long>(first.bytes));
    }
    std::string line = text;
    if (recordings.size() > 1) {
        line += "  (and " + std::to_string(recordings.size() - 1) + " more)";
    }
    return line;
}

PanelLines panel_lines(const PanelFacts& facts) {
    PanelLines lines{};
    lines[kHeadingRow] = "in  source                                    code   volts   min  max";
    if (facts.board_fitted) {
        for (int n = 0; n < 8; ++n) {
            const auto input = static_cast<std::size_t>(n);
            lines[static_cast<std::size_t>(kFirstInputRow + n)] =
                input_line(n, facts.sources[input], facts.readings[input]);
        }
        lines[kDaRow] = da_line(facts.da_outputs);
    } else {
        lines[kFirstInputRow] = "no board on the bus (--board none)";
    }
    lines[kTimeRow] = time_line(facts);
    lines[kRecordingRow] = "recording " + facts.recording;
    const KeyLegend& keys = facts.program == ProgramKind::tova ? kTovaKeys : kBoardtestKeys;
    for (int row = 0; row < kKeyRows; ++row) {
        lines[static_cast<std::size_t>(kFirstKeyRow + row)] = keys[static_cast<std::size_t>(row)];
    }
    lines[kHostKeyRow] = kHostKeys;
    for (std::string& line : lines) {
        line.resize(std::min<std::size_t>(line.size(), kPanelColumns));
    }
    return lines;
}

InfoPanel::InfoPanel(ProgramKind program, bool shown) : program_(program), shown_(shown) {
    for (int row = 0; row < kPanelRows; ++row) {
        lines_[static_cast<std::size_t>(row)] = std::string(1, '\0');  // drawn at the first update
    }
}

PanelImage& InfoPanel::made_image() {
    if (image_ == nullptr) {
        image_ = std::make_unique<PanelImage>();
        image_->pixels.fill(PanelImage::kBackground);
    }
    return *image_;
}

void InfoPanel::update(machine::Machine& machine, const std::optional<RunOutcome>& outcome) {
    PanelFacts facts = gather_panel_facts(machine, program_);
    facts.speed = speed_.ratio();
    facts.state = run_state_text(outcome);
    if (recorder_ != nullptr) {
        facts.recording = recording_text(recorder_->statuses());
    }
    const PanelLines lines = panel_lines(facts);
    for (int row = 0; row < kPanelRows; ++row) {
        const auto index = static_cast<std::size_t>(row);
        if (lines[index] != lines_[index]) {
            draw_line(row, lines[index]);
            lines_[index] = lines[index];
            ++made_image().version;
        }
    }
}

void InfoPanel::draw_line(int row, const std::string& text) {
    const std::uint32_t ink = row == kHeadingRow ? PanelImage::kHeading : PanelImage::kText;
    const int top = PanelImage::kMargin + row * PanelImage::kRowHeight;
    PanelImage& image = made_image();
    for (int column = 0; column < kPanelColumns; ++column) {
        const auto index = static_cast<std::size_t>(column);
        const char c = index < text.size() ? text[index] : ' ';
        // The panel's words are ASCII; anything else shows as '?'.
        const auto code = static_cast<unsigned char>(c) < 0x80 ? static_cast<char32_t>(c) : U'?';
        const machine::text::Glyph& glyph = machine::text::half_width_glyph(code);
        for (int y = 0; y < PanelImage::kRowHeight; ++y) {
            std::uint32_t* out =
                &image
                     .pixels[static_cast<std::size_t>((top + y) * PanelImage::kWidth + column * 8)];
            const std::uint16_t bits = glyph.rows[static_cast<std::size_t>(y)];
            for (int x = 0; x < 8; ++x) {
                out[x] = (bits & (0x8000U >> x)) != 0 ? ink : PanelImage::kBackground;
            }
        }
    }
}

bool write_window_shot(machine::Machine& machine, InfoPanel& panel, const RunOutcome& outcome,
                       const std::string& path, std::string* error) {
    auto frame = std::make_unique<machine::Frame>();
    machine::compose_frame(machine, *frame);
    if (!panel.shown()) {
        return write_png(path, *frame, error);
    }
    panel.sample_speed(host_wall_clock().now(), machine.now());
    panel.update(machine, outcome);
    std::vector<std::uint32_t> pixels(frame->pixels.begin(), frame->pixels.end());
    pixels.insert(pixels.end(), panel.image().pixels.begin(), panel.image().pixels.end());
    return write_png(path, machine::Frame::kWidth, machine::Frame::kHeight + PanelImage::kHeight,
                     pixels.data(), error);
}

}  // namespace host
