// Process entry: parses the host options, lays out console memory, starts the clock and calls the
// system's entry on the low stack.
#include "platform/ee/ee_memory.h"
#include "platform/ee/ee_pump.h"
#include "platform/host/connect.h"
#include "platform/host/options.h"
#include "platform/host/pad_input.h"

#include <cstdio>
#include <cstdlib>

// The system's entry point (the program's own main, renamed). Weak until the game provides it.
extern "C" int SystemMain(int argc, char** argv) __attribute__((weak));

namespace {
struct EntryArgs {
    int argc;
    char** argv;
};
int callEntry(void* p) {
    auto* a = static_cast<EntryArgs*>(p);
    return SystemMain(a->argc, a->argv);
}
void atExit() { ee::runExitHooks(); }
} // namespace

int main(int argc, char** argv) {
    ee::fixAddressLayout(argv);
    int n = host::parseOptions(argc, argv);
    if (n < 0) {
        host::printUsage(argv[0]);
        return 2;
    }
    host::Options& o = host::options();
    // A pad script that cannot be played stops the run before anything starts.
    if (!host::padScriptCheck()) return 2;
    ee::memoryInit(o.arenaMiB << 20);
    ee::clockInit(o.realClock ? ee::ClockMode::Real : ee::ClockMode::Virtual);
    ee::setFieldLimit(o.frames);
    host::connectStandIns();
    std::atexit(atExit);
    if (!SystemMain) {
        std::printf("There is no game to start yet: this build has the platform layer only.\n");
        return 0;
    }
    EntryArgs args{n, argv};
    return ee::runOnSystemStack(callEntry, &args);
}
