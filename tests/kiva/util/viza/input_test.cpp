// Pad input to menu messages, from scripted pad frames through the pad layer, the pad input module, the
// event queue and the translator, as the front end pumps them once a frame.
#include "viza_fixture.h"

#include "hal/control.h"
#include "platform/host/options.h"
#include "platform/iop/libpad.h"
#include "platform/iop/libpad_control.h"
#include "util/viza/SM_Xlate.h"
#include "util/viza/psx2/PS2Input.h"

#include <fstream>
#include <sstream>

namespace {

constexpr int PAD0 = 3 << 16;

class Input : public VizaTest {
  protected:
    u64 base = 0;

    void SetUp() override {
        VizaTest::SetUp();
        load("version bitmap\nlanguages 1\nstring AB \"AB\"\nscreen 1\n");
        SM_SetJoystickThreshold(100); // as the front end sets it
        SM_ScreenLink(1);
    }
    void TearDown() override {
        host::options().padScript.clear();
        iop::pad::reset();
        VizaTest::TearDown();
    }
    // Plays the script (FIELD counted from now) into the pads.
    void play(const std::string& script) {
        base = ee::fieldCount();
        std::istringstream in(script);
        std::ostringstream out;
        u64 field;
        std::string rest;
        while (in >> field && std::getline(in, rest)) out << base + field << rest << "\n";
        static int scripts = 0; // a new name each time: the pad library keeps a script it has read
        const std::string path = host::options().memcard + "/viza" + std::to_string(++scripts) + ".pad";
        std::ofstream(path) << out.str();
        host::options().padScript = path;
        iop::pad::reset();
        kvControlDisableMultitap();
        kvControlInit();
    }
    // One front-end frame up to field base + n: the pads read, polled and pumped into the translator.
    void runTo(u64 n) {
        while (ee::fieldCount() < base + n) {
            kvEngineBeginFrame();
            kvEngineEndFrame();
            kvControlMaintenance();
            SM_InputCheckDevices();
            _input_event ev;
            while (SM_InputGetNextEvent(&ev)) SM_TranslateEvent(&ev);
        }
    }
    // The messages screen 1 saw, without the per-frame ones.
    static std::vector<LoggedMsg> input() {
        std::vector<LoggedMsg> out;
        for (const LoggedMsg& c : calls)
            if (c.msg < 0xe00 && c.msg != SM_MSG_FOCUSGAINED) out.push_back(c);
        return out;
    }
    static std::vector<int> codes(const std::vector<LoggedMsg>& v, bool sticks = false) {
        std::vector<int> out;
        for (const LoggedMsg& c : v)
            if (sticks || c.msg < SM_MSG_LEFTSTICKPOLAR) out.push_back(c.msg);
        return out;
    }
};

TEST_F(Input, CrossGivesAcceptButtonDownPressedAndOnReleaseButtonUp) {
    play("20 0 cross\n30 0\n");
    runTo(15);
    calls.clear();
    runTo(40);
    const auto in = input();
    EXPECT_EQ(codes(in),
              (std::vector<int>{SM_MSG_ACCEPT, SM_MSG_BUTTONDOWN, SM_MSG_BUTTONPRESSED, SM_MSG_BUTTONUP}));
    for (const LoggedMsg& c : in) {
        EXPECT_EQ(c.p1, PAD0);
        EXPECT_EQ(c.p2, 6); // the cross bit
        EXPECT_EQ(c.p3, 0);
    }
}

TEST_F(Input, CrossHeldThroughARemovalSendsNoAcceptUntilReleasedOnce) {
    // Back in at 40 and set up before cross is held again at 50 (a pad reads no buttons while it is set up).
    play("20 0 cross\n30 0 remove\n40 0 insert\n50 0 cross\n60 0\n70 0 cross\n80 0\n");
    runTo(15);
    calls.clear();
    runTo(90);
    const std::vector<int> expected = {
        SM_MSG_ACCEPT,        SM_MSG_BUTTONDOWN,    SM_MSG_BUTTONPRESSED, // pressed
        SM_MSG_DEVICECHANGED,                                             // removed
        SM_MSG_DEVICECHANGED, SM_MSG_BUTTONPRESSED,                       // back, cross still held
        SM_MSG_BUTTONUP,                                                  // released
        SM_MSG_ACCEPT,        SM_MSG_BUTTONDOWN,    SM_MSG_BUTTONPRESSED, SM_MSG_BUTTONUP};
    const auto in = input();
    ASSERT_EQ(codes(in), expected);
    EXPECT_EQ(in[3].p1, 8 << 16);
    EXPECT_EQ(in[3].p3, 424);
    EXPECT_EQ(in[4].p3, 425);
}

TEST_F(Input, TheLeftStickHeldUpForASecondRepeatsUpAboutSevenTimes) {
    play("20 0 ly=0\n70 0\n"); // at rest until field 20: the first stick events accumulate nothing
    runTo(15);
    calls.clear();
    runTo(80);
    int ups = 0;
    for (const LoggedMsg& c : input()) {
        if (c.msg != SM_MSG_UP) continue;
        ++ups;
        EXPECT_EQ(c.p1, PAD0);
        EXPECT_EQ(c.p2, 1);
        EXPECT_EQ(c.p3, 0); // the stick's x
    }
    EXPECT_NEAR(ups, 7, 1);
    const auto polar = callsOf(SM_MSG_LEFTSTICKPOLAR);
    ASSERT_FALSE(polar.empty());
    EXPECT_EQ(polar[0].p2, 127); // length
    EXPECT_EQ(polar[0].p3, 90);  // degrees, counter-clockwise from the right
    ASSERT_FALSE(callsOf(SM_MSG_LEFTSTICK).empty());
    EXPECT_EQ(callsOf(SM_MSG_LEFTSTICK)[0].p3, 127);
}

TEST_F(Input, TheRightStickSendsItsStickMessagesButNoDirection) {
    play("20 0 rx=255\n70 0\n"); // fully right (a diagonal stays inside the threshold on both axes)
    runTo(15);
    calls.clear();
    runTo(80);
    for (int m : codes(input(), true)) {
        EXPECT_TRUE(m == SM_MSG_RIGHTSTICKPOLAR || m == SM_MSG_RIGHTSTICK) << m;
    }
    ASSERT_FALSE(callsOf(SM_MSG_RIGHTSTICK).empty());
    EXPECT_EQ(callsOf(SM_MSG_RIGHTSTICK)[0].p2, 127);
    EXPECT_EQ(callsOf(SM_MSG_RIGHTSTICKPOLAR)[0].p3, 0); // degrees
}

TEST_F(Input, TheQueueKeepsStampOrderAndDropsThe257thEvent) {
    INPUTQ_InitModule();
    for (int i = 0; i < 257; ++i) {
        _input_event ev{};
        ev.Timestamp = i == 1 ? 0 : i; // an equal stamp stays behind the queued one
        ev.X = static_cast<s16>(i);
        INPUTQ_EnQueue(&ev);
    }
    _input_event ev;
    std::vector<int> order;
    while (INPUTQ_DeQueue(&ev)) order.push_back(ev.X);
    ASSERT_EQ(order.size(), 256u);
    EXPECT_EQ(order[0], 0);
    EXPECT_EQ(order[1], 1);
    EXPECT_EQ(order.back(), 255);
    _input_event late{};
    late.Timestamp = 5;
    for (int t : {4, 6, 8}) {
        _input_event e{};
        e.Timestamp = t;
        INPUTQ_EnQueue(&e);
    }
    INPUTQ_EnQueue(&late); // goes in before the later stamps
    std::vector<int> stamps;
    while (INPUTQ_DeQueue(&ev)) stamps.push_back(ev.Timestamp);
    EXPECT_EQ(stamps, (std::vector<int>{4, 5, 6, 8}));
}

} // namespace
