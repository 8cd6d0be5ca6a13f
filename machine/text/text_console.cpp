/*
 * Joins the screen, the type-ahead queue and the function keys into one console. Output bytes go
 * one by one to the screen, which holds any unfinished sequence between calls; key presses and
 * typed text become bytes in the queue. The dumps go the other way: shown_row() picks the cells
 * that are visible, row_text() turns them into UTF-8, and text_dump() and state() collect all
 * rows.
 */
#include "machine/text/text_console.h"

#include <nlohmann/json.hpp>

#include "machine/memory.h"

namespace machine {

namespace {

// Printable ASCII as it is, everything else as \xNN.
std::string escaped(std::string_view bytes) {
    std::string out;
    for (const char ch : bytes) {
        const auto b = static_cast<std::uint8_t>(ch);
        if (b >= 0x20 && b < 0x7F && b != '\\') {
            out += ch;
        } else if (b == '\\') {
            out += "\\\\";
        } else {
            char hex[5];
            std::snprintf(hex, sizeof hex, "\\x%02X", b);
            out += hex;
        }
    }
    return out;
}

}  // namespace

TextConsole::TextConsole(CpuWait& cpu, Memory& memory, const TextConsoleConfig& config)
    : cpu_(cpu), config_(config) {
    screen_.attach(memory);
}

void TextConsole::reset() {
    screen_.reset();
    // Must follow the screen's reset, which shows the row whatever the configuration says.
    screen_.set_function_key_row_shown(config_.function_key_row_shown);
    type_ahead_.clear();
    function_keys_.reset();
}

void TextConsole::output(std::string_view bytes) {
    for (const char b : bytes) {
        screen_.put(static_cast<std::uint8_t>(b));
    }
}

void TextConsole::press_byte(std::uint8_t byte) {
    type_ahead_.push(byte);
}

void TextConsole::press_key(text::PcKey key) {
    // Looks the string up at the time of the press, so a key redefined by the program types its
    // new string. A key with an empty string queues nothing.
    for (const char b : function_keys_.string_of(key)) {
        type_ahead_.push(static_cast<std::uint8_t>(b));
    }
}

void TextConsole::press(const text::KeyPress& key) {
    if (const auto* byte = std::get_if<std::uint8_t>(&key)) {
        press_byte(*byte);
    } else {
        press_key(std::get<text::PcKey>(key));
    }
}

bool TextConsole::type_text(std::string_view utf8) {
    // Converts everything before queueing anything: one character that CP932 lacks means that no
    // part of the text is typed.
    const std::optional<std::string> bytes = sjis::utf8_to_cp932(utf8);
    if (!bytes) {
        return false;
    }
    for (const char b : *bytes) {
        type_ahead_.push(static_cast<std::uint8_t>(b));
    }
    return true;
}

void TextConsole::idle_after_empty_poll() {
    // A limit of zero or less turns idling off.
    if (config_.idle_poll_limit <= Duration{0}) {
        return;
    }
    // The limit is a span, but the call takes a point in time, hence the sum with now().
    cpu_.idle_until_next_event(cpu_.now() + config_.idle_poll_limit);
}

std::array<text::Cell, text::kColumns> TextConsole::shown_row(int row) const {
    // The labels replace row 24 only in what is shown; the cells beneath stay in the VRAM.
    if (row == text::kFunctionKeyRow && screen_.function_key_row_shown()) {
        return function_keys_.row_cells();
    }
    std::array<text::Cell, text::kColumns> cells{};
    for (int c = 0; c < text::kColumns; ++c) {
        cells[static_cast<std::size_t>(c)] = screen_.cell(row, c);
    }
    return cells;
}

std::string TextConsole::row_text(int row) const {
    const std::array<text::Cell, text::kColumns> cells = shown_row(row);
    std::string line;
    for (std::size_t c = 0; c < cells.size(); ++c) {
        const std::uint16_t code = cells[c].code;
        // The left half already gave the whole character, so its right half adds nothing: 0x2204
        // followed by 0x2284 is one character. A right half without its own left before it becomes
        // a space, which keeps the later columns in place.
        if (text::is_right_half(code)) {
            const bool after_its_left =
                c > 0 && cells[c - 1].code == static_cast<std::uint16_t>(code & ~0x80u);
            if (!after_its_left) {
                line += ' ';
            }
            continue;
        }
        const std::optional<char32_t> ch = text::character_of(code);
        if (ch) {
            sjis::append_utf8(line, *ch);
        } else {
            line += ' ';
        }
    }
    const std::size_t end = line.find_last_not_of(' ');
    // A row of blanks only has no last character to keep and becomes an empty string.
    line.erase(end == std::string::npos ? 0 : end + 1);
    return line;
}

std::string TextConsole::text_dump() const {
    std::string out;
    for (int r = 0; r < text::kRows; ++r) {
        out += row_text(r);
        // Blank rows keep their newline, so line numbers in the dump match screen rows.
        out += '\n';
    }
    return out;
}

nlohmann::json TextConsole::state() const {
    nlohmann::json keys = nlohmann::json::object();
    for (std::size_t k = 0; k < text::kPcKeyCount; ++k) {
        const auto key = static_cast<text::PcKey>(k);
        nlohmann::json entry = {{"string", escaped(function_keys_.string_of(key))}};
        const std::string label = function_keys_.label_of(key);
        // Keys without a label get no "label" member at all, rather than an empty one.
        if (!label.empty()) {
            entry["label"] = escaped(label);
        }
        keys[std::string(text::key_name(key))] = entry;
    }
    nlohmann::json rows = nlohmann::json::array();
    for (int r = 0; r < text::kRows; ++r) {
        rows.push_back(row_text(r));
    }
    return {
        {"cursor", {{"row", screen_.cursor_row()}, {"column", screen_.cursor_column()}}},
        {"wrap_pending", screen_.wrap_pending()},
        {"cursor_shown", screen_.cursor_shown()},
        {"function_key_row_shown", screen_.function_key_row_shown()},
        {"function_keys", keys},
        {"type_ahead_length", type_ahead_.size()},
        {"rows", rows},
    };
}

}  // namespace machine
