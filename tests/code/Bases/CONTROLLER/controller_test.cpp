// The controller base over the HAL's real virtual pads, fed by the pad library's test inputs and by a
// pad script, headless on the virtual clock.
#include "Bases/CONTROLLER/controller.h"
#include "hal/control.h"
#include "platform/ee/ee_pump.h"
#include "platform/host/options.h"
#include "platform/iop/libpad.h"
#include "platform/iop/libpad_control.h"
#include "support/pads.h"
#include "support/print_capture.h"

#include "base/x_memory.h"

#include <gtest/gtest.h>

#include <fstream>
#include <map>

namespace {

using iop::pad::Input;

// Keeps what the base hands over, and sends a packet when the state changes (as the game's does).
class Recorder final : public CController {
  public:
    using CController::CController;
    void PadActionToInputActions(unsigned int state, int* analog, std::vector<CPacket>& out) override {
        _currentDigitalData = state;
        for (int i = 0; i < 4; ++i) _currentAnalogData[i] = analog[i];
        if (_currentDigitalData != _previousDigitalData) {
            unsigned char parms[10] = {};
            out.emplace_back(_activeObject, PKT_ACTION, static_cast<int>(state), parms);
        }
        _previousDigitalData = _currentDigitalData;
        for (int i = 0; i < 4; ++i) _previousAnalogData[i] = _currentAnalogData[i];
    }
};

class Controller : public ::testing::Test {
  protected:
    void SetUp() override { kvtest::startPads(); }
    void TearDown() override {
        kvControlDestroyVirtualPads();
        host::options().padScript.clear();
    }
    static void field() {
        uint64_t f = ee::fieldCount();
        while (ee::fieldCount() == f) ee::pump();
    }
    // A pad in the port, set up (analogue and pressure modes) over a few fields.
    static void plugIn(int port, const Input& in) {
        iop::pad::setInput(port, in);
        for (int i = 0; i < 10; ++i) {
            field();
            kvControlMaintenance();
        }
    }
    static Input pad(uint16_t buttons = 0) {
        Input in;
        in.present = true;
        in.buttons = buttons;
        return in;
    }
    // One sub-step a field: the state the controller reads.
    static unsigned stateOf(CController& c, const Input& in, int port = 0) {
        iop::pad::setInput(port, in);
        field();
        std::vector<CPacket> out;
        c.ProcessInput(out);
        return c._currentDigitalData;
    }
};

TEST_F(Controller, ThePresetDecidesTheBitOfEachButton) {
    const struct {
        unsigned preset;
        uint16_t button;
        unsigned bit;
    } cases[] = {{1, iop::pad::kCircle, 8}, {0, iop::pad::kCircle, 11}, {0, iop::pad::kCross, 8},
                 {3, iop::pad::kL2, 4},     {6, iop::pad::kCross, 4},   {7, iop::pad::kL1, 9},
                 {5, iop::pad::kStart, 13}, {2, iop::pad::kUp, 0},      {4, iop::pad::kR3, 19}};
    for (const auto& c : cases) {
        SetUp();
        plugIn(0, pad());
        Recorder r(0, c.preset);
        EXPECT_EQ(stateOf(r, pad(c.button)), 1u << c.bit) << "preset " << c.preset << " button " << c.button;
        TearDown();
    }
}

TEST_F(Controller, Preset99OnlyEverSetsBit20) {
    plugIn(0, pad());
    Recorder r(0, 99);
    EXPECT_EQ(stateOf(r, pad(0xFFFF)), 1u << 20); // every button held
    Input sticks = pad();
    sticks.lx = 0, sticks.ry = 255;
    EXPECT_EQ(stateOf(r, sticks), 0u);
    EXPECT_EQ(r._currentAnalogData[0], 0); // the sticks are not mapped either
}

TEST_F(Controller, SticksReadZeroAtRestAndNegativeFullyLeft) {
    plugIn(0, pad());
    Recorder r(0, 0);
    stateOf(r, pad());
    for (int i = 0; i < 4; ++i) EXPECT_EQ(r._currentAnalogData[i], 0) << i;
    Input left = pad();
    left.lx = 0;
    left.rx = 255;
    stateOf(r, left);
    EXPECT_LT(r._currentAnalogData[0], -100);
    EXPECT_EQ(r._currentAnalogData[1], 0);
    EXPECT_GT(r._currentAnalogData[2], 100);
}

TEST_F(Controller, PadsAreCreatedOnceAndMadeAgainAfterADestruction) {
    plugIn(0, pad());
    plugIn(1, pad());
    {
        auto* first = new Recorder(0, 0);
        EXPECT_EQ(CController::_initialized, 1);
        Recorder second(1, 1); // lays out pad 1 only: pad 0 keeps preset 0
        EXPECT_EQ(stateOf(*first, pad(iop::pad::kCircle)), 1u << 11);
        EXPECT_EQ(stateOf(second, pad(iop::pad::kCircle), 1), 1u << 8);
        delete first;
        EXPECT_EQ(CController::_initialized, 0);
    }
    // The second's destruction destroyed them again; a new controller creates and binds them afresh.
    Recorder later(0, 1);
    EXPECT_EQ(CController::_initialized, 1);
    EXPECT_EQ(stateOf(later, pad(iop::pad::kCircle)), 1u << 8);
}

TEST_F(Controller, OtherVirtualPadsAreRefused) {
    plugIn(0, pad());
    PrintCapture cap;
    Recorder r(2, 0);
    const std::string out = PrintCapture::text;
    EXPECT_NE(out.find("virtual pad 2 refused"), std::string::npos) << out;
    EXPECT_EQ(stateOf(r, pad(iop::pad::kCross)), 0u);
}

TEST_F(Controller, AScriptedPadDrivesThePackets) {
    const std::string path = host::options().memcard + "/controller.pad";
    std::ofstream(path) << "20 0 circle\n"
                           "24 0 circle cross\n"
                           "28 0\n";
    TearDown();
    host::options().padScript = path; // the pads read the script from their start
    SetUp();
    Recorder r(0, 1);
    r._activeObject = 5;
    std::map<uint64_t, unsigned> states;
    std::vector<CPacket> packets;
    while (ee::fieldCount() < 32) {
        field();
        r.ProcessInput(packets);
        states[ee::fieldCount()] = r._currentDigitalData;
    }
    EXPECT_EQ(states[19], 0u);
    EXPECT_EQ(states[20], 1u << 8);
    EXPECT_EQ(states[24], (1u << 8) | (1u << 10));
    EXPECT_EQ(states[28], 0u);
    ASSERT_EQ(packets.size(), 3u);
    EXPECT_EQ(packets[0]._affectedObject, 5);
    EXPECT_EQ(packets[1]._action, (1 << 8) | (1 << 10));
    EXPECT_EQ(packets[2]._action, 0);
}

} // namespace
