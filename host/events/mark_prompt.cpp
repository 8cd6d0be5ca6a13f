/*
 * Edits the UTF-8 text of a one-line mark, cutting and erasing it by whole characters, and hands
 * it over without its outer blanks.
 */
#include "host/events/mark_prompt.h"

namespace host {

namespace {

bool continuation(char c) {
    return (static_cast<unsigned char>(c) & 0xC0) == 0x80;
}

}  // namespace

void MarkPrompt::type(std::string_view utf8) {
    if (!open_) {
        return;
    }
    for (const char c : utf8) {
        // Control characters have no place in a one-line mark.
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) {
            continue;
        }
        text_ += c;
    }
    if (text_.size() > kMaxBytes) {
        std::size_t end = kMaxBytes;
        // text_[end] is the first byte to go. If a two-byte character lies at 199 and 200, `end`
        // steps back to 199 and the whole character is dropped.
        while (end > 0 && continuation(text_[end])) {
            --end;
        }
        text_.resize(end);
    }
}

void MarkPrompt::erase() {
    // Removes the trailing continuation bytes; the character's first byte follows below.
    while (!text_.empty() && continuation(text_.back())) {
        text_.pop_back();
    }
    if (!text_.empty()) {
        text_.pop_back();
    }
}

std::optional<std::string> MarkPrompt::enter() {
    open_ = false;
    const std::size_t first = text_.find_first_not_of(' ');
    if (first == std::string::npos) {
        return std::nullopt;
    }
    const std::size_t last = text_.find_last_not_of(' ');
    return text_.substr(first, last - first + 1);
}

std::string MarkPrompt::title_text() const {
    return "mark: " + text_ + "_ (Enter adds it, Esc cancels)";
}

}  // namespace host
