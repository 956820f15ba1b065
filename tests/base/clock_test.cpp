/*
 * Checks the clock over virtual fields, where one pump runs one field and the cycle counts come
 * out exact. The fixture resets the pump and the clock before it hooks a vertical-blank handler,
 * which runs the clock's maintenance. The last test covers the host prefix, filled with 'x' first
 * so that a missing terminator would show.
 */
#include "base/x_boot.h"
#include "base/x_clock.h"

#include "platform/ee/ee_pump.h"
#include "platform/ee/kernel.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

int onVblank(int) {
    kvClockMaintenance();
    return 0;
}

class Clock : public ::testing::Test {
  protected:
    void SetUp() override {
        ee::pumpReset();
        ee::clockInit(ee::ClockMode::Virtual);
        AddIntcHandler(INTC_VBLANK_S, onVblank, 0);
        EnableIntc(INTC_VBLANK_S);
    }
};

u64 g_midCycles;
s32 g_midFrame;
void sampleMidField(void*) {
    g_midFrame = kvClockGetFrameCycles();
    g_midCycles = kvClockGetCycles();
}

TEST_F(Clock, CountsFieldsAndTheRunningCounter) {
    ee::pump(); // the first vertical blank starts the counter
    const u64 start = kvClockGetCycles();
    for (int i = 0; i < 50; ++i) ee::pump();
    EXPECT_EQ(kvClockGetCycles() - start, ee::kCyclesPerSecond);
    EXPECT_EQ(kvClockGetFrameCycles(), 0);
    // One cycle short of a whole field, so the sample falls inside the coming pump, before the
    // frame count is back at 0.
    ee::scheduleIn(ee::kCyclesPerField - 1, sampleMidField, nullptr);
    ee::pump();
    EXPECT_EQ(g_midFrame, static_cast<s32>(ee::kCyclesPerField) - 1);
    EXPECT_EQ(g_midCycles - start, ee::kCyclesPerSecond + ee::kCyclesPerField - 1);
    ee::pump();
    EXPECT_EQ(kvClockGetCycles() - start, ee::kCyclesPerSecond + ee::kCyclesPerField);
    EXPECT_EQ(kvClockGetCPUClockSpeed(), 294912000.0f);
    const f32 s = kvClockGetSeconds();
    EXPECT_EQ(s, x_GetTime());
    EXPECT_NEAR(s, static_cast<f32>(kvClockGetCycles()) / 294912000.0f, 1e-6f);
}

TEST(Boot, HostPrefixAndInit) {
    std::memset(HostPrefix, 'x', sizeof HostPrefix);
    x_BuildHostPrefix();
    EXPECT_STREQ(HostPrefix, "cdrom0:");
    EXPECT_STREQ(IrxPath, "\\SYSTEM\\");
}

} // namespace
