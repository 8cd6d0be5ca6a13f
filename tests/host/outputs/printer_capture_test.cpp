// The printer's file: the one the user named, or a new numbered one made with the first byte,
// passing over every name that is taken, a dangling link included.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "host/outputs/printer_capture.h"
#include "machine/machine.h"
#include "platform/platform.h"
#include "support/test_machine.h"

namespace {

namespace fs = std::filesystem;

// Emptied first, so that the numbered names start from a known state even if an earlier process
// had the same id.
fs::path fresh_dir(const std::string& name) {
    const fs::path dir = fs::path(testing::TempDir()) /
                         ("pc98-printer-capture-" + std::to_string(::getpid()) + "-" + name);
    fs::remove_all(dir);
    fs::create_directories(dir);
    return dir;
}

std::vector<std::uint8_t> read_all(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The capture is connected to the configuration before the machine is built from it. The tests
// declare the capture ahead of the machine, so it is also destroyed after it.
machine::MachineConfig no_board(host::PrinterCapture& capture) {
    machine::MachineConfig config = test_support::without_board();
    capture.connect(config.printer);
    return config;
}

void print(machine::Machine& m, const std::vector<std::uint8_t>& bytes) {
    // The platform call takes no machine, so one has to be made current for as long as the bytes
    // are sent.
    machine::CurrentMachine bind(m);
    for (std::uint8_t byte : bytes) {
        // Each byte must be reported as sent, also when the capture's file cannot be written: the
        // program does not notice the host's trouble.
        EXPECT_EQ(platform::printer_bios_send(byte), machine::kPrinterSent);
    }
}

TEST(PrinterCapture, NamedFileIsMadeAtStartAndReplacedWholeAtTheEnd) {
    host::set_outputs_may_replace(true);  // --force
    const fs::path dir = fresh_dir("named");
    // 16 bytes, longer than the 8 sent below, so a file that was overwritten without being cut
    // would show a leftover tail.
    std::ofstream(dir / "out.raw") << "an older capture";
    host::PrinterCapture capture = host::PrinterCapture::named((dir / "out.raw").string());
    // A zero, 0xFF and a CR LF pair are among the bytes, so treating them as a string or as text
    // would change them.
    const std::vector<std::uint8_t> sent{0x1B, 'T', '1', '6', 0x00, 0xFF, 0x0D, 0x0A};
    machine::Machine m(no_board(capture));
    print(m, sent);
    EXPECT_EQ(m.printer().bytes(), sent);
    const nlohmann::json state = m.printer().state();
    EXPECT_EQ(state["byte_count"], sent.size());
    EXPECT_EQ(fs::path(state["output_path"].get<std::string>()), dir / "out.raw");
    std::string error;
    // finish is told how many bytes were printed, and the file is read only after it.
    ASSERT_TRUE(capture.finish(sent.size(), &error)) << error;
    EXPECT_EQ(read_all(dir / "out.raw"), sent);
    host::set_outputs_may_replace(false);
}

// The first byte makes the file under the first free number: an older capture, a dangling link
// to outside and an existing file of the next name are all passed over, none written through.
TEST(PrinterCapture, NumberedFileTakesTheFirstFreeNumberOnTheFirstByte) {
    const fs::path dir = fresh_dir("numbered");
    // In a directory of its own and not created, so that it comes into being only if the link to
    // it is written through.
    const fs::path outside = fresh_dir("numbered-outside") / "written-through.raw";
    std::ofstream(dir / "tova-print-001.raw") << "old";
    fs::create_symlink(outside, dir / "tova-print-002.raw");
    std::ofstream(dir / "tova-print-003.raw") << "next";
    host::PrinterCapture capture = host::PrinterCapture::numbered_in(dir.string());
    machine::Machine m(no_board(capture));
    EXPECT_FALSE(fs::exists(dir / "tova-print-004.raw")) << "nothing printed, no file";
    // 001 and 003 are files and 002 is a link, so the first byte has to open 004. The second byte
    // goes to the same file.
    print(m, {'A', 'B'});
    std::string error;
    ASSERT_TRUE(capture.finish(2, &error)) << error;
    EXPECT_EQ(read_all(dir / "tova-print-004.raw"), (std::vector<std::uint8_t>{'A', 'B'}));
    EXPECT_FALSE(fs::exists(outside));
    EXPECT_EQ(read_all(dir / "tova-print-001.raw"), (std::vector<std::uint8_t>{'o', 'l', 'd'}));
    EXPECT_EQ(read_all(dir / "tova-print-003.raw"),
              (std::vector<std::uint8_t>{'n', 'e', 'x', 't'}));
}

TEST(PrinterCapture, UnwritableFileStillKeepsTheBytesAndSaysSo) {
    host::PrinterCapture capture = host::PrinterCapture::named("/nonexistent-dir/for/sure/out.raw");
    machine::Machine m(no_board(capture));
    // Neither naming the file nor printing fails here. The machine still holds the byte, and the
    // error waits for finish.
    print(m, {0x42});
    EXPECT_EQ(m.printer().bytes().size(), 1U);
    std::string error;
    EXPECT_FALSE(capture.finish(1, &error));
    EXPECT_NE(error.find("1 byte(s) printed"), std::string::npos) << error;
}

}  // namespace
