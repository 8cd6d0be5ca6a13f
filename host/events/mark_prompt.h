// The window's prompt for a mark's text (SHIFT+F12): while it is open, typed text, Backspace,
// Enter and Esc go to it rather than to the machine's keyboard; the window's title shows it.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace host {

class MarkPrompt {
  public:
    // Longer text is cut at a whole character.
    static constexpr std::size_t kMaxBytes = 200;

    void open() {
        open_ = true;
        text_.clear();
    }
    [[nodiscard]] bool is_open() const { return open_; }
    [[nodiscard]] const std::string& text() const { return text_; }

    // UTF-8 text as the window receives it.
    void type(std::string_view utf8);
    // Takes back the last character.
    void erase();
    // Closes the prompt: its text, or nullopt when nothing but blanks was typed.
    std::optional<std::string> enter();
    void cancel() { open_ = false; }

    // "mark: valve opened_ (Enter adds it, Esc cancels)".
    [[nodiscard]] std::string title_text() const;

  private:
    bool open_ = false;
    std::string text_;
};

}  // namespace host
