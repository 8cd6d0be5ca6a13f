// MS-DOS direct console I/O (INT 21h 06h), the type-ahead flush (0Ch), INT 29h and the function-key
// service (INT DCh) on the machine's text console.
#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "machine/costs.h"
#include "machine/machine.h"
#include "platform/platform.h"
#include "support/test_machine.h"

namespace machine {
namespace {

using test_support::without_board;

class ConsoleServices : public ::testing::Test {
  protected:
    // The platform calls act on the current machine, which is bind_'s machine for the length of a
    // test. The member order matters: machine_ is built before bind_ takes it and destroyed after
    // bind_ is gone.
    ConsoleServices() : machine_(without_board()), bind_(machine_) {}

    // Polls until a call finds no key. That last empty poll idles and moves the machine's clock,
    // so a test that checks times has to do so before it calls this.
    std::string read_all() {
        std::string out;
        for (;;) {
            const platform::DirectConsoleResult r = platform::dos_direct_console_io(0xFF);
            if (!r.available) {
                return out;
            }
            out += static_cast<char>(r.value);
        }
    }

    Machine machine_;
    CurrentMachine bind_;
};

TEST_F(ConsoleServices, InputReturnsTypedBytesInOrderWithoutEcho) {
    // 0x03 and 0x1B are among the keys because this input must hand control codes over as plain
    // bytes.
    for (const std::uint8_t b : {std::uint8_t{'a'}, std::uint8_t{0x03}, std::uint8_t{0x1B}}) {
        machine_.text().press_byte(b);
    }
    const platform::DirectConsoleResult first = platform::dos_direct_console_io(0xFF);
    EXPECT_TRUE(first.available);
    EXPECT_EQ(first.value, 'a');
    EXPECT_EQ(machine_.now() - kPowerOn, costs::kDosCall);  // a key found: no idling
    EXPECT_EQ(read_all(), "\x03\x1B");
    EXPECT_EQ(machine_.text().row_text(0), "");
    EXPECT_EQ(machine_.text().screen().cursor_column(), 0);
}

TEST_F(ConsoleServices, EmptyPollIdlesAtMostTheLimit) {
    const platform::DirectConsoleResult r = platform::dos_direct_console_io(0xFF);
    EXPECT_FALSE(r.available);
    // The call's own cost comes on top of the idle limit, which is 1 ms in this configuration.
    EXPECT_EQ(machine_.now() - kPowerOn, costs::kDosCall + milliseconds(1));
}

TEST_F(ConsoleServices, EmptyPollStopsAtTheNextEvent) {
    bool ran = false;
    // The event falls inside the idle time and ends it. The poll still returns without a key, and
    // the clock stands at exactly 300 us: the call's cost is part of that time, not added after
    // it.
    const Scheduler::EventId id =
        machine_.scheduler().add_event("probe", [&](MachineTime) { ran = true; });
    machine_.scheduler().schedule(id, after_power_on(microseconds(300)));
    EXPECT_FALSE(platform::dos_direct_console_io(0xFF).available);
    EXPECT_TRUE(ran);
    EXPECT_EQ(machine_.now() - kPowerOn, microseconds(300));
}

TEST(ConsoleServicesConfig, ZeroLimitMakesAnEmptyPollCostOnlyTheCall) {
    MachineConfig config = without_board();
    config.text.idle_poll_limit = Duration{0};
    Machine machine(config);
    CurrentMachine bind(machine);
    EXPECT_FALSE(platform::dos_direct_console_io(0xFF).available);
    EXPECT_EQ(machine.now() - kPowerOn, costs::kDosCall);
}

// The key arrives at the end of the third poll, which still returns empty. The fourth finds it
// waiting and adds only its own call cost, hence 2500 us plus one kDosCall.
TEST_F(ConsoleServices, ScriptedKeyArrivesDuringIdle) {
    const Scheduler::EventId id = machine_.scheduler().add_event(
        "key", [this](MachineTime) { machine_.text().press_byte('k'); });
    machine_.scheduler().schedule(id, after_power_on(microseconds(2500)));
    int polls = 0;
    platform::DirectConsoleResult r;
    while (!(r = platform::dos_direct_console_io(0xFF)).available) {
        ++polls;
    }
    EXPECT_EQ(r.value, 'k');
    EXPECT_EQ(polls, 3);  // 1 ms, 2 ms, then 2.5 ms where the key comes
    EXPECT_EQ(machine_.now() - kPowerOn, microseconds(2500) + costs::kDosCall);
}

// Outside the test because the interrupt handler is a plain function and cannot capture anything;
// a test that uses it has to clear it first.
std::vector<MachineTime> g_interrupt_times;

void recording_handler() {
    g_interrupt_times.push_back(current_machine().now());
    // Without this the interrupt controller would hold IRQ 0 as still in service and deliver no
    // further tick.
    platform::port_out(0x00, 0x20);  // EOI
}

TEST_F(ConsoleServices, KeyPollingLoopSeesTimerInterruptsOnTime) {
    g_interrupt_times.clear();
    // A set bit blocks its line; bit 0 of 0x7C is clear.
    machine_.pic().write(Pic8259::kMaskPort, 0x7C);  // IRQ 0 unmasked
    machine_.set_vector(0x08, platform::interrupt_entry(&recording_handler));
    // Declared before the event is added because the callback captures it by reference to schedule
    // itself again. It holds the real id by the time the first tick runs.
    Scheduler::EventId tick = 0;
    tick = machine_.scheduler().add_event("tick", [&](MachineTime deadline) {
        machine_.pic().raise(0);
        // Counted from the deadline and not from the current time, so a late tick could not shift
        // the ones after it.
        machine_.scheduler().schedule(tick, deadline + microseconds(997));
    });
    machine_.scheduler().schedule(tick, after_power_on(microseconds(997)));
    int polls = 0;
    while (g_interrupt_times.size() < 5) {
        EXPECT_FALSE(platform::dos_direct_console_io(0xFF).available);
        ++polls;
        // Ends the loop if the interrupts never arrive.
        ASSERT_LT(polls, 100);
    }
    for (std::size_t i = 0; i < g_interrupt_times.size(); ++i) {
        const MachineTime deadline =
            after_power_on(microseconds(997) * static_cast<std::int64_t>(i + 1));
        // The handler reads the clock after the entry cost, so tick 0 is due at 997 us plus that
        // cost and tick 4 at 4985 us plus it. An interrupt held back until the end of a poll's
        // idle time would miss these values.
        EXPECT_EQ(g_interrupt_times[i], deadline + costs::kInterruptEntry) << "tick " << i;
    }
    // The time has to pass in a few idling polls, not in a long run of short ones.
    EXPECT_LE(polls, 10);
}

TEST_F(ConsoleServices, OutputThroughFunction06AndInt29) {
    platform::dos_direct_console_io('A');
    platform::dos_fast_console_out('B');
    for (const char c : std::string("\x1B[2;3HC")) {
        platform::dos_fast_console_out(static_cast<std::uint8_t>(c));
    }
    EXPECT_EQ(machine_.text().row_text(0), "AB");
    EXPECT_EQ(machine_.text().row_text(1), "  C");
    // Nine bytes at the same price: the A through function 06h, then the B and the seven bytes of
    // the escape sequence with its C through INT 29h. Bytes that print nothing cost as much as
    // letters.
    EXPECT_EQ(machine_.now() - kPowerOn, costs::kDosConsoleOut * 9);
}

TEST_F(ConsoleServices, FlushDropsTypeAheadAndLeavesTheScreen) {
    machine_.text().output("X");
    machine_.text().type_text("abc");
    EXPECT_EQ(machine_.text().type_ahead_length(), 3U);
    platform::dos_flush_keyboard(0);
    EXPECT_EQ(machine_.text().type_ahead_length(), 0U);
    EXPECT_EQ(read_all(), "");
    EXPECT_EQ(machine_.text().row_text(0), "X");
}

TEST_F(ConsoleServices, TypeAheadDropsBeyondItsCapacity) {
    // Five bytes more than fit. Only the number kept is checked, not which bytes were dropped.
    for (std::size_t i = 0; i < text::TypeAhead::kCapacity + 5; ++i) {
        machine_.text().press_byte(static_cast<std::uint8_t>('0' + i % 10));
    }
    EXPECT_EQ(machine_.text().type_ahead_length(), text::TypeAhead::kCapacity);
    EXPECT_EQ(read_all().size(), text::TypeAhead::kCapacity);
}

TEST_F(ConsoleServices, TypeTextGoesInAsCodePage932) {
    EXPECT_TRUE(machine_.text().type_text("aｱ"));
    EXPECT_EQ(read_all(), "a\xB1");
    // The queue was emptied just above, so the length of 0 below shows that a failed conversion
    // puts nothing in, not even part of the text.
    EXPECT_FALSE(machine_.text().type_text("\xF0\x9F\x98\x80"));  // no such character in CP932
    EXPECT_EQ(machine_.text().type_ahead_length(), 0U);
}

// --- function keys -----------------------------------------------------------------------------

using Block = std::array<std::uint8_t, platform::kFunctionKeyBlockSize>;

// Function 0Ch copies the whole key block to the caller and 0Dh loads it back. Each costs one BIOS
// call of machine time, which the round trip test counts.
Block read_keys() {
    Block block{};
    platform::function_key_service(0x0C, block.data());
    return block;
}

// The block a program loads to make every key send 0x80, k.
Block program_block() {
    Block b{};
    // Twenty entries of 16 bytes, F1 to F10 and then the same keys with SHIFT: 0xFE, five label
    // bytes, then the string from byte 6. The block starts zeroed, so a zero follows the two
    // string bytes and ends the string.
    for (int k = 0; k < 20; ++k) {
        std::uint8_t* e = &b[static_cast<std::size_t>(k * 16)];
        e[0] = 0xFE;
        const char* label = k < 10 ? "     " : nullptr;
        char shifted[6];
        if (k >= 10) {
            // Padded to exactly the five characters of a label: "sf1  " up to "sf10 ". The sixth
            // byte is for the terminator, which is not copied into the block.
            std::snprintf(shifted, sizeof shifted, "sf%-3d", k - 9);
            label = shifted;
        }
        std::memcpy(e + 1, label, 5);
        e[6] = 0x80;
        e[7] = static_cast<std::uint8_t>(k + 1);
    }
    // The other eleven keys follow at byte 320 with 6 bytes each and no label. Their second bytes
    // run on from 0x15, one past the last function key's 0x14, to 0x1F, so no two keys send the
    // same pair.
    for (int k = 0; k < 11; ++k) {
        std::uint8_t* e = &b[static_cast<std::size_t>(320 + k * 6)];
        e[0] = 0x80;
        e[1] = static_cast<std::uint8_t>(0x15 + k);
    }
    return b;
}

// Empties the queue first so that only this key's bytes come back. It takes them straight from the
// console, not through a DOS call, and so leaves the machine's clock alone.
std::string typed_by(Machine& machine, text::PcKey key) {
    machine.text().flush_type_ahead();
    machine.text().press_key(key);
    std::string out;
    while (const std::optional<std::uint8_t> b = machine.text().take_key()) {
        out += static_cast<char>(*b);
    }
    return out;
}

TEST_F(ConsoleServices, DefaultKeysTypeTheMsDosStrings) {
    using text::PcKey;
    // Roll up and help have empty strings by default: pressing them must queue nothing.
    const std::vector<std::pair<PcKey, std::string>> cases = {
        {PcKey::f1, "\x1BS"},
        {PcKey::f6,
         "\x1B"
         "E"},
        {PcKey::f10, "\x1BZ"},
        {PcKey::shift_f1, "dir a:\r"},
        {PcKey::shift_f6, "chkdsk a:\r"},
        {PcKey::shift_f10, "time\r"},
        {PcKey::roll_up, ""},
        {PcKey::ins, "\x1BP"},
        {PcKey::del,
         "\x1B"
         "D"},
        {PcKey::up, "\x0B"},
        {PcKey::left, "\x08"},
        {PcKey::right, "\x0C"},
        {PcKey::down, "\x0A"},
        {PcKey::home_clr, "\x1A"},
        {PcKey::help, ""},
        {PcKey::shift_home_clr, "\x1E"},
    };
    for (const auto& [key, expected] : cases) {
        EXPECT_EQ(typed_by(machine_, key), expected) << text::key_name(key);
    }
}

TEST_F(ConsoleServices, DefaultBlockLayout) {
    const Block block = read_keys();
    EXPECT_EQ(block[0], 0xFE);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(&block[1]), 5), " C1  ");
    EXPECT_EQ(block[6], 0x1B);
    EXPECT_EQ(block[7], 'S');
    EXPECT_EQ(block[8], 0);
    // 160 = 10 * 16 is the entry of SHIFT+F1; its string starts 6 bytes further on, at 166.
    EXPECT_EQ(block[160], 0xFE);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(&block[166]), 7), "dir a:\r");
    EXPECT_EQ(block[320 + 3 * 6], 0x1B);  // DEL
    EXPECT_EQ(block[320 + 3 * 6 + 1], 'D');
    EXPECT_EQ(block[320 + 10 * 6], 0x1E);  // SHIFT+HOME/CLR
}

