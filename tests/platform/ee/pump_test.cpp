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

// Interrupts raised together and from handlers: each sweep takes the numbers in order, a number's INTC
// cause before its DMA channel; a raise above the current number is taken in the same sweep, one at or below
// it (but not its own DMA channel, still to come) in the next.
std::vector<const char*> g_calls;
int onIntc2(int) {
    g_calls.push_back("i2");
    ee::raiseDmac(0);
    ee::raiseDmac(2);
    return 0;
}
int onDmac2(int) { return g_calls.push_back("d2"), 0; }
int onDmac3(int) {
    g_calls.push_back("d3");
    ee::raiseIntc(5);
    return 0;
}
int onIntc5(int) { return g_calls.push_back("i5"), 0; }
int onDmac9(int) { return g_calls.push_back("d9"), 0; }
int onDmac0(int) { return g_calls.push_back("d0"), 0; }

TEST_F(Pump, InterruptsRunInNumberOrderSweepBySweep) {
    g_calls.clear();
    using Fn = int (*)(int);
    for (auto [cause, fn] : {std::pair<int, Fn>{2, onIntc2}, {5, onIntc5}})
        AddIntcHandler(cause, fn, -1), EnableIntc(cause);
    for (auto [ch, fn] : {std::pair<int, Fn>{0, onDmac0}, {2, onDmac2}, {3, onDmac3}, {9, onDmac9}})
        AddDmacHandler(ch, fn, -1), EnableDmac(ch);
    ee::raiseDmac(9), ee::raiseDmac(3), ee::raiseIntc(2);
    ee::pumpDue();
    EXPECT_EQ(g_calls, (std::vector<const char*>{"i2", "d2", "d3", "i5", "d9", "d0"}));
}

// A channel's handlers run in the order added until one returns non-zero, from the list as it was when the
// interrupt came: one that removes itself (and the handler after it still runs) is gone the next time.
std::vector<int> g_ran;
int g_removeId = 0, g_stopAt = 0;
template <int K> int listed(int ch) {
    g_ran.push_back(K);
    if (K == 1 && g_removeId) RemoveDmacHandler(ch, g_removeId), g_removeId = 0;
    return K == g_stopAt;
}
using ListedFn = int (*)(int);
constexpr ListedFn kListed[] = {listed<0>, listed<1>, listed<2>, listed<3>, listed<4>,  listed<5>,
                                listed<6>, listed<7>, listed<8>, listed<9>, listed<10>, listed<11>};

TEST_F(Pump, HandlerListsRunInOrderFromACopy) {
    for (int n : {4, 12}) { // on the stack, and longer than the stack copy takes
        SCOPED_TRACE(n);
        ee::pumpReset();
        std::vector<int> ids;
        for (int k = 0; k < n; ++k) ids.push_back(AddDmacHandler(4, kListed[k], -1));
        EnableDmac(4);
        g_ran.clear(), g_removeId = ids[1], g_stopAt = n - 2;
        ee::raiseDmac(4);
        ee::pumpDue();
        std::vector<int> first, second;
        for (int k = 0; k <= n - 2; ++k) first.push_back(k);
        EXPECT_EQ(g_ran, first);
        g_ran.clear();
        ee::raiseDmac(4);
        ee::pumpDue();
        for (int k = 0; k <= n - 2; ++k)
            if (k != 1) second.push_back(k);
        EXPECT_EQ(g_ran, second);
    }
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
