/*
 * Keeps all key strings and labels as raw bytes in one block and decodes them anew on each query,
 * so whatever write_block() stores counts from the next call on. reset() fills the block with the
 * defaults, while read_block() and write_block() copy it whole. entry_of() turns a key into an
 * offset and a size; string_of() and label_of() read from there, and row_cells() builds the
 * function-key row from those two.
 */
#include "machine/text/function_keys.h"

#include <algorithm>
#include <cstring>

namespace machine::text {

namespace {

constexpr std::size_t kFunctionEntry = 16;
constexpr std::size_t kEditingEntry = 6;
constexpr std::size_t kEditingBase = 320;
constexpr std::uint8_t kLabelMarker = 0xFE;
constexpr std::size_t kLabelLength = 5;
constexpr int kCellsPerLabel = 6;
// Starts are 7 apart, which leaves one plain cell between labels; the step from 32 to 42 sets the
// two groups of five apart. The last label ends at column 75, inside the row.
constexpr std::array<int, 10> kLabelColumns = {4, 11, 18, 25, 32, 42, 49, 56, 63, 70};

// Indexed by the PcKey value, so the order must match the enum.
constexpr std::array<std::string_view, kPcKeyCount> kNames = {
    "F1",       "F2",       "F3",         "F4",       "F5",       "F6",        "F7",
    "F8",       "F9",       "F10",        "SHIFT-F1", "SHIFT-F2", "SHIFT-F3",  "SHIFT-F4",
    "SHIFT-F5", "SHIFT-F6", "SHIFT-F7",   "SHIFT-F8", "SHIFT-F9", "SHIFT-F10", "ROLLUP",
    "ROLLDOWN", "INS",      "DEL",        "UP",       "LEFT",     "RIGHT",     "DOWN",
    "HOME",     "HELP",     "SHIFT-HOME",
};

struct Entry {
    std::size_t offset;
    std::size_t size;
};

// shift_f1 (10) gives offset 160; ins (22) gives 320 + 2 * 6 = 332; the last key (30) gives 380
// and ends exactly at 386.
Entry entry_of(PcKey key) {
    const auto index = static_cast<std::size_t>(key);
    if (index < 20) {
        return {index * kFunctionEntry, kFunctionEntry};
    }
    return {kEditingBase + (index - 20) * kEditingEntry, kEditingEntry};
}

// MS-DOS 3.3's defaults. ROLL UP, ROLL DOWN and HELP send nothing here: the console of this
// machine gives them no string of their own.
struct Default {
    std::string_view label;
    std::string_view string;
};
// Each label must have at least 5 bytes, since reset() copies that many unconditionally, and each
// string at most 10, or it would run into the next entry. The string for F6 is split in two
// literals because E is a hex digit and would otherwise be read as part of the \x escape.
constexpr std::array<Default, 20> kFunctionDefaults = {{
    {" C1  ", "\x1BS"},
    {" CU  ", "\x1BT"},
    {" CA  ", "\x1BU"},
    {" S1  ", "\x1BV"},
    {" SU  ", "\x1BW"},
    {"VOID ",
     "\x1B"
     "E"},
    {"NWL  ", "\x1BJ"},
    {"INS  ", "\x1BP"},
    {"REP  ", "\x1BQ"},
    {" ^Z  ", "\x1BZ"},
    {"dir a", "dir a:\r"},
    {"dir b", "dir b:\r"},
    {"copy ", "copy "},
    {"del  ", "del "},
    {"ren  ", "ren "},
    {"chkda", "chkdsk a:\r"},
    {"chkdb", "chkdsk b:\r"},
    {"type ", "type "},
    {"date ", "date\r"},
    {"time ", "time\r"},
}};
constexpr std::array<std::string_view, 11> kEditingDefaults = {
    "",
    "",
    "\x1BP",
    "\x1B"
    "D",
    "\x0B",
    "\x08",
    "\x0C",
    "\x0A",
    "\x1A",
    "",
    "\x1E",
};

}  // namespace

std::string_view key_name(PcKey key) {
    return kNames[static_cast<std::size_t>(key)];
}

void FunctionKeys::reset() {
    // Zeroing first is what ends the strings: the copies below bring no NUL of their own.
    block_.fill(0);
    for (std::size_t i = 0; i < kFunctionDefaults.size(); ++i) {
        std::uint8_t* entry = &block_[i * kFunctionEntry];
        entry[0] = kLabelMarker;
        std::memcpy(entry + 1, kFunctionDefaults[i].label.data(), kLabelLength);
        // "chkdsk a:\r" fills all 10 bytes and so has no NUL after it; string_of() then stops at
        // the entry's end.
        std::memcpy(entry + 1 + kLabelLength, kFunctionDefaults[i].string.data(),
                    kFunctionDefaults[i].string.size());
    }
    for (std::size_t i = 0; i < kEditingDefaults.size(); ++i) {
        std::memcpy(&block_[kEditingBase + i * kEditingEntry], kEditingDefaults[i].data(),
                    kEditingDefaults[i].size());
    }
}

void FunctionKeys::read_block(std::uint8_t* out) const {
    std::copy(block_.begin(), block_.end(), out);
}

// Reads exactly kBlockSize bytes from the caller and checks none of them; the readers bound every
// string by its entry instead.
void FunctionKeys::write_block(const std::uint8_t* in) {
    std::copy(in, in + kBlockSize, block_.begin());
}

std::string FunctionKeys::string_of(PcKey key) const {
    Entry e = entry_of(key);
    // The size test comes with the marker test because a 6-byte entry may begin with 0xFE as part
    // of its string.
    if (e.size == kFunctionEntry && block_[e.offset] == kLabelMarker) {
        e.offset += 1 + kLabelLength;
        e.size -= 1 + kLabelLength;
    }
    std::string out;
    for (std::size_t i = 0; i < e.size && block_[e.offset + i] != 0; ++i) {
        out += static_cast<char>(block_[e.offset + i]);
    }
    return out;
}

std::string FunctionKeys::label_of(PcKey key) const {
    const Entry e = entry_of(key);
    if (e.size != kFunctionEntry || block_[e.offset] != kLabelMarker) {
        return {};
    }
    // Always 5 bytes, NULs and padding included, so an empty result can only mean that there is no
    // label.
    return std::string(reinterpret_cast<const char*>(&block_[e.offset + 1]), kLabelLength);
}

std::array<Cell, kColumns> FunctionKeys::row_cells() const {
    std::array<Cell, kColumns> cells{};
    for (std::size_t k = 0; k < kLabelColumns.size(); ++k) {
        const auto key = static_cast<PcKey>(k);
        std::string text = label_of(key);
        if (text.empty()) {
            text = string_of(key);
        }
        const int first = kLabelColumns[k];
        // All six cells turn reverse before any text goes in, so a short text still shows as a
        // full-width block.
        for (int c = 0; c < kCellsPerLabel; ++c) {
            cells[static_cast<std::size_t>(first + c)] =
                Cell{kBlankCode, static_cast<std::uint8_t>(kDefaultAttribute | kAttrReverse)};
        }
        // The label's bytes as the console would show them; control codes as blanks, and a
        // double-byte character only when both of its halves fit.
        int c = 0;
        for (std::size_t i = 0; i < text.size() && c < kCellsPerLabel; ++i) {
            const auto b = static_cast<std::uint8_t>(text[i]);
            Cell& cell = cells[static_cast<std::size_t>(first + c)];
            if (sjis::is_lead(b) && i + 1 < text.size() &&
                sjis::is_trail(static_cast<std::uint8_t>(text[i + 1]))) {
                // A pair starting in the sixth cell would spill into the gap, so the text ends
                // there.
                if (c + 1 >= kCellsPerLabel) {
                    break;
                }
                const sjis::JisCode jis = sjis::to_jis(b, static_cast<std::uint8_t>(text[i + 1]));
                cell.code = left_half(jis);
                cells[static_cast<std::size_t>(first + c + 1)].code = right_half(jis);
                c += 2;
                ++i;
                continue;
            }
            cell.code = b < 0x20 ? kBlankCode : b;
            ++c;
        }
    }
    return cells;
}

}  // namespace machine::text
