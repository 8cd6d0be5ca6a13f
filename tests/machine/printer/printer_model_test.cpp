// The printer behind INT 1Ah: bytes kept and written, its pace in machine time, no printer.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "machine/costs.h"
#include "machine/machine.h"
#include "platform/platform.h"

namespace {

namespace fs = std::filesystem;

fs::path fresh_dir(const std::string& name) {
    const fs::path dir = fs::temp_directory_path() / ("pc98-printer-test-" + name);
    fs::remove_all(dir);
    fs::create_directories(dir);
    return dir;
}

std::vector<std::uint8_t> read_all(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

machine::MachineConfig no_board() {
    machine::MachineConfig config;
    config.board.reset();
    return config;
}

TEST(PrinterModel, KeepsEveryByteAndWritesTheGivenFile) {
    const fs::path dir = fresh_dir("given");
    machine::MachineConfig config = no_board();
    config.printer.output_path = (dir / "out.raw").string();
    const std::vector<std::uint8_t> sent{0x1B, 'T', '1', '6', 0x00, 0xFF, 0x0D, 0x0A};
    {
        machine::Machine m(config);
        machine::CurrentMachine bind(m);
        EXPECT_TRUE(fs::exists(dir / "out.raw")) << "the file is made when the machine starts";
        for (std::uint8_t byte : sent) {
            EXPECT_EQ(platform::printer_bios_send(byte), machine::kPrinterSent);
        }
        EXPECT_EQ(m.printer().bytes(), sent);
        const nlohmann::json state = m.printer().state();
        EXPECT_EQ(state["byte_count"], sent.size());
        EXPECT_EQ(state["output_path"], config.printer.output_path);
    }
    EXPECT_EQ(read_all(dir / "out.raw"), sent);
}

TEST(PrinterModel, HashTellsStreamsApart) {
    machine::Machine a(no_board());
    machine::Machine b(no_board());
    {
        machine::CurrentMachine bind(a);
        platform::printer_bios_send(0x01);
        platform::printer_bios_send(0x02);
    }
    {
        machine::CurrentMachine bind(b);
        platform::printer_bios_send(0x02);
        platform::printer_bios_send(0x01);
    }
    EXPECT_NE(a.printer().hash(), b.printer().hash());
    EXPECT_NE(a.printer().state()["hash_fnv1a64"], b.printer().state()["hash_fnv1a64"]);
}

TEST(PrinterModel, EachByteAfterTheFirstWaitsForThePrinter) {
    struct Case {
        std::int64_t bytes_per_second;
        int count;
    };
    for (const Case c : {Case{2000, 1}, Case{2000, 10}, Case{1000, 5}, Case{100000, 3}}) {
        machine::MachineConfig config = no_board();
        config.printer.bytes_per_second = c.bytes_per_second;
        machine::Machine m(config);
        machine::CurrentMachine bind(m);
        for (int i = 0; i < c.count; ++i) {
            platform::printer_bios_send(0x55);
        }
        // The first call's BIOS overhead, then one byte time per further byte: the printer takes
        // a byte as soon as it is free, and the BIOS overhead of the next call overlaps the wait.
        const machine::Duration expected =
            machine::costs::kBiosCall + machine::clock_cycles(c.count - 1, c.bytes_per_second);
        EXPECT_EQ(m.now(), expected) << c.bytes_per_second << " B/s, " << c.count << " bytes";
    }
}

TEST(PrinterModel, TimedEventsRunWhileTheBiosWaits) {
    machine::Machine m(no_board());
    machine::CurrentMachine bind(m);
    std::vector<machine::MachineTime> fired;
    const auto id = m.scheduler().add_event(
        "probe", [&](machine::MachineTime deadline) { fired.push_back(deadline); });
    m.scheduler().schedule(id, machine::microseconds(200));
    platform::printer_bios_send(0x01);
    platform::printer_bios_send(0x02);  // waits until 510 us
    ASSERT_EQ(fired.size(), 1U);
    EXPECT_EQ(fired[0], machine::microseconds(200));
}

TEST(PrinterModel, NoPrinterTimesOutAtOnce) {
    machine::MachineConfig config = no_board();
    config.printer.attached = false;
    machine::Machine m(config);
    machine::CurrentMachine bind(m);
    for (int i = 0; i < 100; ++i) {
        EXPECT_EQ(platform::printer_bios_send(0x41), machine::kPrinterTimeOut);
    }
    EXPECT_EQ(m.now(), 100 * machine::costs::kBiosCall);
    EXPECT_TRUE(m.printer().bytes().empty());
    EXPECT_EQ(m.printer().state()["attached"], false);
}

TEST(PrinterModel, NumberedFileIsMadeOnTheFirstByteWithTheNextFreeNumber) {
    const fs::path dir = fresh_dir("numbered");
    std::ofstream(dir / "tova-print-001.raw") << "old";
    machine::MachineConfig config = no_board();
    config.printer.numbered_output_dir = dir.string();
    std::vector<std::string> announced;
    config.printer.on_file_created = [&](const std::string& path) { announced.push_back(path); };
    {
        machine::Machine m(config);
        machine::CurrentMachine bind(m);
        EXPECT_FALSE(fs::exists(dir / "tova-print-002.raw")) << "nothing printed, no file";
        platform::printer_bios_send('A');
        platform::printer_bios_send('B');
        ASSERT_EQ(announced.size(), 1U);
        EXPECT_EQ(fs::path(announced[0]), dir / "tova-print-002.raw");
    }
    EXPECT_EQ(read_all(dir / "tova-print-002.raw"), (std::vector<std::uint8_t>{'A', 'B'}));
    EXPECT_EQ(machine::next_numbered_printout_path(dir.string()),
              (dir / "tova-print-003.raw").string());
}

TEST(PrinterModel, UnwritableFileStillKeepsTheBytes) {
    machine::MachineConfig config = no_board();
    config.printer.output_path = "/nonexistent-dir/for/sure/out.raw";
    machine::Machine m(config);
    machine::CurrentMachine bind(m);
    EXPECT_EQ(platform::printer_bios_send(0x42), machine::kPrinterSent);
    EXPECT_EQ(m.printer().bytes().size(), 1U);
}

}  // namespace
