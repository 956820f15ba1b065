#include "hal/control.h"
#include "platform/ee/ee_pump.h"
#include "platform/host/options.h"
#include "platform/iop/libpad.h"
#include "platform/iop/libpad_control.h"

#include "base/x_memory.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using iop::pad::Input;

int g_removedCalls = 0;
int g_addedCalls = 0;
int g_complexCalls = 0;
void onRemoved() { ++g_removedCalls; }
void onAdded() { ++g_addedCalls; }
void onComplex() { ++g_complexCalls; }

Input pad(uint16_t buttons = 0) {
    Input in;
    in.present = true;
    in.buttons = buttons;
    return in;
}

class Pads : public ::testing::Test {
  protected:
    void SetUp() override {
        x_MemoryInit();
        ee::pumpReset();
        ee::clockInit(ee::ClockMode::Virtual);
        iop::pad::reset();
        host::options().padScript.clear();
        kvControlUnlockPads();
        kvControlDisableRequiredPadCallback();
        kvControlDisableNewPadCallback();
        kvControlRegisterRequiredPadMask(0, nullptr);
        kvControlRegisterNewPadMask(0, nullptr);
        g_removedCalls = g_addedCalls = g_complexCalls = 0;
        kvControlDisableMultitap();
        kvControlInit();
        iop::pad::setInput(0, Input{});
        iop::pad::setInput(1, Input{});
    }
    void TearDown() override { kvControlDestroyVirtualPads(); }

    // One field, then the per-frame service.
    static void frame() {
        uint64_t f = ee::fieldCount();
        while (ee::fieldCount() == f) ee::pump();
        kvControlMaintenance();
    }
    static void frames(int n) {
        for (int i = 0; i < n; ++i) frame();
    }
    // A pad plugged in and through its whole set-up (type detection, analogue mode, actuators, pressure).
    static void plugIn(int port, const Input& in = pad()) {
        iop::pad::setInput(port, in);
        frames(10);
    }
    static const __CONTROL& control(int padNo, int id) { return physicalPads[padNo * 20 + id]; }
};

TEST_F(Pads, InsertionGoesThroughTheStatesAndSetsUpAnalogueActuatorsAndPressure) {
    iop::pad::setInput(0, pad());
    std::vector<int> states;
    for (int i = 0; i < 7; ++i) {
        uint64_t f = ee::fieldCount();
        while (ee::fieldCount() == f) ee::pump();
        states.push_back(scePadGetState(0, 0));
        kvControlMaintenance();
    }
    // 0 -> 2 for two fields -> 6; each set-up request is busy for one field (5, not seen here), and the
    // switch to analogue mode shows state 2 again for a field.
    EXPECT_EQ(states, (std::vector<int>{2, 2, 6, 2, 6, 6, 6}));
    const _RAW_DATA& r = rawData[0];
    EXPECT_EQ(r.isModeSet, 1);
    EXPECT_EQ(r.isAnalog, 1);
    EXPECT_EQ(r.isActuatorSet, 1);
    EXPECT_EQ(r.isPressureSet, 1);
    EXPECT_EQ(r.currentMode, 7);
    EXPECT_EQ(r.idTable[0], 4);
    EXPECT_EQ(r.idTable[1], 7);
    EXPECT_EQ(r.alignment[0], 0);
    EXPECT_EQ(r.alignment[1], 1);
    EXPECT_EQ(r.alignment[2], 0xFF);
    EXPECT_EQ(r.buttonData[1], 0x79); // DualShock 2 in pressure mode
    EXPECT_EQ(kvControlGetPhysicalPadConnectionBits(), 0x1u);

    // Pulled out: not connected, set-up forgotten; plugged in again it is set up again.
    iop::pad::setInput(0, Input{});
    frame();
    EXPECT_EQ(kvControlGetIsPhysicalPadConnected(0), 0u);
    EXPECT_EQ(r.isModeSet + r.isAnalog + r.isActuatorSet + r.isPressureSet, 0);
    plugIn(0);
    EXPECT_EQ(r.isPressureSet, 1);
    EXPECT_EQ(kvControlGetIsPhysicalPadConnected(0), 1u);
}

TEST_F(Pads, ModeChangeRedoesPressureAndActuatorSetUp) {
    plugIn(0);
    // Back to digital: the new id is seen, and the actuator set-up runs again; a digital pad has no
    // pressure mode.
    scePadSetMainMode(0, 0, 0, 0);
    frames(6);
    const _RAW_DATA& r = rawData[0];
    EXPECT_EQ(r.currentMode, 4);
    EXPECT_EQ(r.isPressureSet, 0);
    EXPECT_EQ(r.isActuatorSet, 1);
}

