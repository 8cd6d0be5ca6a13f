// The printer behind INT 1Ah: a PR-201 class dot-matrix printer on the parallel port.
//
// The BIOS hands the printer one byte per call. The printer accepts a byte and is then busy for
// the time it takes to take in the next one; the BIOS waits (busy-polls) for that before handing
// over the next byte, so a long print costs the program machine time in proportion to its bytes.
// Every accepted byte is kept in memory and, when configured, written to a raw file the host made.
#pragma once

#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "machine/cpu_wait.h"
#include "machine/machine_time.h"

namespace machine {

// INT 1Ah AH = 11h return values (AH).
inline constexpr std::uint8_t kPrinterSent = 0x01;     // the byte was taken
inline constexpr std::uint8_t kPrinterTimeOut = 0x02;  // nobody took it (no printer)

// Bytes the modelled printer takes per second. A PR-201 class 24-pin printer prints a 640-column
// band of 24-dot image (1920 bytes) in about one second of head travel, with its input buffer
// hiding the carriage return; 2000 bytes per second gives a full-screen dump of 15 to 17 seconds.
inline constexpr std::int64_t kPrinterDefaultBytesPerSecond = 2000;

struct PrinterConfig {
    // false: no printer on the port; every byte times out at once.
    bool attached = true;
    std::int64_t bytes_per_second = kPrinterDefaultBytesPerSecond;
    // Makes the file the byte stream goes to and names it in `path`; null when it cannot be made.
    // The host makes it (and owns it); without one the bytes are only kept in memory.
    std::function<std::FILE*(std::string* path)> open_output;
    // Whether the file is made when the machine starts or with the first byte printed.
    bool open_at_start = false;
    // Told at the end of each page (the FF that ejects it), with every byte taken so far; the
    // file has all of them by then.
    std::function<void(const std::vector<std::uint8_t>& bytes)> on_page_end;
};

class Printer {
  public:
    // The BIOS waits for the busy line through `cpu`.
    Printer(CpuWait& cpu, PrinterConfig config) : cpu_(cpu), config_(std::move(config)) {}
    ~Printer() = default;
    Printer(const Printer&) = delete;
    Printer& operator=(const Printer&) = delete;

    // The power-on state: empty paper, ready. Makes the output file now when the configuration
    // asks for it at start.
    void reset();
    [[nodiscard]] nlohmann::json state() const;

    // The BIOS's byte hand-over: waits in machine time while the printer is busy, then hands the
    // byte over. Returns kPrinterSent or, with no printer, kPrinterTimeOut without waiting.
    std::uint8_t bios_send(std::uint8_t byte);

    [[nodiscard]] const std::vector<std::uint8_t>& bytes() const { return bytes_; }
    // FNV-1a (64-bit) of every byte taken so far.
    [[nodiscard]] std::uint64_t hash() const { return hash_; }
    // The file the bytes go to, empty when none (yet).
    [[nodiscard]] const std::string& output_path() const { return output_path_; }
    // Writes what the file buffer holds (the host does so now and then: the last bytes of a job
    // come after its FF).
    void flush();

  private:
    // Follows the commands of the byte stream to tell an FF that ends a page from image data.
    struct PageEnds {
        int skip = 0;  // bytes of image data or arguments still to come
        int digits_left = 0;
        int count = 0;
        int bytes_per_column = 1;
        bool after_escape = false;
        // True for the FF that ends a page.
        bool take(std::uint8_t byte);
    };

    void open_output();

    CpuWait& cpu_;
    PrinterConfig config_;
    Duration byte_time_{};
    MachineTime ready_at_{};
    std::vector<std::uint8_t> bytes_;
    std::uint64_t hash_ = 0;
    std::string output_path_;
    std::FILE* file_ = nullptr;  // the host's
    bool output_opened_ = false;
    PageEnds page_ends_;
};

}  // namespace machine
