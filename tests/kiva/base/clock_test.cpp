/*
 * Drives the cycle clock from simulated vertical blanks, then checks the boot path that builds the
 * disc prefix, loads modules and reads files. The Clock fixture runs in virtual time and calls
 * kvClockMaintenance from the vertical blank interrupt, so the counts come out exact. The Boot
 * fixture builds the prefix before it boots, and initialises the base library last.
 */
#include "base/x_boot.h"
#include "base/x_clock.h"
#include "base/x_memory.h"
#include "base/x_stdio.h"

#include "platform/ee/ee_pump.h"
#include "platform/ee/kernel.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>

namespace {

int onVblank(int) {
    kvClockMaintenance();
    return 0;
}

// The clock is reset to virtual time before the handler is installed, so the first blank a test
// pumps already reaches kvClockMaintenance.
class Clock : public ::testing::Test {
  protected:
    void SetUp() override {
        ee::pumpReset();
        ee::clockInit(ee::ClockMode::Virtual);
        AddIntcHandler(INTC_VBLANK_S, onVblank, 0);
        EnableIntc(INTC_VBLANK_S);
    }
};

// Filled in by the scheduled callback, because the test body cannot run in the middle of a field.
u64 g_midCycles;
s32 g_midFrame;
void sampleMidField(void*) {
    g_midFrame = kvClockGetFrameCycles();
    g_midCycles = kvClockGetCycles();
}

TEST_F(Clock, CountsFieldsAndTheRunningCounter) {
    ee::pump(); // the first vertical blank starts the counter
    const u64 start = kvClockGetCycles();
    // Fifty fields make exactly one second of cycles.
    for (int i = 0; i < 50; ++i) ee::pump();
    EXPECT_EQ(kvClockGetCycles() - start, ee::kCyclesPerSecond);
    EXPECT_EQ(kvClockGetFrameCycles(), 0);
    // One cycle short of the blank, the frame count is at its largest. Two pumps cover this field:
    // the first runs the sample, the second reaches the blank.
    ee::scheduleIn(ee::kCyclesPerField - 1, sampleMidField, nullptr);
    ee::pump();
    EXPECT_EQ(g_midFrame, static_cast<s32>(ee::kCyclesPerField) - 1);
    EXPECT_EQ(g_midCycles - start, ee::kCyclesPerSecond + ee::kCyclesPerField - 1);
    ee::pump();
    EXPECT_EQ(kvClockGetCycles() - start, ee::kCyclesPerSecond + ee::kCyclesPerField);
    EXPECT_EQ(kvClockGetCPUClockSpeed(), 294912000.0f);
    // Virtual time stands still between these calls, so the two readings can be compared exactly.
    const f32 s = kvClockGetSeconds();
    EXPECT_EQ(s, x_GetTime());
    EXPECT_NEAR(s, static_cast<f32>(kvClockGetCycles()) / 294912000.0f, 1e-6f);
}

class Boot : public ::testing::Test {
  protected:
    void SetUp() override {
        x_BuildHostPrefix();
        x_HardwareBootSystem(); // returns only when every boot module is on the disc
        x_Init();
    }
};

TEST_F(Boot, HostPrefixAndModuleFolder) {
    // Overwrites what SetUp built, so the strings below must come from this call, terminator
    // included.
    std::memset(HostPrefix, 'x', sizeof HostPrefix);
    x_BuildHostPrefix();
    EXPECT_STREQ(HostPrefix, "cdrom0:");
    EXPECT_STREQ(IrxPath, "\\SYSTEM\\");
}

TEST_F(Boot, MissingModuleEndsTheProgramNamingItsPath) {
    x_HardwareLoadModule("SIO2MAN.IRX");
    // The death test matches standard error, hence the dup2 in the child process. The exit code is
    // 0 even though the load failed.
    EXPECT_EXIT(
        {
            dup2(2, 1); // the message goes to standard output
            x_HardwareLoadModule("NOSUCH.IRX");
        },
        ::testing::ExitedWithCode(0),
        "x_HardwareLoadModule: ERROR LOADING MODULE cdrom0:\\\\SYSTEM\\\\NOSUCH.IRX\n");
}

// The default hooks read the disc: a whole file loads into the heap, a missing one gives null.
TEST_F(Boot, LoadFileFromTheDisc) {
    const char* disc = std::getenv("KV_TEST_DISC");
    ASSERT_NE(disc, nullptr);
    std::ifstream in(std::string(disc) + "/SYSTEM/PADMAN.IRX", std::ios::binary);
    const std::string want((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    ASSERT_FALSE(want.empty());
    const int freeBefore = x_TotalMemoryFree();
    // The lower-case path must find the upper-case file on the disc.
    void* p = x_LoadFile("system\\padman.irx");
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(x_HeapHeader(p)->USize, static_cast<int>(want.size()));
    EXPECT_EQ(std::memcmp(p, want.data(), want.size()), 0);
    x_free(p);
    EXPECT_EQ(x_LoadFile("SYSTEM\\NOSUCH.BIN"), nullptr);
    EXPECT_EQ(x_TotalMemoryFree(), freeBefore);
}

} // namespace
