#include "boardtest/tester.h"

#include "boardtest/console.h"
#include "boardtest/graph.h"
#include "platform/platform.h"

namespace boardtest {

namespace {

constexpr std::uint16_t kAdInputs = 8;
constexpr std::uint16_t kDaOutputs = 4;
constexpr std::uint16_t kFormsPerItem = 3;
constexpr std::uint16_t kReadyPolls = 65535;
constexpr std::uint16_t kMaxValue = 255;

constexpr std::uint8_t kCtrlC = 0x03;
constexpr std::uint8_t kEsc = 0x1B;

constexpr int kNumberColumn = 8;
constexpr int kVoltageColumn = 14;
constexpr std::int16_t kBarLeft = 384;  // text column 48
constexpr std::int16_t kScreenRight = 639;
constexpr std::int16_t kBarColour = 7;
constexpr std::int16_t kBackground = 0;

struct LayoutEntry {
    std::uint16_t column;
    std::uint16_t row;
    const char* text;
};

// Shift-JIS texts; the list ends at the first empty text.
constexpr LayoutEntry kScreenLayout[] = {
    // "8bit A/D(8ch),D/A(4ch) 基板テストプログラム"
    {0, 0,
     "8bit A/D(8ch),D/A(4ch) "
     "\x8A\xEE\x94\xC2\x83\x65\x83\x58\x83\x67\x83\x76\x83\x8D\x83\x4F\x83\x89\x83\x80"},
    {0, 2, "A/D 0 : "},
    {0, 3, "A/D 1 : "},
    {0, 4, "A/D 2 : "},
    {0, 5, "A/D 3 : "},
    {0, 6, "A/D 4 : "},
    {0, 7, "A/D 5 : "},
    {0, 8, "A/D 6 : "},
    {0, 9, "A/D 7 : "},
    {0, 11, "D/A 0 : "},
    {0, 12, "D/A 1 : "},
    {0, 13, "D/A 2 : "},
    {0, 14, "D/A 3 : "},
    // " ESC   D/A↑  1   2   3   4"
    {0, 23, " ESC   D/A\x81\xAA  1   2   3   4"},
    // "終了      ↓  Q   W   E   R"
    {0, 24, "\x8F\x49\x97\xB9      \x81\xAB  Q   W   E   R"},
    {0, 0, ""},
};

// The D/A keys: "1" ... "4" raise, "Q" "W" "E" "R" lower outputs 0 ... 3.
constexpr char kRaiseKeys[kDaOutputs] = {'1', '2', '3', '4'};
constexpr char kLowerKeys[kDaOutputs] = {'Q', 'W', 'E', 'R'};

TesterState g_tester;

// Waits for the end of a conversion as long as the MS-DOS clock's seconds field has changed fewer
// than two times against the seconds read at the start (a little over one second at most).
bool wait_ready_with_time_out() {
    const std::uint8_t start_seconds = platform::dos_get_time().seconds;
    int changes = 0;
    while (!board::result_ready(g_tester.ports)) {
        if (platform::dos_get_time().seconds != start_seconds) {
            ++changes;
            if (changes == 2) {
                return false;
            }
        }
    }
    return true;
}

void draw_number(int row, std::uint16_t value) {
    con_locate(kNumberColumn, row);
    con_printf("%3d", value);
}

void draw_voltage(int row, std::uint16_t value) {
    const std::uint16_t w = hundredths_of_volt(value);
    con_locate(kVoltageColumn, row);
    con_printf("%1d.%02dV", w / 100, w % 100);
}

void draw_bar(int row, std::uint16_t value) {
    const auto top = static_cast<std::int16_t>(16 * row + 4);
    const auto bottom = static_cast<std::int16_t>(16 * row + 11);
    platform::graph::set_colour(kBarColour);
    platform::graph::fill_rectangle(kBarLeft, top, static_cast<std::int16_t>(kBarLeft + value),
                                    bottom);
    if (value < kMaxValue) {
        platform::graph::set_colour(kBackground);
        platform::graph::fill_rectangle(static_cast<std::int16_t>(kBarLeft + 1 + value), top,
                                        kScreenRight, bottom);
    }
}

}  // namespace

void tester_reset() {
    g_tester = TesterState{};
}
TesterState& tester_state() {
    return g_tester;
}

void set_base_address(std::uint16_t base) {
    g_tester.base_address = base;
    g_tester.ports = board::board_ports(base, board::Pacing::back_to_back);
}

bool board_check() {
    board::board_configure(g_tester.ports);
    for (std::uint8_t output = 0; output < kDaOutputs; ++output) {
        board::da_write(g_tester.ports, output, 0);
    }
    board::discard_result(g_tester.ports);
    for (std::uint8_t input = 0; input < kAdInputs; ++input) {
        board::start_conversion(g_tester.ports, input);
        if (!wait_ready_with_time_out()) {
            return false;
        }
        g_tester.ad_value[input] = board::read_result(g_tester.ports);
        // Reading port A clears the 8255's INTR A at once. A ready bit that stays set is no
        // handshake at all: an empty bus reads 0xFF everywhere and would pass the wait above, so
        // the missing board would go unreported.
        if (board::result_ready(g_tester.ports)) {
            return false;
        }
    }
    board::start_conversion(g_tester.ports, 0);
    return true;
}

void board_step() {
    for (std::uint16_t polls = 0; polls < kReadyPolls; ++polls) {
        if (board::result_ready(g_tester.ports)) {
            break;
        }
    }
    // Taken also when the polls ran out: port A still holds the last latched value.
    g_tester.ad_value[g_tester.ad_input] = board::read_result(g_tester.ports);
    g_tester.ad_input = static_cast<std::uint16_t>((g_tester.ad_input + 1) % kAdInputs);
    board::start_conversion(g_tester.ports, static_cast<std::uint8_t>(g_tester.ad_input));

    board::da_write(g_tester.ports, static_cast<std::uint8_t>(g_tester.da_output),
                    static_cast<std::uint8_t>(g_tester.da_setting[g_tester.da_output]));
    g_tester.da_output = static_cast<std::uint16_t>((g_tester.da_output + 1) % kDaOutputs);
}

void draw_layout() {
    for (const LayoutEntry& entry : kScreenLayout) {
        if (entry.text[0] == '\0') {
            break;
        }
        con_locate(entry.column, entry.row);
        con_puts(entry.text);
    }
    con_locate(60, 24);
    con_printf("I/O adrs=%04X", g_tester.base_address);
}

void show_field() {
    const std::uint16_t item = g_tester.field_index / kFormsPerItem;
    const std::uint16_t form = g_tester.field_index % kFormsPerItem;
    int row = 0;
    std::uint16_t value = 0;
    if (item < kAdInputs) {
        row = item + 2;
        value = g_tester.ad_value[item];
    } else {
        row = item + 3;
        value = static_cast<std::uint16_t>(g_tester.da_setting[item - kAdInputs]);
    }
    switch (form) {
        case 0:
            draw_number(row, value);
            break;
        case 1:
            draw_voltage(row, value);
            break;
        default:
            draw_bar(row, value);
            break;
    }
    g_tester.field_index = static_cast<std::uint16_t>((g_tester.field_index + 1) % kFieldCount);
}

void handle_key() {
    if (!key_waiting()) {
        return;
    }
    std::uint16_t code = read_key();
    if (code < 0x8000 && code >= 'a' && code <= 'z') {
        code = static_cast<std::uint16_t>(code - 'a' + 'A');
    }
    if (code == kEsc || code == kCtrlC) {
        platform::exit_program(0);
    }
    for (std::uint16_t output = 0; output < kDaOutputs; ++output) {
        std::int16_t& setting = g_tester.da_setting[output];
        if (code == static_cast<std::uint8_t>(kRaiseKeys[output]) && setting < kMaxValue) {
            ++setting;
        } else if (code == static_cast<std::uint8_t>(kLowerKeys[output]) && setting > 0) {
            --setting;
        }
    }
}

}  // namespace boardtest