struct StickCase {
    uint8_t rawX, rawY;
    int x, y;
};

TEST_F(Pads, SticksGoThroughTheRadialDeadZone) {
    const StickCase cases[] = {
        {128, 128, 0, 0},    {128, 157, 0, 0},    // 29 from the centre: inside
        {158, 128, 0, 0},    {159, 128, 1, 0},    // 30 is the edge, 31 gives 127 x 1 / 80
        {188, 128, 47, 0},   {255, 128, 127, 0},  // 127 x 30 / 80 = 47.6; capped
        {128, 0, 0, 127},    {0, 128, -127, 0},   // up is positive Y
        {128, 255, 0, -127}, {255, 255, 89, -89}, // diagonal: 127 x cos 45
        {0, 0, 0, 0},                             // both -128: no data
    };
    plugIn(0);
    for (const StickCase& c : cases) {
        Input in = pad();
        in.rx = c.rawX;
        in.ry = c.rawY;
        in.lx = c.rawX;
        in.ly = c.rawY;
        iop::pad::setInput(0, in);
        frame();
        SCOPED_TRACE(testing::Message() << "raw " << int(c.rawX) << "," << int(c.rawY));
        EXPECT_EQ(kvControlGetPhysicalControlAnalogState(0, 16), c.x);
        EXPECT_EQ(kvControlGetPhysicalControlAnalogState(0, 17), c.y);
        EXPECT_EQ(kvControlGetPhysicalControlAnalogState(0, 18), c.x);
        EXPECT_EQ(kvControlGetPhysicalControlAnalogState(0, 19), c.y);
        u32 expect = (c.x ? 0x50000u : 0) | (c.y ? 0xA0000u : 0);
        EXPECT_EQ(kvControlGetPhysicalPadDigitalBits(0) & 0xF0000u, expect);
    }
}

TEST_F(Pads, HoldTimersCountReads) {
    plugIn(0);
    iop::pad::setInput(0, pad(iop::pad::kCross));
    frames(10);
    EXPECT_EQ(control(0, 6).currentDigitalState, 1);
    EXPECT_EQ(control(0, 6).currentDigitalTime, 10);
    EXPECT_EQ(kvControlGetPhysicalPadDigitalBits(0), 1u << 6);
    iop::pad::setInput(0, pad());
    frame();
    EXPECT_EQ(control(0, 6).currentDigitalState, 0);
    EXPECT_EQ(control(0, 6).previousDigitalState, 1);
    EXPECT_EQ(control(0, 6).previousDigitalTime, 10);
    EXPECT_EQ(control(0, 6).currentDigitalTime, 1);
}

TEST_F(Pads, PressureBytesReachTheirControls) {
    plugIn(0);
    Input in = pad(iop::pad::kCross | iop::pad::kRight | iop::pad::kL2 | iop::pad::kStart);
    in.pressure[iop::pad::pressureIndex(iop::pad::kCross)] = 100;
    in.pressure[iop::pad::pressureIndex(iop::pad::kRight)] = 200;
    iop::pad::setInput(0, in);
    frame();
    EXPECT_EQ(static_cast<uint8_t>(control(0, 6).analog), 100);  // cross
    EXPECT_EQ(static_cast<uint8_t>(control(0, 13).analog), 200); // right
    EXPECT_EQ(static_cast<uint8_t>(control(0, 0).analog), 255);  // L2 at full pressure
    EXPECT_EQ(control(0, 11).analog, 0);                         // start has no pressure
    EXPECT_EQ(control(0, 5).analog, 0);
}

TEST_F(Pads, RequiredPadHandlerRunsEveryFrameWhileLockedAndMissing) {
    plugIn(0);
    kvControlRegisterRequiredPadMask(0x1, onRemoved);
    kvControlEnableRequiredPadCallback();
    frames(2);
    EXPECT_EQ(g_removedCalls, 0); // present, or not locked
    kvControlLockPads();
    frame();
    EXPECT_EQ(g_removedCalls, 0);
    iop::pad::setInput(0, Input{});
    frames(3);
    EXPECT_EQ(g_removedCalls, 3);
    kvControlUnlockPads();
    frames(2);
    EXPECT_EQ(g_removedCalls, 3);
    // A required bit above bit 7 always counts as missing.
    plugIn(0);
    kvControlLockPads();
    kvControlRegisterRequiredPadMask(0x101, onRemoved);
    frame();
    EXPECT_EQ(g_removedCalls, 4);
}

