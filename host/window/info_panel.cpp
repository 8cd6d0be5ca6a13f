/*
 * Turns the machine's state into lines of text and those lines into pixels. On an update InfoPanel
 * gathers the facts, has panel_lines lay them out at fixed rows and compares them with the lines
 * drawn last; a row that differs is redrawn and raises the image's version. SpeedMeter needs
 * regular samples of its own, since an update only reads its latest ratio. write_window_shot goes
 * through the same steps once more and joins the panel's picture to the screen's.
 */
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

// The rows follow one another without gaps and end at 19, the last of kPanelRows. A block that
// grows must push down all the rows after it.
constexpr int kHeadingRow = 0;
constexpr int kFirstInputRow = 1;
constexpr int kInputRows = 10;  // the eight inputs, and two more for long source words
constexpr int kDaRow = 11;
constexpr int kTimeRow = 12;
constexpr int kRecordingRow = 13;
constexpr int kAlarmRow = 14;
constexpr int kFirstKeyRow = 15;
constexpr int kKeyRows = 4;
constexpr int kHostKeyRow = 19;
// Must equal the width of the source column in kInputFormat, or wrapped and cut words no longer
// line up.
constexpr std::size_t kSourceWidth = 28;
constexpr std::size_t kSourceIndent = 8;  // where the source column begins
// The first two fields and the two spaces take 4 + 2 + 2 = 8 characters, which is kSourceIndent.
// The heading is printed with the same format, so its words stay above their columns.
constexpr const char* kInputFormat = "%-4s%2s  %-28s %-10s %11s %4s %6s %3s %3s";

using KeyLegend = std::array<const char*, kKeyRows>;

constexpr KeyLegend kTovaKeys{
    "TOVA  0 all on  1..8 channel on/off  SHIFT+1..8 colour  SHIFT+9 cursor colour",
    "      QWERTYUI / qwertyui range up/down   ASDFGHJK / asdfghjk zero up/down",
    "      , . slower/faster  Z zero marks  X sweep/scroll  P/p hard copy 8/24 dots",
    "      @ clear  SPACE pause  ? help  ESC save and quit  CTRL+C quit, no save",
};
// The empty strings fill the legend up to kKeyRows; they also blank the rows when drawn.
constexpr KeyLegend kBoardtestKeys{
    "boardtest   1 2 3 4 raise D/A output 0..3   Q W E R lower it",
    "            ESC or CTRL+C quit",
    "",
    "",
};
constexpr const char* kHostKeys =
    "host  F11 panel  SHIFT+F11 min/max anew  F12 screenshot  SHIFT+F12 mark";

std::string volts_text(std::uint8_t code) {
    // Whole hundredths keep the text free of floating-point rounding: 250 becomes "2.50 V", and
    // 205 becomes "2.05 V" thanks to the padded remainder.
    const int hundredths = kBoardScale.hundredths(code);
    char text[16];
    std::snprintf(text, sizeof text, "%d.%02d V", hundredths / 100, hundredths % 100);
    return text;
}

// A text cut to `width`, the cut marked.
std::string cut(const std::string& text, std::size_t width) {
    // The mark takes the place of the last character kept, so the result is exactly `width` long:
    // "temperature" cut to 10 is "temperatu~". A width of 0 would wrap around in the subtraction.
    return text.size() <= width ? text : text.substr(0, width - 1) + "~";
}

std::string input_line(const PanelInput& input, const std::string& source_column) {
    // Before the first conversion the code, minimum and maximum mean nothing, so dashes stand in
    // for them.
    const bool figures = input.conversions > 0;
    const auto code_text = [figures](unsigned code) {
        return figures ? std::to_string(code) : std::string("-");
    };
    const std::string pen = input.pen + (input.aliased ? "!" : "") + input.alarm_sides;
    // Beside the board's volts only when the input measures something else.
    const bool own_value = input.description.range || input.description.scale;
    // The order matters: an input that has converted but gone quiet says "off" even when it has no
    // value of its own, while one that never converted gets a dash. An input that is off still
    // shows its last code and extremes.
    const std::string value = !input.on && input.conversions > 0 ? "off"
                              : !figures                         ? "-"
                              : own_value                        ? input.value_text
                                                                 : "";
    char text[160];
    std::snprintf(text, sizeof text, kInputFormat, pen.c_str(),
                  std::to_string(input.board_input).c_str(), source_column.c_str(),
                  cut(input.description.name, 10).c_str(), cut(value, 11).c_str(),
                  code_text(input.code).c_str(), figures ? volts_text(input.code).c_str() : "-",
                  code_text(input.lowest).c_str(), code_text(input.highest).c_str());
    return text;
}

