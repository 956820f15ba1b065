#include "platform/ee/ee_pump.h"
#include "platform/ee/kernel.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

class Pump : public ::testing::Test {
  protected:
    void SetUp() override {
        ee::pumpReset();
        ee::clockInit(ee::ClockMode::Virtual);
    }
};

std::vector<int> g_order;
int g_vblanks = 0;

int onVblank(int cause) {
    EXPECT_EQ(cause, INTC_VBLANK_S);
    ++g_vblanks;
    return 0;
}

TEST_F(Pump, VblankFiftyTimesASecondOnTheVirtualClock) {
    g_vblanks = 0;
    AddIntcHandler(INTC_VBLANK_S, onVblank, 0);
    EnableIntc(INTC_VBLANK_S);
    for (int i = 0; i < 50; ++i) ee::pump();
    EXPECT_EQ(g_vblanks, 50);
    EXPECT_EQ(ee::cycles(), ee::kCyclesPerSecond);
    EXPECT_EQ(ee::fieldCount(), 50u);
}

TEST_F(Pump, DisabledCauseIsNotDelivered) {
    g_vblanks = 0;
    AddIntcHandler(INTC_VBLANK_S, onVblank, 0);
    ee::pump();
    EXPECT_EQ(g_vblanks, 0);
}

TEST_F(Pump, EventsRunInTimeThenSchedulingOrder) {
    g_order.clear();
    auto push = [](void* c) { g_order.push_back(static_cast<int>(reinterpret_cast<intptr_t>(c))); };
    ee::schedule(1000, push, reinterpret_cast<void*>(2));
    ee::schedule(500, push, reinterpret_cast<void*>(1));
    ee::schedule(1000, push, reinterpret_cast<void*>(3));
    uint32_t dropped = ee::schedule(700, push, reinterpret_cast<void*>(9));
    ee::cancel(dropped);
    ee::pump();
    EXPECT_EQ(ee::cycles(), 500u);
    ee::pump();
    EXPECT_EQ(ee::cycles(), 1000u);
    EXPECT_EQ(g_order, (std::vector<int>{1, 2, 3}));
}

int g_dmaDone = 0;
int onDma(int ch) {
    g_dmaDone += ch;
    return 0;
}

TEST_F(Pump, DmacInterruptRunsFromThePumpNotFromTheRaise) {
    g_dmaDone = 0;
    AddDmacHandler(1, onDma, 0);
    EnableDmac(1);
    ee::raiseDmac(1);
    EXPECT_EQ(g_dmaDone, 0);
    ee::pumpDue();
    EXPECT_EQ(g_dmaDone, 1);
    EXPECT_EQ(ee::cycles(), 0u);
}

TEST_F(Pump, PerformanceCounterCountsCyclesSinceStart) {
    scePcStart(0x8008003E, 0, 0);
    ee::pump(); // one field
    EXPECT_EQ(scePcGetCounter0(), static_cast<int>(ee::kCyclesPerField));
    scePcStart(0x8008003E, 0, 0);
    EXPECT_EQ(scePcGetCounter0(), 0);
}

TEST_F(Pump, WaitSemaPumpsUntilSignalled) {
    SemaParam p{};
    p.init_count = 0;
    p.max_count = 1;
    int s = CreateSema(&p);
    ASSERT_GT(s, 0);
    static int sema;
    sema = s;
    ee::scheduleIn(
        12345, [](void*) { iSignalSema(sema); }, nullptr);
    EXPECT_EQ(WaitSema(s), s);
    EXPECT_EQ(ee::cycles(), 12345u);
    EXPECT_EQ(PollSema(s), -1);
    DeleteSema(s);
}

} // namespace
