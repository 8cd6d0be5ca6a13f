// A manual page as titled sections of paragraphs, entries and example commands, with its two
// renderings: the plain text `--help` prints and the roff that man(1) reads. Both come from one
// document, so the two pages can never disagree.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace host {

struct ManualItem {
    enum class Kind : std::uint8_t {
        paragraph,  // text: body
        entry,      // a term (an option, a form, a code) and what it means
        command,    // a command line to type, after what it does
        literal,    // one line shown as it is (the synopsis)
    };
    Kind kind = Kind::paragraph;
    std::string head;  // entry: the term; command: the command line; literal: the line
    std::string body;  // paragraph: its text; entry and command: the explanation
};

struct ManualSection {
    std::string title;  // "OPTIONS"
    std::vector<ManualItem> items;

    void paragraph(std::string text);
    void entry(std::string term, std::string meaning);
    void command(std::string line, std::string what_it_does);
    void literal(std::string line);
};

struct ManualDocument {
    std::string name;     // "tova"
    std::string summary;  // after "tova - " in NAME
    std::vector<ManualSection> sections;

    ManualSection& section(std::string title);
};

// The terminal's page: headings flush left, text behind four blanks and entries' explanations
// behind eight, in lines of at most 79 columns.
std::string render_text(const ManualDocument& document);

// A man(7) page of section 1: `version` goes in the footer ("tova 1.0.0"), `date` as YYYY-MM-DD.
std::string render_roff(const ManualDocument& document, std::string_view version,
                        std::string_view date);

}  // namespace host
