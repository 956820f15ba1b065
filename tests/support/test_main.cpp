// Test entry: console memory and the virtual clock are set up as the game's entry would, every test runs
// on the system's low stack, and the memory card is a fresh temporary folder per test program.
#include "platform/ee/ee_memory.h"
#include "platform/ee/ee_pump.h"
#include "platform/host/connect.h"
#include "platform/host/options.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <system_error>

namespace {
int runAll(void*) { return RUN_ALL_TESTS(); }
} // namespace

int main(int argc, char** argv) {
    // Before the layout re-exec, so the environment carries over. Tests never open a window or a device.
    setenv("KV_TEST_DISC", KV_TEST_DISC_DEFAULT, 0);
    setenv("KV_BUILD_DIR", KV_BUILD_DIR_DEFAULT, 0);
    setenv("SDL_VIDEODRIVER", "dummy", 0);
    setenv("SDL_AUDIODRIVER", "dummy", 0);
    ee::fixAddressLayout(argv);
    testing::InitGoogleTest(&argc, argv);
    ee::memoryInit();
    ee::clockInit(ee::ClockMode::Virtual);
    host::Options& o = host::options();
    o.disc = host::defaultDiscDir();
    o.headless = true;
    o.realClock = false;
    char tmpl[] = "/tmp/kvtest-card-XXXXXX";
    if (const char* d = mkdtemp(tmpl)) o.memcard = d;
    host::connectStandIns();
    int rc = ee::runOnSystemStack(runAll, nullptr);
    std::error_code ec;
    if (o.memcard.rfind("/tmp/kvtest-card-", 0) == 0) std::filesystem::remove_all(o.memcard, ec);
    return rc;
}
