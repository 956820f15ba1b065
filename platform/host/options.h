// Host command line. Options the host understands are taken out; everything else goes to the system's
// entry unchanged. host::connectStandIns (connect.h) hands the stand-ins what they need of them.
#pragma once
#include <cstdint>
#include <string>

namespace host {

struct Options {
    std::string disc;       // --disc DIR: the folder laid out like the console disc
    std::string memcard;    // --memcard DIR: memory card in slot 1
    bool headless = true;   // --headless: no window, no audio device
    bool realClock = false; // --clock virtual|real (default: real with a window, virtual headless)
    uint64_t frames =
        0; // --frames N: stop after N displayed fields (50 a second); 0 = run on; at most 2^32 - 1
    std::string screenshot;    // --screenshot FILE.png: the display at the end of the run
    uint64_t screenshotAt = 0; // --screenshot-at N: the screenshot at field N instead (0 = at the end)
    std::string dumpFrames;    // --dump-frames DIR: one PNG per flipped frame
    std::string frameHashes;   // --frame-hashes FILE: a line "FIELD HASH" per flipped frame (64-bit FNV-1a)
    std::string padScript;     // --pad-script FILE: timed pad states instead of live input
    std::string audioOut;      // --audio-out FILE.wav: the mix, written as a WAV file
    uint32_t arenaMiB = 96;    // --arena-mib N: size of the system's heap arena, 4 to 128
};

// The settings in force. Before parseOptions they are the test defaults: headless, virtual clock, the
// disc named by $KV_TEST_DISC (else the build's sample disc).
Options& options();

// Parses argv. Host options are removed; the remaining arguments (argv[0] first) are left in argv and their
// count returned. On a bad option (an unknown one beginning with "--", a missing value, a number that is
// not all digits or out of its range) prints a message naming it and returns -1.
int parseOptions(int argc, char** argv);

// Where the memory card lives by default: $XDG_DATA_HOME/rq02/memcard, else ~/.local/share/rq02/memcard.
std::string defaultMemcardDir();
// The sample disc of the build tree.
std::string defaultDiscDir();

void printUsage(const char* argv0);

} // namespace host
