// boardtest's console layer over INT 29h, INT 21h function 06h and INT DCh.
#include "boardtest/console.h"

#include <cstdarg>

#include "boardtest/graph.h"

namespace boardtest {

namespace {

// Shared by the key table and read_key, so the bytes the keys send and the test that recognises
// them stay in step.
constexpr std::uint8_t kTwoByteLead = 0x80;
constexpr std::uint8_t kReadAllKeys = 0x0C;
constexpr std::uint8_t kWriteAllKeys = 0x0D;

constexpr std::size_t kLabelledEntrySize = 16;
constexpr std::size_t kLabelledKeys = 10;
// Offsets into the settings block: F1 ... F10 fill 0 ... 159, the shifted keys 160 ... 319, and
// the 11 editing keys take 66 bytes from 320, 386 in all.
constexpr std::size_t kShiftEntriesAt = kLabelledEntrySize * kLabelledKeys;  // 160
constexpr std::size_t kEditingEntriesAt = 2 * kShiftEntriesAt;               // 320
constexpr std::size_t kEditingEntrySize = 6;
constexpr std::size_t kEditingKeys = 11;
static_assert(kEditingEntriesAt + kEditingKeys * kEditingEntrySize ==
              platform::kFunctionKeyBlockSize);

// Puts "0xFE, the 5-byte label, 0x80, code" into a 16-byte entry (the rest stays 0).
constexpr void put_labelled_entry(FunctionKeyBlock& block, std::size_t at, const char (&label)[6],
                                  std::uint8_t code) {
    block[at] = 0xFE;
    // The array's sixth char is the terminating NUL, which is left out.
    for (std::size_t i = 0; i < 5; ++i) {
        block[at + 1 + i] = static_cast<std::uint8_t>(label[i]);
    }
    block[at + 6] = kTwoByteLead;
    block[at + 7] = code;
}

constexpr FunctionKeyBlock make_program_fkey_block() {
    FunctionKeyBlock block{};
    constexpr char kShiftLabels[kLabelledKeys][6] = {"sf1  ", "sf2  ", "sf3  ", "sf4  ", "sf5  ",
                                                     "sf6  ", "sf7  ", "sf8  ", "sf9  ", "sf10 "};
    // Runs on through all three loops without a reset, so their order fixes the code of each key.
    std::uint8_t code = 0x01;
    for (std::size_t key = 0; key < kLabelledKeys; ++key) {  // F1 ... F10: 0x01 ... 0x0A
        put_labelled_entry(block, key * kLabelledEntrySize, "     ", code++);
    }
    for (std::size_t key = 0; key < kLabelledKeys; ++key) {  // SHIFT+F1 ... F10: 0x0B ... 0x14
        put_labelled_entry(block, kShiftEntriesAt + key * kLabelledEntrySize, kShiftLabels[key],
                           code++);
    }
    // These entries have no label: the code pair comes first and the other four bytes stay 0.
    for (std::size_t key = 0; key < kEditingKeys; ++key) {  // editing keys: 0x15 ... 0x1F
        block[kEditingEntriesAt + key * kEditingEntrySize] = kTwoByteLead;
        block[kEditingEntriesAt + key * kEditingEntrySize + 1] = code++;
    }
    return block;
}

constexpr FunctionKeyBlock kProgramFkeyBlock = make_program_fkey_block();

ConsoleState g_console;

}  // namespace

void console_reset() {
    g_console = ConsoleState{};
}
const ConsoleState& console_state() {
    return g_console;
}

void con_putc(std::uint8_t byte) {
    platform::dos_fast_console_out(byte);
}

void con_puts(const char* text) {
    for (const char* p = text; *p != '\0'; ++p) {
        const auto byte = static_cast<std::uint8_t>(*p);
        // A plain byte test is enough for Shift-JIS text too: a trail byte is never below 0x40.
        if (byte == 0x0A) {
            con_putc(0x0D);
        }
        con_putc(byte);
    }
}

int con_printf(const char* format, ...) {
    std::va_list args;
    va_start(args, format);
    // The one buffer serves every call, con_locate's included, so its text lasts only until the
    // next one.
    const int wanted = platform::format_text(g_console.print_buffer.data(),
                                             g_console.print_buffer.size(), format, args);
    va_end(args);
    if (wanted < 0) {
        g_console.print_buffer[0] = '\0';
        return 0;
    }
    con_puts(g_console.print_buffer.data());
    // What reached the screen: a text longer than the buffer was cut at its end.
    const int capacity = static_cast<int>(g_console.print_buffer.size()) - 1;
    // With 128 bytes of buffer, a wanted length of 200 returns 127.
    return wanted < capacity ? wanted : capacity;
}

void con_locate(int column, int row) {
    // The escape sequence counts from 1 and takes the row first: column 60, row 24 goes out as
    // ESC[25;61H.
    con_printf("\x1B[%d;%dH", row + 1, column + 1);
}

void cursor_off() {
    con_puts("\x1B[>5h");
}
void cursor_on() {
    con_puts("\x1B[>5l");
}

bool key_waiting() {
    // Asking MS-DOS removes the byte from its input, so it is kept here, and no second one is
    // fetched until take_key_byte empties the slot.
    if (g_console.key_lookahead == 0) {
        const platform::DirectConsoleResult key = platform::dos_direct_console_io(0xFF);
        // A key byte of 0 looks the same as no key and is dropped.
        g_console.key_lookahead = key.available ? key.value : std::uint8_t{0};
    }
    return g_console.key_lookahead != 0;
}

namespace {
std::uint8_t take_key_byte() {
    // Busy wait; key_waiting itself fetches the byte.
    while (!key_waiting()) {
    }
    const std::uint8_t byte = g_console.key_lookahead;
    g_console.key_lookahead = 0;
    return byte;
}
}  // namespace

std::uint16_t read_key() {
    const std::uint8_t first = take_key_byte();
    if (first != kTwoByteLead) {
        return first;
    }
    // Waits again if the second byte is not there yet. F1 sends 0x80, 0x01 and gives 0x8001; the
    // high bit keeps code 0x1B (0x801B) apart from ESC.
    return static_cast<std::uint16_t>(0x8000U | take_key_byte());
}

const FunctionKeyBlock& program_fkey_block() {
    return kProgramFkeyBlock;
}

void fkeys_install() {
    // A second save would read back the program's own keys and lose the ones found at start.
    if (g_console.fkeys_saved == 0) {
        platform::function_key_service(kReadAllKeys, g_console.saved_fkey_block.data());
        g_console.fkeys_saved = 1;
        platform::register_exit_hook(fkeys_restore);
    }
    // The service only reads the block it writes from; a copy keeps the constant table constant.
    FunctionKeyBlock block = kProgramFkeyBlock;
    platform::function_key_service(kWriteAllKeys, block.data());
}

void fkeys_restore() {
    // Without a save the block is all zeros and must not be loaded. The flag stays 1, so a
    // repeated call writes the same keys again.
    if (g_console.fkeys_saved == 1) {
        platform::function_key_service(kWriteAllKeys, g_console.saved_fkey_block.data());
    }
}

void screen_restore() {
    platform::graph::set_video_mode_rows(platform::graph::kDefaultMode, 24);
    con_locate(0, 0);
    cursor_on();
}

}  // namespace boardtest
