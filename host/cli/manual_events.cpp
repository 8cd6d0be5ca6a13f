/*
 * Fills a section handed in by the caller: prose paragraphs first, then the two alarm forms as
 * entries, then a command line to type. The prose sits in a constant table and is copied into the
 * section piece by piece. The section's title and its place on the page are the caller's choice;
 * manual_document() puts it between the script lines and the durations.
 */
#include "host/cli/manual_events.h"

#include <array>
#include <string>

namespace host {

namespace {

// Adjacent literals join into one paragraph and commas separate them, so a dropped comma would
// merge two paragraphs and leave the last element an empty view. A sixth paragraph does not
// compile until the count is raised. Joining adds no blank, so a piece that breaks between words
// carries its own.
constexpr std::array<std::string_view, 5> kParagraphs{
    "An alarm watches one input on every conversion the board makes of it, in machine time, "
    "so a headless run gives the same alarms each time. It is raised once the input has stayed "
    "beyond its limit for the delay, and cleared when the input comes back past the dead band; "
    "each change is one line on stderr (tova: alarm ch1 > 4.50 V raised at 12.345 s (4.62 V)), a "
    "line of the event log; the window's title counts the alarms "
    "raised and the panel marks each input's pen (ch1> high, ch1< low).",
    "INPUT is ch1..ch8 (board inputs 0..7) or an input's name=. A LIMIT or an AMOUNT is a "
    "number and its unit: the input's own (scale=LOW..HIGH:UNIT), V or mV (the input's volts with "
    "a range=, else the board's 0..5 V), code (0..255). A high alarm (>) clears at or below LIMIT "
    "- "
    "band, a low one (<) at or above LIMIT + band. A limit no code can cross, or a band that "
    "would never let the alarm clear, is refused.",
    "The event log (--events FILE) has one JSON object a line (JSON Lines), written as it "
    "happens: \"t\" is the machine time in seconds since power-on, \"event\" one of start (with "
    "\"utc\", \"program\" and \"alarms\"), alarm (\"change\" raised or cleared, \"alarm\", "
    "\"input\", \"board_input\", \"limit\", \"unit\", \"value\", \"code\"), alarm_added, mark "
    "(\"text\", \"from\" script or window), action (\"outcome\" started, done, failed, killed or "
    "skipped, with its \"reason\") and end (\"utc\", \"outcome\"). Only start and end hold the "
    "wall clock, so the same run gives the same lines between them.",
    "--on-alarm runs its program when an alarm is raised, never more than one at a time for "
    "each alarm, standard input from /dev/null, standard output on the host's standard error, "
    "with ALARM (the word), ALARM_STATE, ALARM_INPUT (0..7), ALARM_NAME, ALARM_LIMIT, "
    "ALARM_UNIT, ALARM_VALUE, ALARM_CODE, ALARM_TIME (machine seconds) and ALARM_UTC in its "
    "environment. One that runs past --on-alarm-limit is killed with the processes it started; "
    "a failure is one line on stderr and in the log. The run's end waits for a program still "
    "running, at most until its limit.",
    "In the window, SHIFT+F12 opens a prompt for a mark in the title: type the text, Enter adds "
    "it at that moment, Esc drops it.",
};

}  // namespace

void add_events(ManualSection& section) {
    for (const std::string_view paragraph : kParagraphs) {
        // The explicit copy is needed: a string_view does not convert to a std::string by itself.
        section.paragraph(std::string(paragraph));
    }
    // In the example the alarm clears at or below 4.5 - 0.1 = 4.4 V, so a reading of 4.45 V leaves
    // it raised.
    section.entry("INPUT>LIMIT[,band=AMOUNT][,for=DURATION]",
                  "Raised above LIMIT, once it has been above for DURATION. Example: --alarm "
                  "ch1>4.5V,band=0.1V,for=200ms");
    // The low form adds the band instead: this example clears at code 20 + 5 = 25 or above.
    section.entry("INPUT<LIMIT[,band=AMOUNT][,for=DURATION]",
                  "Raised below LIMIT. Example: --alarm ch3<20code,band=5code");
    // The status is typed out here, while EXIT STATUS prints kExitAlarm for the same option; a new
    // value for the constant has to be carried into this text by hand.
    section.command("tova --headless --alarm 'ch1>4.5V,for=1s' --exit-on-alarm",
                    "Runs until input 0 has stayed above 4.5 V for a second, then ends with exit "
                    "status 122.");
}

}  // namespace host