TEST_F(Pads, NewPadHandlerRunsForAPadOutsideTheKnownMask) {
    plugIn(0);
    kvControlRegisterNewPadMask(0x1, onAdded);
    kvControlEnableNewPadCallback();
    kvControlLockPads();
    frame();
    EXPECT_EQ(g_addedCalls, 0);
    iop::pad::setInput(1, pad());
    frame();
    EXPECT_EQ(kvControlGetPhysicalPadConnectionBits(), 0x11u); // port 1 is bit 4
    EXPECT_EQ(g_addedCalls, 1);
    kvControlDisableNewPadCallback();
    frame();
    EXPECT_EQ(g_addedCalls, 1);
}

TEST_F(Pads, RumbleIsSentOncePerChange) {
    plugIn(0);
    kvControlCreateVirtualPads(21, 0, nullptr);
    kvControlMapVirtualPadToPhysicalPad(0, 0);
    int calls = iop::pad::directCalls(0);
    kvControlSetVirtualPadRumble(0, 1, 200);
    frames(3);
    EXPECT_EQ(iop::pad::directCalls(0), calls + 1);
    int small = -1, large = -1;
    iop::pad::motors(0, &small, &large);
    EXPECT_EQ(small, 0);
    EXPECT_EQ(large, 200);
    kvControlSetVirtualPadRumble(0, 0, 1);
    kvControlSetVirtualPadRumble(0, 1, 0);
    frames(2);
    EXPECT_EQ(iop::pad::directCalls(0), calls + 2);
    iop::pad::motors(0, &small, &large);
    EXPECT_EQ(small, 1);
    EXPECT_EQ(large, 0);
    // Unmapped virtual pads and motor ids past the six direct bytes do nothing.
    kvControlSetVirtualPadRumble(1, 1, 50);
    kvControlSetRumble(0, 6, 50);
    frames(2);
    EXPECT_EQ(iop::pad::directCalls(0), calls + 2);
    // Pulling the pad out stops the motors.
    int changes = iop::pad::motorChanges(0);
    iop::pad::setInput(0, Input{});
    frame();
    iop::pad::motors(0, &small, &large);
    EXPECT_EQ(small + large, 0);
    EXPECT_EQ(iop::pad::motorChanges(0), changes + 1);
}

TEST_F(Pads, VirtualPadsMapControlsAndBuildDigitalBits) {
    plugIn(0);
    s32 heapBefore = x_TotalMemory();
    kvControlCreateVirtualPads(21, 2, onComplex);
    EXPECT_GT(x_TotalMemory(), heapBefore); // the tables come from the system's heap
    kvControlMapVirtualPadToPhysicalPad(0, 1);
    kvControlMapSimpleVirtualControl(1, 0, 6);  // cross
    kvControlMapSimpleVirtualControl(1, 1, 18); // left stick X
    kvControlMapSimpleVirtualControl(1, 2, 11); // start
    kvControlMapSimpleVirtualControl(0, 0, 6);  // virtual pad 0 is unmapped: nothing happens
    Input in = pad(iop::pad::kCross | iop::pad::kStart);
    in.lx = 255;
    iop::pad::setInput(0, in);
    frame();
    EXPECT_EQ(kvControlGetVirtualPadDigitalBits(1), 0x7u);
    EXPECT_EQ(kvControlGetVirtualControlAnalogState(1, 1), 127);
    EXPECT_EQ(kvControlGetVirtualControlAnalogState(1, 2), 0);                         // digital only
    EXPECT_EQ(static_cast<uint8_t>(kvControlGetVirtualControlAnalogState(1, 0)), 255); // pressure
    EXPECT_EQ(kvControlGetVirtualControlAnalogState(1, 5), 0); // never mapped: the dummy
    EXPECT_EQ(kvControlGetVirtualPadDigitalBits(0), 0u);
    EXPECT_EQ(kvControlGetVirtualControlAnalogState(0, 0), 0);
    EXPECT_EQ(kvControlGetVirtualPadConnectionBits(), 0x2u);
    EXPECT_EQ(g_complexCalls, 1);

    iop::pad::setInput(0, pad(iop::pad::kStart));
    frame();
    EXPECT_EQ(kvControlGetVirtualPadDigitalBits(1), 0x4u);
    // Remapping the virtual pad points every slot back at the dummy control.
    kvControlMapVirtualPadToPhysicalPad(0, 1);
    frame();
    EXPECT_EQ(kvControlGetVirtualPadDigitalBits(1), 0u);

    kvControlDestroyVirtualPads();
    kvControlDestroyVirtualPads();
    EXPECT_EQ(x_TotalMemory(), heapBefore);
    frame();
    EXPECT_EQ(kvControlGetVirtualPadDigitalBits(1), 0u);
    EXPECT_EQ(g_complexCalls, 3);
}

} // namespace
