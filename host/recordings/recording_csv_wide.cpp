// CSV in the wide layout (--wide): the frames of the WAV and the session as rows, one per
// millisecond of machine time, "time_s,AD0 (V),...,AD7 (V)", each input's latest code in volts.
#include "host/recordings/csv_row_file.h"
#include "host/recordings/recording_formats.h"

namespace host {

namespace {

constexpr std::size_t kChunkFrames = 1024;
constexpr std::string_view kWideLayout =
    "one row per millisecond of machine time: time_s = its start (machine time since power-on, "
    "s), then each input's latest code in volts (code x 500 / 255 hundredths, truncated) as it "
    "stands at the millisecond's end; rows begin with the millisecond in which every input has "
    "been converted once";

std::string wide_header(const RecordingFacts& facts) {
    std::string header = "time_s";
    for (const InputFacts& input : facts.inputs) {
        header += "," + input.name + " (" + input.unit + ")";
    }
    return header + "\n";
}

// Turns each batch of frames into rows and writes them within the same call, so no frame waits
// here between calls. `frames_in_file_` counts the rows out in the present file and also gives the
// next row its time.
class WideCsvRecording final : public FrameRecording {
  public:
    WideCsvRecording(std::unique_ptr<OutputFile> file, machine::Machine& machine,
                     const RecordingFacts& facts, bool replace)
        : FrameRecording(file->path(), machine, facts, kChunkFrames),
          replace_(replace),
          rows_(std::move(file), wide_header(facts)) {}

  private:
    std::size_t take_frames(const Frame* frames, std::size_t count, bool /*finishing*/) override {
        if (!companion_written_) {
            companion_written_ = true;
            std::string error;
            if (!write_csv_companion(rows_.path(), replace_, facts(), machine(),
                                     std::string(kWideLayout), &error)) {
                fail(error);
                return 0;
            }
        }
        // The count in `rows_` covers earlier calls too; the difference from here is what this
        // call wrote.
        const std::uint64_t before = rows_.written_conversions();
        for (std::size_t i = 0; i < count; ++i) {
            // The cut does not matter when all rows are asked for, so an empty one is passed. On
            // an error the loop stops, and the reason is picked up from `rows_` below.
            if (!rows_.has_room() && !rows_.write_out({}, true)) {
                break;
            }
            // Each time is worked out from the frame's number, so no error adds up: with 1000
            // frames in the file, the sixth of this batch (i = 5) lies 1005 periods after
            // first_frame().
            const machine::MachineTime at =
                first_frame() + static_cast<std::int64_t>(frames_in_file_ + i) * kFramePeriod;
            std::string row = machine_seconds(at);
            for (const std::uint8_t code : frames[i]) {
                row += "," + code_volts_text(code);
            }
            row += '\n';
            rows_.add(row.data(), row.size(), at, 1);
        }
        // The result is not looked at, as error() is tested below, after the frames that did go
        // out have been counted.
        rows_.write_out({}, true);
        // Each row counted as one: the frames that went out whole.
        const auto written = static_cast<std::size_t>(rows_.written_conversions() - before);
        frames_in_file_ += written;
        if (!rows_.error().empty()) {
            fail(rows_.error());
        }
        return written;
    }

    // The count starts again at zero because row times are reckoned from first_frame(), which must
    // then be that of the new file.
    bool switch_file(std::unique_ptr<OutputFile> file) override {
        rows_.continue_in(std::move(file));
        companion_written_ = false;
        frames_in_file_ = 0;
        return true;
    }

    // Each of the 8 inputs takes 5 bytes, a comma and four characters such as "2.50"; with 12 for
    // the rest of the row that makes 52.
    std::uint64_t frame_bytes() const override { return 8 * 5 + 12; }
    std::uint64_t file_bytes() const override { return rows_.written_bytes(); }

    bool replace_;
    CsvRowFile rows_;
    bool companion_written_ = false;
    std::uint64_t frames_in_file_ = 0;
};

}  // namespace

std::unique_ptr<Recording> make_wide_csv_recording(std::unique_ptr<OutputFile> file,
                                                   machine::Machine& machine,
                                                   const RecordingFacts& facts, bool replace) {
    return std::make_unique<WideCsvRecording>(std::move(file), machine, facts, replace);
}

}  // namespace host
