/*
 * Cuts the printer's growing byte stream into jobs and writes a picture of each. At a page end the
 * callback passes all bytes so far, and write_job takes those from job_start_ on. Failures do not
 * stop the run: they gather in errors_ until finish handles the rest of the stream and reports
 * them.
 */
#include "host/outputs/printout_pictures.h"

#include <algorithm>
#include <filesystem>

#include "host/outputs/png.h"
#include "machine/printer/pr201_render.h"

namespace host {

void PrintoutPictures::connect(machine::PrinterConfig& config) {
    if (path_.empty()) {
        return;
    }
    config.on_page_end = [this](const std::vector<std::uint8_t>& bytes) {
        write_job(bytes, false);
    };
}

std::string PrintoutPictures::picture_path(int job) const {
    const std::filesystem::path path(path_);
    std::filesystem::path numbered = path;
    numbered.replace_filename(path.stem().string() + "-" + std::to_string(job) +
                              path.extension().string());
    return numbered.string();
}

void PrintoutPictures::write_job(const std::vector<std::uint8_t>& bytes, bool only_if_inked) {
    const std::vector<std::uint8_t> job(bytes.begin() + static_cast<std::ptrdiff_t>(job_start_),
                                        bytes.end());
    // Moved on before the ink test, so a blank tail counts as consumed too.
    job_start_ = bytes.size();
    if (only_if_inked) {
        // Only finish asks for this test; a blank page ended during the run still gets its
        // picture.
        const machine::PrintoutImage paper = machine::render_printout(job);
        if (std::all_of(paper.grey.begin(), paper.grey.end(),
                        [](std::uint8_t grey) { return grey == 255; })) {
            return;  // only the settings a job leaves behind, after its FF
        }
    }
    // Counted before writing, so a failed picture leaves a gap in the numbers.
    ++jobs_written_;
    std::string error;
    if (!write_printout_png(job, picture_path(jobs_written_), &error, OutputName::chosen_by_host)) {
        errors_ += errors_.empty() ? error : "; " + error;
    }
}

bool PrintoutPictures::finish(const std::vector<std::uint8_t>& bytes, std::string* error) {
    if (path_.empty()) {
        return true;
    }
    if (bytes.size() > job_start_) {
        write_job(bytes, true);
    }
    *error = errors_;
    return errors_.empty();
}

}  // namespace host
