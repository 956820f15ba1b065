/*
 * Builds the host's settings from environment defaults and the command line. options() creates the
 * one shared Options object on first use, and parseOptions then overwrites its fields while
 * squeezing the host's own arguments out of argv. Defaults that depend on other options are
 * settled after the loop, so the order of the options on the command line does not matter; when
 * one is repeated, the last wins.
 */
#include "platform/host/options.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#ifndef KV_DEFAULT_DISC
#define KV_DEFAULT_DISC "build/disc"
#endif

namespace host {

std::string defaultDiscDir() {
    // A variable that is set but empty counts as unset.
    if (const char* e = std::getenv("KV_TEST_DISC"); e && *e) return e;
    return KV_DEFAULT_DISC;
}

std::string defaultMemcardDir() {
    if (const char* x = std::getenv("XDG_DATA_HOME"); x && *x) return std::string(x) + "/rq02/memcard";
    if (const char* h = std::getenv("HOME"); h && *h) return std::string(h) + "/.local/share/rq02/memcard";
    return "memcard";
}

Options& options() {
    // The lambda runs once, at the first call, so the environment is read then and later changes
    // to it have no effect.
    static Options* o = [] {
        static Options opts;
        opts.disc = defaultDiscDir();
        opts.memcard = defaultMemcardDir();
        return &opts;
    }();
    return *o;
}

void printUsage(const char* argv0) {
    std::fprintf(
        stderr,
        "usage: %s [--disc DIR] [--memcard DIR] [--headless] [--clock virtual|real] [--frames N]\n"
        "          [--screenshot FILE.png] [--screenshot-at N] [--dump-frames DIR] [--frame-hashes FILE]\n"
        "          [--pad-script FILE] [--audio-out FILE.wav]"
        " [--arena-mib N] [--help] [game arguments...]\n"
        "  --frames N: 0 (run on) to 4294967295 fields; --screenshot-at N: 1 to 4294967295, the\n"
        "  screenshot at that field; --arena-mib N: 4 to 128;\n"
        "  game arguments may not begin with --\n",
        argv0);
}

// A whole number of decimal digits only (no sign, no spaces) not above max.
static bool parseWhole(const char* s, uint64_t max, uint64_t* out) {
    // Null stands for a missing value, which lets the numeric options skip needValue and report
    // everything with their range message.
    if (!s || !*s) return false;
    uint64_t v = 0;
    for (const char* p = s; *p; ++p) {
        if (*p < '0' || *p > '9') return false;
        const uint64_t d = static_cast<uint64_t>(*p - '0');
        // Tests v * 10 + d > max without computing it. With max 128, "128" reaches v = 12, d = 8
        // and 12 > 12 fails, so it passes; "129" gives 12 > 11 and is refused. max must be at
        // least 9, or max - d would wrap.
        if (v > (max - d) / 10) return false; // past max, long before 64 bits overflow
        v = v * 10 + d;
    }
    *out = v;
    return true;
}

// The largest --frames: the field counter's 32 bits (about 2.7 years of fields).
constexpr uint64_t kMaxFrames = 0xFFFFFFFFu;
constexpr uint64_t kHeadlessFrames = 1500;
// main shifts the size left by 20 in 32 bits; 128 MiB is 134217728 bytes, which fits.
constexpr uint64_t kMinArenaMiB = 4, kMaxArenaMiB = 128;

int parseOptions(int argc, char** argv) {
    Options& o = options();
    // The struct defaults to headless for code that never parses a command line; a real run has a
    // window unless told otherwise.
    o.headless = false;
    bool clockGiven = false;
    bool framesGiven = false;
    // Options that take a path or name as they stand.
    const struct {
        const char* name;
        std::string Options::*field;
    } texts[] = {{"--disc", &Options::disc},
                 {"--memcard", &Options::memcard},
                 {"--screenshot", &Options::screenshot},
                 {"--dump-frames", &Options::dumpFrames},
                 {"--frame-hashes", &Options::frameHashes},
                 {"--pad-script", &Options::padScript},
                 {"--audio-out", &Options::audioOut}};
    // Next free slot for a kept argument. It never passes i, so compacting in place overwrites
    // only entries already read. "game --headless foo --frames 10" leaves "game foo" and returns
    // 2.
    int out = 1;
    for (int i = 1; i < argc; ++i) {
        const char* a = argv[i];
        const char* v = i + 1 < argc ? argv[i + 1] : nullptr;
        auto needValue = [&]() {
            if (!v) std::fprintf(stderr, "%s needs a value\n", a);
            return v != nullptr;
        };
        bool matched = false;
        for (const auto& t : texts) {
            if (std::strcmp(a, t.name)) continue;
            if (!needValue()) return -1;
            o.*t.field = v;
            // Steps over the value so that the loop does not take it for an argument of its own.
            ++i;
            matched = true;
        }
        if (matched) continue;
        uint64_t n = 0;
        if (!std::strcmp(a, "--headless")) {
            o.headless = true;
        } else if (!std::strcmp(a, "--clock")) {
            if (!needValue()) return -1;
            if (std::strcmp(v, "virtual") && std::strcmp(v, "real")) {
                std::fprintf(stderr, "--clock takes virtual or real, not '%s'\n", v);
                return -1;
            }
            o.realClock = !std::strcmp(v, "real");
            clockGiven = true;
            ++i;
        } else if (!std::strcmp(a, "--frames")) {
            if (!parseWhole(v, kMaxFrames, &n)) {
                std::fprintf(stderr, "--frames takes a whole number from 0 to %llu, not '%s'\n",
                             static_cast<unsigned long long>(kMaxFrames), v ? v : "");
                return -1;
            }
            o.frames = n;
            framesGiven = true;
            ++i;
        } else if (!std::strcmp(a, "--screenshot-at")) {
            // Zero is refused because screenshotAt uses it to mean the end of the run.
            if (!parseWhole(v, kMaxFrames, &n) || n == 0) {
                std::fprintf(stderr, "--screenshot-at takes a whole number from 1 to %llu, not '%s'\n",
                             static_cast<unsigned long long>(kMaxFrames), v ? v : "");
                return -1;
            }
            o.screenshotAt = n;
            ++i;
        } else if (!std::strcmp(a, "--arena-mib")) {
            if (!parseWhole(v, kMaxArenaMiB, &n) || n < kMinArenaMiB) {
                std::fprintf(stderr, "--arena-mib takes a whole number from %llu to %llu, not '%s'\n",
                             static_cast<unsigned long long>(kMinArenaMiB),
                             static_cast<unsigned long long>(kMaxArenaMiB), v ? v : "");
                return -1;
            }
            o.arenaMiB = static_cast<uint32_t>(n);
            ++i;
        } else if (!std::strcmp(a, "--help") || !std::strcmp(a, "-h")) {
            printUsage(argv[0]);
            std::exit(0);
        } else if (!std::strncmp(a, "--", 2)) {
            // A misspelt host option would otherwise reach the game unnoticed.
            std::fprintf(stderr, "unknown option '%s'\n", a);
            return -1;
        } else {
            // Everything else is the game's own argument and passes through.
            argv[out++] = argv[i];
        }
    }
    // An explicit --clock wins; otherwise a window gets the real clock and a headless run the
    // virtual one. Likewise an explicit --frames 0 keeps a headless run going without a limit.
    if (!clockGiven) o.realClock = !o.headless;
    // A headless run without --frames plays 30 seconds: the legal screens' 600 fields and a race start.
    if (o.headless && !framesGiven) o.frames = kHeadlessFrames;
    // Restores the null that ends argv. out is at most argc, whose slot already belongs to the
    // array.
    argv[out] = nullptr;
    return out;
}

} // namespace host
