/*
 * Runs argument lists through host::parse_command_line and checks which words become host options,
 * which become the DOS command tail, and which are refused. The parse helper puts the program name
 * in front, and the tests read the result: options is set on success, while help and refusals
 * leave it empty and fill out or err with an exit code. Because of that, tests assert that options
 * is set before they look inside it, and print err when it is not. The last test calls
 * host::make_command_tail directly, to reach its length limit and character conversion without the
 * option parser.
 */
#include <gtest/gtest.h>

#include <vector>

#include "host/cli/options.h"
#include "host/common/exit_codes.h"

namespace {

// Takes the arguments without the program name, which is added here as argv[0]. Unlike the argv of
// main, the array has no null entry after the last argument, so only the count marks its end.
host::ParsedCommandLine parse(std::vector<const char*> args) {
    args.insert(args.begin(), "tova");
    return host::parse_command_line(static_cast<int>(args.size()), args.data(), "tova");
}

// The expected tail is spelled out in full, with the space before each word and the closing
// carriage return, so a case also fixes the exact bytes the program would see.
struct TailCase {
    std::vector<const char*> args;
    const char* tail;
};

// Each word of the tail gets one space in front and the whole ends in a carriage return, so no
// words at all give just "\r". An empty argument still adds its space, which is why "a", "", "b"
// give two spaces between a and b. A "--" ends the host options and is itself dropped, so the
// "--run-for 2s" after it goes to the program.
TEST(CommandLine, SplitsHostOptionsFromTheCommandTail) {
    const TailCase cases[] = {
        {{}, "\r"},
        {{"10D0"}, " 10D0\r"},
        {{"--headless", "10D0"}, " 10D0\r"},
        {{"--headless", "--run-for", "2s", "10D0"}, " 10D0\r"},
        {{"--run-for=2s", "10D0", "x"}, " 10D0 x\r"},
        {{"--", "d0"}, " d0\r"},
        {{"--headless", "--", "--run-for", "2s"}, " --run-for 2s\r"},
        {{"--headless", "--"}, "\r"},
        // Everything after the first word that is no host option belongs to the program.
        {{"10D0", "--headless"}, " 10D0 --headless\r"},
        {{"--input", "0=const:5", "a", "", "b"}, " a  b\r"},
    };
    for (const TailCase& c : cases) {
        const host::ParsedCommandLine parsed = parse(c.args);
        ASSERT_TRUE(parsed.options.has_value()) << parsed.err;
        EXPECT_EQ(parsed.options->command_tail, c.tail);
    }
}

// Gives many options in one line, so it also shows that they do not disturb each other.
// --no-printer cannot join them, because it is refused together with --printer; it has its own
// test, as do --realtime and --serve. The directories given are "/" and "/tmp", since the parser
// refuses one that does not exist.
TEST(CommandLine, ReadsEveryOption) {
    const host::ParsedCommandLine parsed =
        parse({"--headless",    "--run-for",       "1.5s",        "--script",
               "s.txt",         "--screenshot",    "a.png",       "--text-dump",
               "t.txt",         "--state-dump",    "s.json",      "--printer",
               "p.raw",         "--printout-png",  "p.png",       "--board",
               "none",          "--board-address", "10D0",        "--input",
               "3=sine:50",     "--input",         "7=const:128", "--conversion-time",
               "2ms",           "--program-dir",   "/",           "--cwd",
               "/tmp",          "--grcg",          "off",         "--gdc-5mhz",
               "--timer-clock", "1.9968",          "--scale",     "3",
               "--smooth",      "--stats",         "--panel",     "--window-shot",
               "w.png"});
    ASSERT_TRUE(parsed.options.has_value()) << parsed.err;
    const host::HostOptions& o = *parsed.options;
    EXPECT_TRUE(o.headless);
    EXPECT_FALSE(o.realtime);
    // A fraction is allowed with a unit: 1.5s is kept as 1500 ms.
    EXPECT_EQ(o.run_for, machine::milliseconds(1500));
    EXPECT_EQ(o.script_path, "s.txt");
    EXPECT_EQ(o.screenshot_path, "a.png");
    EXPECT_EQ(o.text_dump_path, "t.txt");
    EXPECT_EQ(o.state_dump_path, "s.json");
    EXPECT_EQ(o.printer_path, "p.raw");
    EXPECT_EQ(o.printout_png_path, "p.png");
    EXPECT_TRUE(o.panel);
    EXPECT_EQ(o.window_shot_path, "w.png");
    EXPECT_FALSE(o.board_fitted);
    // The text 10D0 is read as hexadecimal without needing a prefix.
    EXPECT_EQ(o.board_address, std::uint16_t{0x10D0});
    // --input may be repeated: each use adds an entry, in the order given, with the number before
    // "=" split from the source text after it.
    ASSERT_EQ(o.inputs.size(), 2u);
    EXPECT_EQ(o.inputs[0].input, 3);
    EXPECT_EQ(o.inputs[0].source, "sine:50");
    EXPECT_EQ(o.inputs[1].input, 7);
    EXPECT_EQ(o.conversion_time, machine::milliseconds(2));
    EXPECT_EQ(o.program_dir, "/");
    EXPECT_EQ(o.cwd, "/tmp");
    EXPECT_FALSE(o.grcg);
    EXPECT_TRUE(o.gdc_5mhz);
    EXPECT_TRUE(o.timer_clock_1_9968mhz);
    EXPECT_EQ(o.scale, 3);
    EXPECT_TRUE(o.smooth);
    EXPECT_TRUE(o.stats);
    // Every word was taken as an option or as an option's value, so nothing is left for the
    // program but the carriage return.
    EXPECT_EQ(o.command_tail, "\r");
}

// With no arguments, the optional fields stay empty rather than holding a default value, so later
// code can tell "not given" from a value the user typed.
TEST(CommandLine, DefaultsDescribeThePlainMachine) {
    const host::ParsedCommandLine parsed = parse({});
    ASSERT_TRUE(parsed.options.has_value());
    const host::HostOptions& o = *parsed.options;
    EXPECT_FALSE(o.headless);
    EXPECT_FALSE(o.run_for.has_value());
    EXPECT_TRUE(o.board_fitted);
    EXPECT_FALSE(o.board_address.has_value());
    EXPECT_TRUE(o.grcg);
    EXPECT_FALSE(o.gdc_5mhz);
    EXPECT_FALSE(o.timer_clock_1_9968mhz);
    // Zero lies outside the 1..16 that --scale accepts, so it cannot be mistaken for a scale the
    // user chose.
    EXPECT_EQ(o.scale, 0);
    EXPECT_FALSE(o.no_printer);
}

TEST(CommandLine, NoPrinterDetachesThePrinter) {
    const host::ParsedCommandLine parsed = parse({"--no-printer"});
    ASSERT_TRUE(parsed.options.has_value()) << parsed.err;
    EXPECT_TRUE(parsed.options->no_printer);
}

// A port alone is enough for --serve; the host part then falls back to loopback, so other
// computers cannot reach the view unless an address is given.
TEST(CommandLine, ServeListensOnLoopbackUnlessAnAddressIsGiven) {
    const host::ParsedCommandLine parsed = parse({"--serve", "8080", "--serve-control"});
    ASSERT_TRUE(parsed.options.has_value()) << parsed.err;
    ASSERT_TRUE(parsed.options->serve.has_value());
    EXPECT_EQ(parsed.options->serve->host, "127.0.0.1");
    EXPECT_EQ(parsed.options->serve->port, 8080);
    EXPECT_TRUE(parsed.options->serve_control);
    EXPECT_TRUE(parsed.options->serve_token.empty());  // made at the start
    EXPECT_FALSE(parse({}).options->serve.has_value());
}

// --realtime sets headless as well, though --headless is not on the line.
TEST(CommandLine, RealtimeRunsHeadless) {
    const host::ParsedCommandLine parsed = parse({"--realtime"});
    ASSERT_TRUE(parsed.options.has_value());
    EXPECT_TRUE(parsed.options->headless);
    EXPECT_TRUE(parsed.options->realtime);
}

TEST(CommandLine, AcceptsHexAddressesWithOrWithoutPrefix) {
    for (const char* text : {"10d0", "0x10D0", "10D0"}) {
        const host::ParsedCommandLine parsed = parse({"--board-address", text});
        ASSERT_TRUE(parsed.options.has_value()) << text << ": " << parsed.err;
        EXPECT_EQ(parsed.options->board_address, std::uint16_t{0x10D0});
    }
    // The highest address taken: FFF9h + 6 is FFFFh, the last port there is. One higher, FFFAh,
    // would need port 10000h and is among the refused cases below.
    const host::ParsedCommandLine highest = parse({"--board-address", "FFF9"});
    ASSERT_TRUE(highest.options.has_value()) << highest.err;
    EXPECT_EQ(highest.options->board_address, std::uint16_t{0xFFF9});
}

// Only a part of the message is given, and it may stand anywhere in it; the loop checks the form
// shared by all messages.
struct BadCase {
    std::vector<const char*> args;
    const char* message_part;
};

TEST(CommandLine, RefusesBadOptionsWithOneLineAndExitCode2) {
    // One slash and 5000 letters make the 5001 bytes named in the expected message, which shows
    // the path cut short. The string must outlive the table of cases, which keeps only a pointer
    // to its characters.
    const std::string too_long_a_path = "/" + std::string(5000, 'd');
    const BadCase cases[] = {
        {{"--bogus"}, "--bogus"},
        {{"--run-for"}, "--run-for"},
        {{"--run-for", "2"}, "needs a unit"},
        {{"--run-for", "0s"}, "longer than 0"},
        {{"--conversion-time", "x"}, "--conversion-time"},
        {{"--board", "real"}, "neither sim nor none"},
        {{"--board-address", "G0"}, "hexadecimal"},
        {{"--board-address", "10000"}, "hexadecimal"},
        // The ports at base + 2 .. base + 6 would wrap onto port 0000.
        {{"--board-address", "FFFA"}, "0..FFF9"},
        {{"--board-address", "FFFF"}, "0..FFF9"},
        {{"--input", "8=const:1"}, "input 0..7"},
        {{"--input", "const:1"}, "N=SOURCE"},
        {{"--input", "1="}, "--input"},
        {{"--input", "1=wobble:3"}, "--input: "},
        {{"--grcg", "yes"}, "neither on nor off"},
        {{"--no-printer", "--printer", "p.raw"}, "--printer"},
        {{"--timer-clock", "8"}, "neither 2.4576 nor 1.9968"},
        {{"--scale", "0.5"}, "--scale"},
        {{"--scale", "17"}, "scale 1..16"},
        {{"--program-dir", "/nonexistent/dir"},
         "--program-dir: '/nonexistent/dir' is not a directory"},
        {{"--cwd", "/nonexistent/dir"}, "--cwd: '/nonexistent/dir' is not a directory"},
        {{"--program-dir", too_long_a_path.c_str()},
         "--program-dir: '/ddddddddddddddddddddddddddddddddddddddd...' is too long a path for the "
         "host (5001 bytes; at most 4095, 255 a name)"},
        // Outputs that could not be written at the end are refused before the run.
        {{"--screenshot", "/nonexistent/dir/a.png"},
         "--screenshot: cannot write '/nonexistent/dir/a.png': there is no directory"},
        {{"--text-dump", "/"}, "--text-dump: '/' is a directory"},
        {{"--state-dump", "/nonexistent/s.json"}, "--state-dump: cannot write"},
        {{"--printer", "/nonexistent/p.raw"}, "--printer: cannot write"},
        {{"--printout-png", "/proc/self/none/p.png"}, "--printout-png: cannot write"},
        // A picture is PNG whatever its name says: a name that says otherwise is refused.
        {{"--screenshot", "out.jpg"}, "--screenshot: 'out.jpg' is no .png name"},
        {{"--printout-png", "paper"}, "--printout-png: 'paper' is no .png name"},
        {{"--window-shot", "w.bmp"}, "--window-shot: 'w.bmp' is no .png name"},
        {{"--window-shot", "/nonexistent/dir/w.png"}, "--window-shot: cannot write"},
        {{"--serve", "http"}, "--serve: 'http' is not a port number"},
        {{"--serve", "example.org:80"}, "--serve: 'example.org' is not an IPv4 address"},
        {{"--serve-control"}, "--serve-control: --serve names where the browser view listens"},
        {{"--serve-token-file", "t"}, "--serve-token-file: --serve names where"},
        {{"--serve", "0", "--serve-token-file", "/nonexistent/token"},
         "--serve-token-file: /nonexistent/token: No such file or directory"},
    };
    // A refusal leaves options empty and returns the usage exit code. Its message starts with
    // "tova: " and holds no line break, not even at the end. Each case has at least one argument,
    // so args[0] can label a failure.
    for (const BadCase& c : cases) {
        const host::ParsedCommandLine parsed = parse(c.args);
        EXPECT_FALSE(parsed.options.has_value()) << c.args[0];
        EXPECT_EQ(parsed.exit_code, host::kExitUsage) << c.args[0];
        EXPECT_NE(parsed.err.find(c.message_part), std::string::npos) << parsed.err;
        EXPECT_EQ(parsed.err.find('\n'), std::string::npos) << parsed.err;
        EXPECT_EQ(parsed.err.rfind("tova: ", 0), 0u) << parsed.err;
    }
}

// Help also leaves options empty, yet its exit code is 0 and err is empty, so missing options
// alone do not mean a failure.
TEST(CommandLine, HelpGoesToStdoutWithTheExitCodes) {
    const host::ParsedCommandLine parsed = parse({"--help"});
    EXPECT_FALSE(parsed.options.has_value());
    EXPECT_EQ(parsed.exit_code, 0);
    EXPECT_TRUE(parsed.err.empty());
    EXPECT_NE(parsed.out.find("--run-for"), std::string::npos);
    EXPECT_NE(parsed.out.find("124"), std::string::npos);
    // One usage line, and it names the command tail.
    const std::string usage = "SYNOPSIS\n    tova [host options] [--] [DOS command tail]\n";
    const std::size_t first = parsed.out.find(usage);
    ASSERT_NE(first, std::string::npos) << parsed.out;
    // The search starts again just after the synopsis, so a second mention of the tail anywhere
    // later in the page fails the test.
    EXPECT_EQ(parsed.out.find("[DOS command tail]", first + usage.size()), std::string::npos)
        << parsed.out;
}

// The limit is 126 bytes before the carriage return, counting the space put before each word. A
// word of 125 letters therefore just fits, 1 + 125 + 1 = 127 bytes in all, and one of 126 is
// refused. From PSP offset 81h, 126 bytes put the carriage return at FFh, the last byte of the
// 256-byte PSP.
TEST(CommandTail, KeepsWithinThePspAndInCodePage932) {
    std::string error;
    const std::vector<std::string> longest{std::string(125, 'a')};
    EXPECT_EQ(host::make_command_tail(longest, &error)->size(), 127u);
    const std::vector<std::string> too_long{std::string(126, 'a')};
    EXPECT_FALSE(host::make_command_tail(too_long, &error).has_value());
    EXPECT_NE(error.find("at most 126"), std::string::npos);
    // A carriage return ends the tail, so one inside a word would cut off what follows it.
    EXPECT_FALSE(host::make_command_tail({"a\rb"}, &error).has_value());
    // Half-width katakana "ｱ" is one byte in code page 932.
    EXPECT_EQ(host::make_command_tail({"\xEF\xBD\xB1"}, &error), std::string(" \xB1\r"));
}

}  // namespace