TEST_F(ConsoleServices, WriteThenReadRoundTripsAndKeysFollowTheBlock) {
    const Block saved = read_keys();
    Block mine = program_block();
    platform::function_key_service(0x0D, mine.data());
    EXPECT_EQ(read_keys(), mine);
    EXPECT_EQ(typed_by(machine_, text::PcKey::f1), "\x80\x01");
    EXPECT_EQ(typed_by(machine_, text::PcKey::shift_f10), "\x80\x14");
    EXPECT_EQ(typed_by(machine_, text::PcKey::roll_up), "\x80\x15");
    EXPECT_EQ(typed_by(machine_, text::PcKey::shift_home_clr), "\x80\x1F");
    EXPECT_EQ(machine_.text().function_keys().label_of(text::PcKey::shift_f10), "sf10 ");

    // A copy, because the service takes a pointer to writable bytes and saved is const.
    Block restore = saved;
    platform::function_key_service(0x0D, restore.data());
    EXPECT_EQ(read_keys(), saved);
    EXPECT_EQ(typed_by(machine_, text::PcKey::f1), "\x1BS");
    // Three reads and two writes of the block; the key presses in between cost nothing.
    EXPECT_EQ(machine_.now() - kPowerOn, costs::kBiosCall * 5);
}

TEST_F(ConsoleServices, OtherServiceFunctionsLeaveTheBlock) {
    Block garbage{};
    garbage.fill(0x55);
    // A function number that is neither 0Ch nor 0Dh must do nothing in either direction: the
    // caller's buffer keeps its 0x55 and F1 keeps its string.
    platform::function_key_service(0x0E, garbage.data());
    EXPECT_EQ(garbage[0], 0x55);
    EXPECT_EQ(typed_by(machine_, text::PcKey::f1), "\x1BS");
}

