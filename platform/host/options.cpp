#include "platform/host/options.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#ifndef KV_DEFAULT_DISC
#define KV_DEFAULT_DISC "build/disc"
#endif

namespace host {

std::string defaultDiscDir() {
    if (const char* e = std::getenv("KV_TEST_DISC"); e && *e) return e;
    return KV_DEFAULT_DISC;
}

std::string defaultMemcardDir() {
    if (const char* x = std::getenv("XDG_DATA_HOME"); x && *x) return std::string(x) + "/rq02/memcard";
    if (const char* h = std::getenv("HOME"); h && *h) return std::string(h) + "/.local/share/rq02/memcard";
    return "memcard";
}

Options& options() {
    static Options* o = [] {
        static Options opts;
        opts.disc = defaultDiscDir();
        opts.memcard = defaultMemcardDir();
        return &opts;
    }();
    return *o;
}

void printUsage(const char* argv0) {
    std::fprintf(stderr,
                 "usage: %s [--disc DIR] [--memcard DIR] [--headless] [--clock virtual|real] [--frames N]\n"
                 "          [--screenshot FILE.png] [--dump-frames DIR] [--pad-script FILE] [--audio-out FILE.wav]\n"
                 "          [--arena-mib N] [game arguments...]\n",
                 argv0);
}

static bool parseU64(const char* s, uint64_t* out) {
    if (!s || !*s) return false;
    char* end = nullptr;
    unsigned long long v = std::strtoull(s, &end, 10);
    if (*end || s[0] == '-') return false;
    *out = v;
    return true;
}

int parseOptions(int argc, char** argv) {
    Options& o = options();
    o.headless = false;
    bool clockGiven = false;
    int out = 1;
    for (int i = 1; i < argc; ++i) {
        const char* a = argv[i];
        auto value = [&](const char* name) -> const char* {
            if (i + 1 >= argc) {
                std::fprintf(stderr, "%s needs a value\n", name);
                return nullptr;
            }
            return argv[++i];
        };
        uint64_t n = 0;
        if (!std::strcmp(a, "--disc")) {
            const char* v = value(a);
            if (!v) return -1;
            o.disc = v;
        } else if (!std::strcmp(a, "--memcard")) {
            const char* v = value(a);
            if (!v) return -1;
            o.memcard = v;
        } else if (!std::strcmp(a, "--headless")) {
            o.headless = true;
        } else if (!std::strcmp(a, "--clock")) {
            const char* v = value(a);
            if (!v) return -1;
            if (!std::strcmp(v, "virtual")) o.realClock = false;
            else if (!std::strcmp(v, "real")) o.realClock = true;
            else {
                std::fprintf(stderr, "--clock takes virtual or real, not '%s'\n", v);
                return -1;
            }
            clockGiven = true;
        } else if (!std::strcmp(a, "--frames")) {
            const char* v = value(a);
            if (!v || !parseU64(v, &n)) {
                std::fprintf(stderr, "--frames takes a whole number\n");
                return -1;
            }
            o.frames = n;
        } else if (!std::strcmp(a, "--screenshot")) {
            const char* v = value(a);
            if (!v) return -1;
            o.screenshot = v;
        } else if (!std::strcmp(a, "--dump-frames")) {
            const char* v = value(a);
            if (!v) return -1;
            o.dumpFrames = v;
        } else if (!std::strcmp(a, "--pad-script")) {
            const char* v = value(a);
            if (!v) return -1;
            o.padScript = v;
        } else if (!std::strcmp(a, "--audio-out")) {
            const char* v = value(a);
            if (!v) return -1;
            o.audioOut = v;
        } else if (!std::strcmp(a, "--arena-mib")) {
            const char* v = value(a);
            if (!v || !parseU64(v, &n) || n < 4 || n > 128) {
                std::fprintf(stderr, "--arena-mib takes a whole number from 4 to 128\n");
                return -1;
            }
            o.arenaMiB = static_cast<uint32_t>(n);
        } else if (!std::strcmp(a, "--help") || !std::strcmp(a, "-h")) {
            printUsage(argv[0]);
            std::exit(0);
        } else if (!std::strncmp(a, "--", 2) && std::strcmp(a, "--")) {
            // Unknown double-dash words are the game's own arguments; they pass through.
            argv[out++] = argv[i];
        } else {
            argv[out++] = argv[i];
        }
    }
    if (!clockGiven) o.realClock = !o.headless;
    argv[out] = nullptr;
    return out;
}

} // namespace host
