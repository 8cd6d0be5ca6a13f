/*
 * Writes the parts of the manual that depend on which program is described: its files and its
 * examples, with the environment variables ahead of them. manual_document() decides between the
 * recorder and the board test once and passes the answer in as board_test. The first function
 * opens its own two sections on the page, while the second fills one that the caller has opened.
 */
#include "host/cli/manual_sections.h"

#include "machine/text/unifont.h"

namespace host {

void add_environment_and_files(ManualDocument& page, bool board_test) {
    // This reference must not be used once FILES is opened below: the sections are a vector, and
    // growing it can move them. Both entries are therefore added first.
    ManualSection& environment = page.section("ENVIRONMENT");
    environment.entry("XDG_CONFIG_HOME",
                      "Where the per-user program directory is made, as tova below it; "
                      "$HOME/.config when unset, empty or not an absolute path.");
    environment.entry("DISPLAY, WAYLAND_DISPLAY",
                      "The display the window opens on; without one only --headless runs.");

    ManualSection& files = page.section("FILES");
    // Held in a string because both branches end up with it: the board test as the start of a
    // paragraph, the recorder at the end of an entry. The blank between the sentences belongs to
    // the text joined to it.
    const std::string program_directory =
        "The program's own directory (A:\\) is the one --program-dir names; without it, the "
        "directory of the executable when the user may write there and it is neither a bin/ "
        "directory nor below /usr or /opt (a build tree, a folder of one's own); otherwise "
        "$XDG_CONFIG_HOME/tova, made when first needed.";
    if (board_test) {
        files.paragraph(program_directory + " boardtest keeps nothing there.");
    } else {
        files.entry("TOVA.BCF",
                    "The settings TOVA saves on ESC and loads at start, in the program's own "
                    "directory. " +
                        program_directory);
        files.entry("tova-print-NNN.raw",
                    "A printout's raw PR-201 byte stream, a new number for each run, in the "
                    "--cwd directory unless --printer names the file.");
    }
    // Asked of the text screen's own code and not typed out, so the page names the directory that
    // code reports. The slash is added below. The entry is the same for both programs.
    const std::string fonts = machine::text::unifont_directory();
    files.entry(fonts + "/unifont.hex, " + fonts + "/unifont_jp.hex",
                "The glyphs of the text screen, from GNU Unifont (Debian's unifont package).");
}

void add_examples(ManualSection& section, bool board_test) {
    if (board_test) {
        // The line to type comes first in the call, but the page shows it after its explanation,
        // which is why the explanation ends in a colon.
        section.command("boardtest",
                        "The board's test program in a window, on the simulated "
                        "board; keys 1..4 raise the D/A outputs:");
        // Code 128 of 255 is about 2.51 V on the board's 5 V scale.
        section.command(
            "boardtest --headless --run-for 1s --input 0=const:128 --text-dump "
            "board.txt",
            "Input 0 held at half scale, the screen as text after one second:");
        section.command("boardtest --board none --headless --run-for 1s",
                        "No board on the bus: the program says so and ends with exit status 1:");
        // Leaves before the recorder's examples, so the two lists never mix.
        return;
    }
    section.command("tova", "The recorder in a window, on the simulated board:");
    section.command("tova --headless --run-for 10s --screenshot sweep.png",
                    "Ten seconds of machine time without a window, then the screen as a "
                    "picture:");
    // Channels count from 0, so #1 is the second, the right one of a stereo file.
    section.command("tova --input 0=file:take.wav#1 --record run.csv",
                    "Input 0 replayed from the right channel of a WAV file, every conversion "
                    "recorded:");
    section.command("tova --realtime --serve 0",
                    "Headless at the wall clock, shown to a browser on this machine at a free "
                    "port, its address told on stderr:");
    // lab-a is the option's value. 10D0 is the first word that is no host option, so it goes to
    // the program as its command tail.
    section.command("tova --program-dir lab-a 10D0",
                    "The settings kept in a folder of one's own, the board at base address "
                    "10D0:");
}

}  // namespace host
