/*
 * Reads one scripted DOS fault into a DosFault and passes it to the DOS model. parse_dos_fault
 * splits the text into words and fault_of picks the form from the first one, with critical_error
 * handling the form that may have a third word. A wrong word or a wrong number of words gives
 * nullopt, which parse_dos_fault turns into one message quoting the text and listing the accepted
 * forms. apply_dos_fault then makes the call on the model that matches the kind.
 */
#include "host/cli/dos_faults.h"

#include <utility>
#include <vector>

#include "host/common/words.h"

namespace host {

namespace {

using machine::Dos;

constexpr std::string_view kUsage =
    "a DOS fault: disk-full BYTES|off, write-failure on|off, or critical-error "
    "create|open|read|write|close|delete|rename|any [not-ready|write-protect]";

// Splits at runs of blanks and tabs, so "disk-full   4096" gives two words and blank text gives
// none. The words are views into `text`, whose characters must outlive them.
std::vector<std::string_view> words_of(std::string_view text) {
    std::vector<std::string_view> words;
    for (;;) {
        text = trim(text);
        if (text.empty()) {
            return words;
        }
        const std::size_t end = text.find_first_of(" \t");
        words.push_back(text.substr(0, end));
        // The last word has no blank after it; npos must become the remaining size, since
        // remove_prefix may not go past the end.
        text.remove_prefix(end == std::string_view::npos ? text.size() : end);
    }
}

// The call a fault aims at: one by its name, or every call for "any" (left empty). False for
// a word that names none.
bool call_named(std::string_view word, std::optional<Dos::FileCall>* at) {
    if (word == "any") {
        at->reset();
        return true;
    }
    for (const Dos::FileCall call :
         {Dos::FileCall::create, Dos::FileCall::open, Dos::FileCall::read, Dos::FileCall::write,
          Dos::FileCall::close, Dos::FileCall::remove, Dos::FileCall::rename}) {
        if (word == Dos::call_name(call)) {
            *at = call;
            return true;
        }
    }
    return false;
}

std::optional<DosFault> critical_error(const std::vector<std::string_view>& words) {
    if (words.size() < 2 || words.size() > 3) {
        return std::nullopt;
    }
    DosFault fault;
    fault.kind = DosFault::Kind::critical_error;
    if (!call_named(words[1], &fault.at)) {
        return std::nullopt;
    }
    if (words.size() == 3) {
        // "not-ready" needs no assignment, being DosFault's default; it is named below only so
        // that other words are refused.
        if (words[2] == "write-protect") {
            fault.error = Dos::CriticalError::write_protected;
        } else if (words[2] != "not-ready") {
            return std::nullopt;
        }
    }
    return fault;
}

std::optional<DosFault> fault_of(const std::vector<std::string_view>& words) {
    if (words.empty()) {
        return std::nullopt;
    }
    // Must come before the test for exactly two words, as this form may have three.
    if (words[0] == "critical-error") {
        return critical_error(words);
    }
    if (words.size() != 2) {
        return std::nullopt;
    }
    DosFault fault;
    if (words[0] == "disk-full") {
        fault.kind = DosFault::Kind::disk_full;
        fault.free_bytes = parse_unsigned(words[1]);
        // "4096" sets a limit, while "off" is no number and leaves free_bytes empty, meaning no
        // limit. Other text is refused, so a mistyped number cannot silently lift the limit.
        if (!fault.free_bytes.has_value() && words[1] != "off") {
            return std::nullopt;
        }
        return fault;
    }
    if (words[0] == "write-failure" && (words[1] == "on" || words[1] == "off")) {
        fault.kind = DosFault::Kind::write_failure;
        fault.on = words[1] == "on";
        return fault;
    }
    return std::nullopt;
}

}  // namespace

std::optional<DosFault> parse_dos_fault(std::string_view args, std::string* error) {
    std::optional<DosFault> fault = fault_of(words_of(args));
    if (!fault.has_value()) {
        // Appended piece by piece: GCC 12 warns falsely (-Wrestrict) on a chain of operator+.
        std::string message(1, '\'');
        message += trim(args);
        message += "' is not ";
        message += kUsage;
        *error = std::move(message);
    }
    return fault;
}

void apply_dos_fault(machine::Dos& dos, const DosFault& fault) {
    // Only the fields that belong to `kind` are read; the others still hold their defaults.
    switch (fault.kind) {
        case DosFault::Kind::disk_full:
            dos.set_free_bytes(fault.free_bytes);
            break;
        case DosFault::Kind::write_failure:
            dos.set_write_failure(fault.on);
            break;
        case DosFault::Kind::critical_error:
            dos.inject_critical_error(fault.error, fault.at);
            break;
    }
}

}  // namespace host