// The inputs' rows: a source's words longer than their column go on to a row of their own while
// there are rows to spare, and are cut where there are none.
void input_rows(const PanelFacts& facts, PanelLines& lines) {
    // Ten rows less the eight inputs leave two for continuations. With three long sources the
    // first two wrap and the third is cut, so the rows stay clear of the D/A line.
    int spare = kInputRows - 8;
    int row = kFirstInputRow;
    for (std::size_t n = 0; n < facts.inputs.size(); ++n) {
        const PanelInput& input = facts.inputs[n];
        const bool long_words = input.source.size() > kSourceWidth;
        const bool wrapped = long_words && spare > 0;
        lines[static_cast<std::size_t>(row++)] =
            input_line(input, wrapped ? input.source.substr(0, kSourceWidth)
                                      : cut(input.source, kSourceWidth));
        if (wrapped) {
            --spare;
            // The continuation starts under the source column and may run to the panel's right
            // edge, as no other columns share its row.
            lines[static_cast<std::size_t>(row++)] =
                std::string(kSourceIndent, ' ') +
                cut(input.source.substr(kSourceWidth), kPanelColumns - kSourceIndent);
        }
    }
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
    // The dash stays until the meter has a ratio.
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

// With samples at 0, 0.4, 1.0, 1.5 and 2.1 s of wall time, the ratio covers 0 to 0.4, then 0 to
// 1.0; the sample at 1.5 changes nothing, and the one at 2.1 covers 1.0 to 2.1. The shown speed
// thus settles for a second at a time instead of flickering.
void SpeedMeter::sample(WallTime wall, machine::MachineTime machine_time) {
    const Point now{wall, machine_time};
    if (!start_.has_value()) {
        start_ = now;
        reference_ = now;
        return;
    }
    const auto ratio_since = [&](const Point& from) -> std::optional<double> {
        const double wall_seconds = std::chrono::duration<double>(wall - from.wall).count();
        // Two samples at the same wall time have no ratio, and dividing would give infinity or
        // NaN.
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

PanelLines panel_lines(const PanelFacts& facts) {
    PanelLines lines{};
    char heading[160];
    std::snprintf(heading, sizeof heading, kInputFormat, "pen", "in", "source", "name", "value",
                  "code", "volts", "min", "max");
    lines[kHeadingRow] = heading;
    if (facts.board_fitted) {
        input_rows(facts, lines);
        lines[kDaRow] = da_line(facts.da_outputs);
    } else {
        // The other input rows and the D/A row stay empty, and drawing pads them with spaces.
        lines[kFirstInputRow] = "no board on the bus (--board none)";
    }
    lines[kTimeRow] = time_line(facts);
    lines[kRecordingRow] = "recording " + facts.recording;
    lines[kAlarmRow] = "alarms    " + facts.alarms;
    const KeyLegend& keys = facts.program == ProgramKind::tova ? kTovaKeys : kBoardtestKeys;
    for (int row = 0; row < kKeyRows; ++row) {
        lines[static_cast<std::size_t>(kFirstKeyRow + row)] = keys[static_cast<std::size_t>(row)];
    }
    lines[kHostKeyRow] = kHostKeys;
    for (std::string& line : lines) {
        // Taking the smaller size means that resize can only shorten a line, never pad it with
        // null characters.
        line.resize(std::min<std::size_t>(line.size(), kPanelColumns));
    }
    return lines;
}

InfoPanel::InfoPanel(ProgramKind program, bool shown) : program_(program), shown_(shown) {
    // A lone null character differs even from an empty line, so rows without text are drawn the
    // first time as well.
    for (int row = 0; row < kPanelRows; ++row) {
        lines_[static_cast<std::size_t>(row)] = std::string(1, '\0');  // drawn at the first update
    }
}

PanelImage& InfoPanel::made_image() {
    if (image_ == nullptr) {
        image_ = std::make_unique<PanelImage>();
        // The margins are never touched by draw_line, so their colour comes from this fill alone.
        image_->pixels.fill(PanelImage::kBackground);
    }
    return *image_;
}

void InfoPanel::update(machine::Machine& machine, const std::optional<RunOutcome>& outcome) {
    const PanelFacts facts = gather_panel_facts(
        machine, program_, {speed_.ratio(), outcome, recorder_, aliasing_, alarms_});
    const PanelLines lines = panel_lines(facts);
    for (int row = 0; row < kPanelRows; ++row) {
        const auto index = static_cast<std::size_t>(row);
        // Text is far cheaper to compare than glyphs are to draw, and a line that stays the same
        // leaves the version alone.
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
    // Goes on past the end of the text with spaces, which wipes what a longer earlier line left
    // behind.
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
                // The leftmost pixel is the top bit of the 16-bit row, so a half-width glyph uses
                // the upper eight bits. Background pixels are written too, so the old character
                // needs no clearing first.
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
    // Has to come before the pixels are copied: this update puts the run's outcome into the time
    // line.
    panel.update(machine, outcome);
    std::vector<std::uint32_t> pixels(frame->pixels().begin(), frame->pixels().end());
    // Both pictures are equally wide and stored row by row, so appending one places it below the
    // other.
    pixels.insert(pixels.end(), panel.image().pixels.begin(), panel.image().pixels.end());
    return write_png(path, machine::Frame::kWidth, machine::Frame::kHeight + PanelImage::kHeight,
                     pixels.data(), error);
}

}  // namespace host
