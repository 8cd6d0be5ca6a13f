#include "host/cli/manual_document.h"

#include <cctype>
#include <sstream>

namespace host {

void ManualSection::paragraph(std::string text) {
    items.push_back({ManualItem::Kind::paragraph, {}, std::move(text)});
}

void ManualSection::entry(std::string term, std::string meaning) {
    items.push_back({ManualItem::Kind::entry, std::move(term), std::move(meaning)});
}

void ManualSection::command(std::string line, std::string what_it_does) {
    items.push_back({ManualItem::Kind::command, std::move(line), std::move(what_it_does)});
}

void ManualSection::literal(std::string line) {
    items.push_back({ManualItem::Kind::literal, std::move(line), {}});
}

ManualSection& ManualDocument::section(std::string title) {
    sections.push_back({std::move(title), {}});
    return sections.back();
}

namespace {

constexpr std::size_t kTextWidth = 79;
constexpr std::size_t kRoffWidth = 78;

// `text` broken at blanks into lines of at most `width` columns, each behind `indent` blanks; a
// word longer than a line stands on its own.
std::vector<std::string> wrapped(std::string_view text, std::size_t indent, std::size_t width) {
    std::vector<std::string> lines;
    std::string line(indent, ' ');
    std::size_t begin = 0;
    while (begin < text.size()) {
        std::size_t end = text.find(' ', begin);
        end = end == std::string_view::npos ? text.size() : end;
        const std::string_view word = text.substr(begin, end - begin);
        if (line.size() > indent && line.size() + 1 + word.size() > width) {
            lines.push_back(line);
            line.assign(indent, ' ');
        }
        if (line.size() > indent) {
            line += ' ';
        }
        line += word;
        begin = end + 1;
    }
    lines.push_back(line);
    return lines;
}

void append_text(std::ostringstream& out, std::string_view text, std::size_t indent) {
    for (const std::string& line : wrapped(text, indent, kTextWidth)) {
        out << line << '\n';
    }
}

// Text as roff reads it literally: backslashes, hyphens (so that options copy as typed) and
// grave accents escaped.
std::string roff_escaped(std::string_view text) {
    std::string escaped;
    for (const char c : text) {
        switch (c) {
            case '\\':
                escaped += "\\e";
                break;
            case '-':
                escaped += "\\-";
                break;
            case '`':
                escaped += "\\(ga";
                break;
            default:
                escaped += c;
        }
    }
    return escaped;
}

// Escaped text in source lines of kRoffWidth; a line that would start with a control character
// is guarded by \&.
void append_roff_text(std::ostringstream& out, std::string_view text) {
    for (const std::string& line : wrapped(roff_escaped(text), 0, kRoffWidth)) {
        if (!line.empty() && (line.front() == '.' || line.front() == '\'')) {
            out << "\\&";
        }
        out << line << '\n';
    }
}

std::string upper(std::string_view text) {
    std::string result(text);
    for (char& c : result) {
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    }
    return result;
}

void append_roff_item(std::ostringstream& out, const ManualItem& item, bool first,
                      std::string_view name) {
    switch (item.kind) {
        case ManualItem::Kind::paragraph:
            if (!first) {
                out << ".PP\n";
            }
            append_roff_text(out, item.body);
            return;
        case ManualItem::Kind::entry:
            out << ".TP\n.B " << roff_escaped(item.head) << '\n';
            append_roff_text(out, item.body);
            return;
        case ManualItem::Kind::command:
            if (!first) {
                out << ".PP\n";
            }
            append_roff_text(out, item.body);
            out << ".PP\n.RS 4\n.EX\n" << roff_escaped(item.head) << "\n.EE\n.RE\n";
            return;
        case ManualItem::Kind::literal:
            if (!first) {
                out << ".br\n";
            }
            // The program's name in bold, the rest as it stands.
            if (item.head.starts_with(name) && item.head.size() > name.size()) {
                out << ".B " << roff_escaped(name) << '\n';
                append_roff_text(out, std::string_view(item.head).substr(name.size() + 1));
            } else {
                append_roff_text(out, item.head);
            }
            return;
    }
}

}  // namespace

std::string render_text(const ManualDocument& document) {
    std::ostringstream out;
    out << "NAME\n";
    append_text(out, document.name + " - " + document.summary, 4);
    for (const ManualSection& section : document.sections) {
        out << '\n' << section.title << '\n';
        for (const ManualItem& item : section.items) {
            switch (item.kind) {
                case ManualItem::Kind::paragraph:
                    append_text(out, item.body, 4);
                    break;
                case ManualItem::Kind::entry:
                    out << "    " << item.head << '\n';
                    append_text(out, item.body, 8);
                    break;
                case ManualItem::Kind::command:
                    append_text(out, item.body, 4);
                    out << "        " << item.head << '\n';
                    break;
                case ManualItem::Kind::literal:
                    out << "    " << item.head << '\n';
                    break;
            }
        }
    }
    return out.str();
}

std::string render_roff(const ManualDocument& document, std::string_view version,
                        std::string_view date) {
    std::ostringstream out;
    out << ".\\\" Made from the program's own option tables at build time.\n";
    out << ".TH " << upper(document.name) << " 1 " << date << " \"" << roff_escaped(version)
        << "\" \"User Commands\"\n";
    // Option names and source forms are typed as printed: no word is hyphenated, neither here
    // nor after an example (whose end restores the hyphenation HY holds); lines are left
    // aligned, since long paths cannot be spread to the right margin.
    out << ".nh\n.nr HY 0\n.ad l\n";
    out << ".SH NAME\n";
    // The name stands apart from the summary by " \- ", as whatis(1) reads it.
    append_roff_text(out, document.name + " - " + document.summary);
    for (const ManualSection& section : document.sections) {
        out << ".SH \"" << roff_escaped(section.title) << "\"\n";
        bool first = true;
        for (const ManualItem& item : section.items) {
            append_roff_item(out, item, first, document.name);
            first = false;
        }
    }
    return out.str();
}

}  // namespace host
