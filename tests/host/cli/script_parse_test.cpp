/*
 * Checks how script text becomes a list of timed actions. parse_script() works on text in memory
 * and gives back either the actions or nothing, with an error that begins with the number of the
 * line at fault. load_script() takes a path instead, and also refuses a file it cannot read and
 * actions whose output files could not be written. The DOS and board tests look further into an
 * action, at the fault or the setting read from the rest of its line.
 */
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>

#include "host/cli/script.h"

namespace {

using Kind = host::ScriptAction::Kind;

TEST(Script, ActionsTakeTheTimeOfTheWaitsBeforeThem) {
    std::string error;
    const std::optional<host::Script> script = host::parse_script(
        "# start-up\n"
        "\n"
        "screenshot start.png\n"
        "wait 120ms\n"
        "  key ESC  \r\n"
        "key a\n"
        "key 0x1b\n"
        "key SHIFT-F3\n"
        "wait 1.5s\n"
        "type 10 Hz\n"
        "text screen.txt\n"
        "state s.json\n"
        "board silent on\n"
        "wait 10us\n"
        "quit",
        &error);
    // ASSERT leaves the test here, because the lines below dereference the optional.
    ASSERT_TRUE(script.has_value()) << error;
    struct Expected {
        Kind kind;
        // Time from the start of the script, not from the action before.
        machine::Duration at;
        int line;
        // Empty for key actions, whose key is held in the action's key field and is checked after
        // the loop.
        const char* argument;
    };
    const Expected expected[] = {
        {Kind::screenshot, machine::Duration{0}, 3, "start.png"},
        {Kind::key, machine::milliseconds(120), 5, ""},
        {Kind::key, machine::milliseconds(120), 6, ""},
        {Kind::key, machine::milliseconds(120), 7, ""},
        {Kind::key, machine::milliseconds(120), 8, ""},
        {Kind::type, machine::milliseconds(1620), 10, "10 Hz"},
        {Kind::text, machine::milliseconds(1620), 11, "screen.txt"},
        {Kind::state, machine::milliseconds(1620), 12, "s.json"},
        {Kind::board, machine::milliseconds(1620), 13, "silent on"},
        {Kind::quit, machine::milliseconds(1620) + machine::microseconds(10), 15, ""},
    };
    // The sizes must agree before the loop, which indexes both lists with the same i.
    ASSERT_EQ(script->actions.size(), std::size(expected));
    for (std::size_t i = 0; i < std::size(expected); ++i) {
        const host::ScriptAction& action = script->actions[i];
        EXPECT_EQ(action.kind, expected[i].kind) << i;
        EXPECT_EQ(action.at, expected[i].at) << i;
        EXPECT_EQ(action.line, expected[i].line) << i;
        EXPECT_EQ(action.argument, expected[i].argument) << i;
    }
    using machine::text::KeyPress;
    // Index 0 is the screenshot, so the four keys are actions 1 to 4. ESC and 0x1b are two
    // spellings of the same press, a plain byte, while SHIFT-F3 has no byte and becomes a PcKey.
    EXPECT_EQ(script->actions[1].key, KeyPress{std::uint8_t{0x1B}});
    EXPECT_EQ(script->actions[2].key, KeyPress{std::uint8_t{'a'}});
    EXPECT_EQ(script->actions[3].key, KeyPress{std::uint8_t{0x1B}});
    EXPECT_EQ(script->actions[4].key, KeyPress{machine::text::PcKey::shift_f3});
}

// The argument is held already converted: the six UTF-8 bytes after "type " become three, B1 for
// the katakana and 92 8D for the double-byte character.
TEST(Script, TypesUtf8TextAsCodePage932) {
    std::string error;
    // "ｱ" (half-width katakana, one byte) and "注" (a double-byte character).
    const std::optional<host::Script> script =
        host::parse_script("type \xEF\xBD\xB1\xE6\xB3\xA8", &error);
    ASSERT_TRUE(script.has_value()) << error;
    EXPECT_EQ(script->actions[0].argument, "\xB1\x92\x8D");
}

struct BadLine {
    // A string_view with a given length can carry a NUL inside the script. A plain C string would
    // end there, and the case for control character 0x00 would not reach the parser.
    std::string_view text;
    // The start of the expected error; the parser may say more after it.
    const char* message;
};

TEST(Script, ABadLineNamesItsNumberAndWhatIsWrong) {
    const BadLine cases[] = {
        {"wait 1s\nfly away", "script:2: unknown action 'fly'"},
        {"wait", "script:1: 'wait' needs a duration"},
        {"wait 12", "script:1: duration '12' needs a unit"},
        {"wait 1s extra", "script:1: 'wait' takes one duration (e.g. wait 120ms), not '1s extra'"},
        {"# c\nwait -1s", "script:2: duration '-1s' must be a number"},
        {"key", "script:1: 'key' needs a key"},
        {"key NOSUCHKEY", "script:1: "},
        {"type", "script:1: 'type' needs text"},
        {"screenshot", "script:1: 'screenshot' needs a file name"},
        {"text", "script:1: 'text' needs a file name"},
        {"state", "script:1: 'state' needs a file name"},
        {"board", "script:1: 'board' needs a command"},
        {"quit now", "script:1: 'quit' takes nothing"},
        {"type \xFF", "script:1: the text to type cannot be written in code page 932"},
        {"wait 9000000s\nwait 9000000s", "script:2: the script runs past the end"},
        {"wait 1s\ntype a\x01 b", "script:2: a control character (0x01)"},
        {std::string_view("wait 10ms\0\n", 11), "script:1: a control character (0x00)"},
        {"key \x1B", "script:1: a control character (0x1B)"},
    };
    for (const BadLine& c : cases) {
        std::string error;
        EXPECT_FALSE(host::parse_script(c.text, &error).has_value()) << c.text;
        // rfind() with position 0 can match only at the very start, so this asks whether the error
        // begins with the message.
        EXPECT_EQ(error.rfind(c.message, 0), 0u) << c.text << " gave: " << error;
    }
}

// A critical error named without a kind is not_ready, and "any" leaves the file call unset. Runs
// of spaces between the words count as one separator.
TEST(Script, DosLinesNameTheirFault) {
    using Fault = host::DosFault;
    using Call = machine::Dos::FileCall;
    struct Case {
        const char* line;
        Fault::Kind kind;
        // Empty for "off" and for the other kinds of fault; "disk-full 40" gives 40.
        std::optional<std::uint64_t> free_bytes;
        bool on;
        // The file call that is to fail; empty where no single call was named.
        std::optional<Call> at;
        machine::Dos::CriticalError error;
    };
    const auto not_ready = machine::Dos::CriticalError::not_ready;
    // The cases are compared in full, so a field that a line does not mention must keep its
    // default too.
    for (const Case c : {
             Case{"dos disk-full 40", Fault::Kind::disk_full, 40, false, {}, not_ready},
             Case{"dos disk-full off", Fault::Kind::disk_full, std::nullopt, false, {}, not_ready},
             Case{"dos write-failure on", Fault::Kind::write_failure, {}, true, {}, not_ready},
             Case{"dos critical-error any", Fault::Kind::critical_error, {}, false, {}, not_ready},
             Case{"dos critical-error delete write-protect",
                  Fault::Kind::critical_error,
                  {},
                  false,
                  Call::remove,
                  machine::Dos::CriticalError::write_protected},
             Case{"dos  critical-error   rename",
                  Fault::Kind::critical_error,
                  {},
                  false,
                  Call::rename,
                  not_ready},
         }) {
        std::string error;
        const std::optional<host::Script> script = host::parse_script(c.line, &error);
        ASSERT_TRUE(script.has_value()) << c.line << ": " << error;
        // at() throws on an empty list, where [] would be undefined behaviour.
        const host::ScriptAction& action = script->actions.at(0);
        EXPECT_EQ(action.kind, host::ScriptAction::Kind::dos) << c.line;
        EXPECT_EQ(action.dos_fault.kind, c.kind) << c.line;
        EXPECT_EQ(action.dos_fault.free_bytes, c.free_bytes) << c.line;
        EXPECT_EQ(action.dos_fault.on, c.on) << c.line;
        EXPECT_EQ(action.dos_fault.at, c.at) << c.line;
        EXPECT_EQ(action.dos_fault.error, c.error) << c.line;
    }
    std::string error;
    // The surplus word makes the whole line unknown: the error quotes everything after "dos", not
    // just the word that is too much.
    EXPECT_FALSE(host::parse_script("dos critical-error open now\n", &error).has_value());
    EXPECT_NE(error.find("script:1: 'critical-error open now' is not a DOS fault"),
              std::string::npos)
        << error;
}

TEST(Script, AMissingFileIsReported) {
    std::string error;
    EXPECT_FALSE(host::load_script("/nonexistent/script.txt", &error).has_value());
    EXPECT_NE(error.find("cannot read"), std::string::npos);
}

// The path exists, so this needs another message than the one for a missing file.
TEST(Script, ADirectoryIsNoScript) {
    std::string error;
    EXPECT_FALSE(host::load_script(std::filesystem::temp_directory_path().string(), &error));
    EXPECT_NE(error.find("is a directory"), std::string::npos) << error;
}

// The outputs are checked while loading, so a bad path is found before the actions ahead of it
// have run. The faulty action follows two good lines, hence the 3 in the messages.
TEST(Script, FilesItCannotWriteAreRefusedBeforeTheRun) {
    // The process id keeps test processes that run at the same time from writing each other's
    // script.
    const std::filesystem::path file =
        std::filesystem::temp_directory_path() / ("r4_script_" + std::to_string(::getpid()));
    struct Case {
        std::string line;
        const char* message;
    };
    const Case cases[] = {
        {"screenshot /nonexistent/dir/a.png", "script:3: cannot write '/nonexistent/dir/a.png'"},
        {"text " + std::filesystem::temp_directory_path().string(), "script:3: '"},
        {"state /nonexistent/s.json", "script:3: cannot write"},
        {"screenshot shot.jpg", "script:3: 'shot.jpg' is no .png name"},
    };
    for (const Case& c : cases) {
        // The temporary stream is closed at the end of this statement, so the text is on disk
        // before load_script() reads it. Opening it again for the next case truncates the file.
        std::ofstream(file) << "wait 1ms\nkey a\n" << c.line << "\n";
        std::string error;
        EXPECT_FALSE(host::load_script(file.string(), &error).has_value()) << c.line;
        EXPECT_EQ(error.rfind(c.message, 0), 0u) << c.line << " gave: " << error;
    }
    // Reached even when a case fails, as the loop uses EXPECT, which does not leave the test.
    std::filesystem::remove(file);
}

}  // namespace

