// The file the printer's byte stream goes to: the one the user named (replaced whole when the run
// ends), or a new "tova-print-NNN.raw" in a directory, made with the first byte printed under the
// first number that is free (never over a file or through a link), and announced on stderr.
#pragma once

#include <cstddef>
#include <memory>
#include <string>

#include "host/outputs/output_file.h"
#include "machine/printer/printer.h"

namespace host {

class PrinterCapture {
  public:
    static PrinterCapture named(std::string path);
    static PrinterCapture numbered_in(std::string directory);
    // The bytes kept in memory only.
    PrinterCapture() = default;

    // Points the printer at this capture, which must outlive the machine's printing.
    void connect(machine::PrinterConfig& config);
    // At the end of the run: the capture put in place. False, with the reason, when the bytes
    // printed did not all reach it.
    bool finish(std::size_t bytes_printed, std::string* error);

  private:
    std::FILE* open(std::string* path);

    std::string named_path_;
    std::string numbered_directory_;
    std::unique_ptr<OutputFile> file_;
    std::string open_error_;
};

}  // namespace host
