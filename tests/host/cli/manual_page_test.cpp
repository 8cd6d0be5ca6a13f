// `--help` against the parser's own tables: every option with its default, every kind of source
// and every script line with an example the parsers take.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "host/cli/manual_page.h"
#include "host/cli/option_table.h"
#include "host/cli/options.h"
#include "host/common/duration.h"
#include "host/common/file_formats.h"
#include "host/common/words.h"
#include "machine/board/ad_da_board.h"
#include "support/words.h"

namespace host {
namespace {

using support::squeezed;

// Goes through the real command-line parser, so the tests see the text a user gets from --help.
std::string help_page() {
    const char* argv[] = {"tova", "--help"};
    return parse_command_line(2, argv, "tova").out;
}

// Gives an empty string when no entry has that name.
std::string default_of(std::string_view name) {
    for (const OptionDefault& option : option_defaults()) {
        if (option.name == name) {
            return std::string(option.default_text);
        }
    }
    return {};
}

// Option heads are sought in the page as printed, because their indent and line ends matter. Help
// texts may be broken over lines, so both they and the page go through squeezed before they are
// compared.
TEST(ManualPage, ListsEveryOptionOfTheParserWithItsDefault) {
    const std::string page = help_page();
    const std::string flat = squeezed(page);
    const std::span<const HostOptionEntry> table = host_option_table();
    // The loop uses one index for both tables, so a difference in length has to stop the test
    // here.
    ASSERT_EQ(option_defaults().size(), table.size()) << "a default for each option";
    for (std::size_t i = 0; i < table.size(); ++i) {
        const HostOptionEntry& entry = table[i];
        EXPECT_EQ(option_defaults()[i].name, entry.name) << "the defaults in the table's order";
        // The line break and indent in front, and the line break added in the search, make the
        // head fill a whole line; otherwise --serve would also be found inside --serve-control.
        std::string head = "\n    " + std::string(entry.name);
        if (!entry.value_name.empty()) {
            head += " " + std::string(entry.value_name);
        }
        EXPECT_NE(page.find(head + "\n"), std::string::npos) << entry.name;
        EXPECT_NE(flat.find(squeezed(std::string(entry.help)) + ". Default: " +
                            squeezed(std::string(option_defaults()[i].default_text)) + "."),
                  std::string::npos)
            << entry.name;
    }
    for (const char* line : {"\n    -h, --help\n", "\n    --version\n"}) {
        EXPECT_NE(page.find(line), std::string::npos) << line;
    }
    EXPECT_EQ(page.find("Excludes"), std::string::npos);
    std::istringstream lines(page);
    for (std::string line; std::getline(lines, line);) {
        // The size counts bytes, so a character outside ASCII uses up more than one of the 79.
        EXPECT_LE(line.size(), 79U) << line;
    }
}

// The defaults the page names are the model's and the parser's own.
TEST(ManualPage, DefaultsAreTheMachinesOwn) {
    // The printed text is parsed back and compared as a value, so a changed constant in the
    // board's configuration fails here until the page follows.
    EXPECT_EQ(parse_hex16(default_of("--board-address")),
              machine::AdDaBoardConfig::kDefaultBaseAddress);
    std::string error;
    EXPECT_EQ(parse_duration(default_of("--conversion-time"), &error),
              machine::AdDaBoardConfig::kDefaultConversionTime);
    std::string inputs;
    const auto sources = machine::default_signal_sources();
    // Builds the text the page should show from the machine's own sources: "0=" and the first
    // source, then a space, "1=" and the second, and so on.
    for (std::size_t n = 0; n < sources.size(); ++n) {
        inputs += (n == 0 ? "" : " ") + std::to_string(n) + "=" + sources[n].text;
    }
    EXPECT_EQ(default_of("--input"), inputs);
}

// Tries each value from 0 to 255 as a kind and skips those without a form, so a kind that gains a
// form is tested with no list to keep here. Each example must parse back to the very kind it
// illustrates, and its form must appear in the page.
TEST(ManualPage, EachKindOfSourceHasAFormWhoseExampleParses) {
    const std::string flat = squeezed(help_page());
    int forms = 0;
    for (unsigned value = 0; value <= 0xFF; ++value) {
        const auto kind = static_cast<machine::SignalSource::Kind>(value);
        if (const std::optional<ManualForm> form = generator_form(kind)) {
            ++forms;
            std::string error;
            const std::optional<SourceWords> words = parse_source_words(form->example, &error);
            ASSERT_TRUE(words.has_value()) << form->example << ": " << error;
            EXPECT_EQ(words->kind, SourceWords::Kind::generator) << form->example;
            EXPECT_EQ(words->generator.kind, kind) << form->example;
            EXPECT_NE(flat.find(std::string(form->form)), std::string::npos) << form->form;
        }
    }
    // The same check for the kinds of SourceWords itself, where the loop above went through the
    // machine's generators.
    for (unsigned value = 0; value <= 0xFF; ++value) {
        const auto kind = static_cast<SourceWords::Kind>(value);
        if (const std::optional<ManualForm> form = host_source_form(kind)) {
            ++forms;
            std::string error;
            const std::optional<SourceWords> words = parse_source_words(form->example, &error);
            ASSERT_TRUE(words.has_value()) << form->example << ": " << error;
            EXPECT_EQ(words->kind, kind) << form->example;
            EXPECT_NE(flat.find(std::string(form->form)), std::string::npos) << form->form;
        }
    }
    // Without a lower bound the test would pass even if no kind had a form. The count runs over
    // both loops.
    EXPECT_GE(forms, 9);
}

// Here a kind without a line is marked by an empty form, not by an empty optional. An example must
// give exactly one action, so that its kind can be compared without doubt.
TEST(ManualPage, EachScriptLineHasAFormWhoseExampleParses) {
    const std::string flat = squeezed(help_page());
    int forms = 0;
    for (unsigned value = 0; value <= 0xFF; ++value) {
        const auto kind = static_cast<ScriptAction::Kind>(value);
        const ManualForm form = script_line_form(kind);
        if (form.form.empty()) {
            continue;
        }
        ++forms;
        std::string error;
        const std::optional<Script> script = parse_script(form.example, &error);
        ASSERT_TRUE(script.has_value()) << form.example << ": " << error;
        ASSERT_EQ(script->actions.size(), 1U) << form.example;
        EXPECT_EQ(script->actions[0].kind, kind) << form.example;
        EXPECT_NE(flat.find(std::string(form.form)), std::string::npos) << form.form;
    }
    EXPECT_GE(forms, 8);
    // The wait line is looked for by its text alone, apart from the loop over action kinds.
    EXPECT_NE(flat.find("wait DURATION"), std::string::npos);
}

}  // namespace
}  // namespace host

namespace host {
namespace {

// Both texts of each format, for replay and for recording, must be in the page, so a row added to
// the table is covered without a change here.
TEST(ManualPage, DescribesEveryFileFormatFromItsTable) {
    const std::string flat = support::squeezed(help_page());
    for (const FileFormat& format : file_formats()) {
        EXPECT_NE(flat.find(support::squeezed(std::string(format.replayed))), std::string::npos)
            << format.name;
        EXPECT_NE(flat.find(support::squeezed(std::string(format.recorded))), std::string::npos)
            << format.name;
    }
}

}  // namespace
}  // namespace host