TEST_F(ConsoleServices, KeyRowShowsLabelsOrTheStringsFirstCharacters) {
    Block b = read_keys();
    // F2 without a label: a 16-byte string, shown by its first characters.
    std::memset(&b[16], 0, 16);
    std::memcpy(&b[16], "dir\r/w", 6);
    platform::function_key_service(0x0D, b.data());
    const std::array<text::Cell, text::kColumns> cells =
        machine_.text().function_keys().row_cells();
    // F1's field is the six cells 4 to 9, with cells 3 and 10 as gaps in the default attribute. F2
    // starts at 11, where the six characters of its string just fill the field.
    EXPECT_EQ(cells[3].attribute, text::kDefaultAttribute);
    for (int c = 4; c < 10; ++c) {
        EXPECT_EQ(cells[static_cast<std::size_t>(c)].attribute, 0xE5) << c;
    }
    EXPECT_EQ(cells[10].attribute, text::kDefaultAttribute);
    EXPECT_EQ(machine_.text().row_text(24),
              "     C1    dir /w  CA     S1     SU       VOID   NWL    INS    REP     ^Z");
    // The key row shows the CR as a blank, but the key still types it.
    EXPECT_EQ(typed_by(machine_, text::PcKey::f2), "dir\r/w");
}

TEST_F(ConsoleServices, StateReportsCursorKeysAndRows) {
    // The sequence in front hides the cursor and takes up no cells, so HELLO ends with the cursor
    // in column 5.
    machine_.text().output("\x1B[>5hHELLO");
    machine_.text().press_byte('x');
    const nlohmann::json s = machine_.state()["text"];
    EXPECT_EQ(s["cursor"]["row"], 0);
    EXPECT_EQ(s["cursor"]["column"], 5);
    EXPECT_EQ(s["cursor_shown"], false);
    EXPECT_EQ(s["function_key_row_shown"], true);
    EXPECT_EQ(s["type_ahead_length"], 1);
    EXPECT_EQ(s["rows"][0], "HELLO");
    // Control bytes appear in the state as written-out escapes: the JSON string holds a backslash,
    // x1B and S, not the byte itself.
    EXPECT_EQ(s["function_keys"]["F1"]["string"], "\\x1BS");
    EXPECT_EQ(s["function_keys"]["F1"]["label"], " C1  ");
    EXPECT_EQ(s["function_keys"]["DOWN"]["string"], "\\x0A");
}

}  // namespace
}  // namespace machine