namespace {

// The words are checked while parsing, but a source is not opened yet: the file and the pipe named
// here do not exist, and their lines are still accepted. A bad setting, value or input number is
// refused at once, with its line number.
TEST(Script, BoardLinesAreReadIntoTheirSettingsAtOnce) {
    using Setting = machine::BoardSetting::Kind;
    using Source = host::SourceWords::Kind;
    struct Case {
        const char* line;
        Setting setting;
        // Compared only for input settings, as is source; the other rows hold fillers.
        std::size_t input;
        Source source;
    };
    for (const Case c : {
             Case{"board silent on", Setting::silent, 0, Source::generator},
             Case{"board conversion-time 40us", Setting::conversion_time, 0, Source::generator},
             Case{"board address 10D0", Setting::address, 0, Source::generator},
             Case{"board input 3=sine:5", Setting::input, 3, Source::generator},
             Case{"board input 6=file:/no/such/take.wav#1", Setting::input, 6, Source::file},
             Case{"board input 7=pipe:/no/such/fifo", Setting::input, 7, Source::pipe},
         }) {
        std::string error;
        const std::optional<host::Script> script = host::parse_script(c.line, &error);
        ASSERT_TRUE(script.has_value()) << c.line << ": " << error;
        const host::BoardWords& board = script->actions.at(0).board;
        EXPECT_EQ(board.setting.kind, c.setting) << c.line;
        EXPECT_FALSE(board.opened) << c.line << ": nothing is read before the run is readied";
        if (c.setting == Setting::input) {
            EXPECT_EQ(board.setting.input, c.input) << c.line;
            EXPECT_EQ(board.source.kind, c.source) << c.line;
        }
    }
    const std::pair<const char*, const char*> bad[] = {
        {"wait 1s\nboard loud on", "script:2: board: unknown setting \"loud\""},
        {"board silent maybe", "script:1: board silent: expected on or off"},
        {"board input 9=sine:1", "script:1: board input: expected N=SOURCE"},
        {"board input 2=sine", "script:1: board input 2: "},
        {"board address FFFA", "script:1: board address: 'FFFA' is no"},
    };
    for (const auto& [text, message] : bad) {
        std::string error;
        EXPECT_FALSE(host::parse_script(text, &error).has_value()) << text;
        EXPECT_EQ(error.rfind(message, 0), 0U) << text << " gave: " << error;
    }
}

}  // namespace
