// --printout-png NAME.png: one picture per print job, NAME-1.png, NAME-2.png, ..., each written as
// its page comes out of the printer (at the FF), and a job the run cut short at the end.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "machine/printer/printer.h"

namespace host {

class PrintoutPictures {
  public:
    // No pictures when `path` is empty.
    explicit PrintoutPictures(std::string path) : path_(std::move(path)) {}

    // Has the printer tell this of every page end; must outlive the machine's printing.
    void connect(machine::PrinterConfig& config);
    // At the end of the run: the bytes after the last page, when they put ink on the paper.
    // False, with the reasons, when a picture could not be written (now or during the run).
    bool finish(const std::vector<std::uint8_t>& bytes, std::string* error);

    // "out.png" and 2 give "out-2.png".
    [[nodiscard]] std::string picture_path(int job) const;

  private:
    void write_job(const std::vector<std::uint8_t>& bytes, bool only_if_inked);

    std::string path_;
    std::size_t job_start_ = 0;  // the first byte of the job in progress
    int jobs_written_ = 0;
    std::string errors_;
};

}  // namespace host
