// The demo loop on the virtual clock: idle time on the start screen, the rotation, the demo race's end
// after 90 seconds or a break, and what its states do to the options record.
#include "Common/DemoLoopManager.h"
#include "GameOptions.h"
#include "RqGame.h"
#include "main.h"
#include "util/viza/SM_SMngr.h"
#include "base/x_boot.h"
#include "base/x_clock.h"
#include "hal/engine.h"
#include "hal/hardware/hdisplay.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

class DemoLoop : public ::testing::Test {
  protected:
    void SetUp() override {
        testing::internal::CaptureStdout();
        x_BuildHostPrefix(0, nullptr);
        x_HardwareBootSystem();
        kvEngineInit(0, nullptr);
        testing::internal::GetCapturedStdout();
        CRqGame::gameOptions = &options;
    }
    void TearDown() override { CRqGame::gameOptions = nullptr; }

    // Updates once a field until the manager asks for an end; the seconds that took.
    static f32 secondsUntilEnd(CDemoLoopManager& dl, f32 limit) {
        const f32 start = x_GetTime();
        while (!dl.updateDemoLoopManager(nullptr)) {
            kvWaitForVSync();
            if (x_GetTime() - start > limit) break;
        }
        return x_GetTime() - start;
    }

    CGameOptions options;
};

TEST_F(DemoLoop, ThirtyIdleSecondsStartTheFirstDemo) {
    CDemoLoopManager dl;
    ASSERT_EQ(CDemoLoopManager::DLManPtr, &dl);
    EXPECT_NE(dl.fnt, nullptr);
    dl.setStartTimer();
    const f32 start = x_GetTime();
    while (dl.getDemoLoopState() == DL_FRONT_END && x_GetTime() - start < 40) {
        EXPECT_EQ(dl.updateDemoLoopManager(nullptr), 0u);
        kvWaitForVSync();
    }
    EXPECT_NEAR(x_GetTime() - start, 30.0f, 0.05f);
    EXPECT_EQ(dl.getDemoLoopState(), DL_SHOW_LOADING_BOX);
    EXPECT_STREQ(options.WorldFile, "b05.bin");
    EXPECT_EQ(options.trackType, TRACKTYPE_BAJA);
    EXPECT_EQ(options.difficulty, 2);
    EXPECT_EQ(options.cpuRiders, 7);
    EXPECT_EQ(options.demoMode, 1u);
    EXPECT_EQ(dl.updateDemoLoopManager(nullptr), 1u); // the front end ends
    EXPECT_EQ(dl.getDemoLoopState(), DL_IN_GAME);
}

TEST_F(DemoLoop, ADemoRaceEndsAfterNinetySecondsOrABreak) {
    CDemoLoopManager dl;
    dl.setDemoLoopState(DL_IN_GAME);
    dl.setStartTimer();
    EXPECT_NEAR(secondsUntilEnd(dl, 100), 90.0f, 0.05f);
    EXPECT_EQ(dl.getDemoLoopState(), DL_FRONT_END);
    EXPECT_EQ(dl.loopCount, 1u);

    dl.setDemoLoopState(DL_IN_GAME);
    dl.setStartTimer();
    for (int i = 0; i < 10; ++i) {
        EXPECT_EQ(dl.updateDemoLoopManager(nullptr), 0u);
        kvWaitForVSync();
    }
    dl.forceDemoLoopBreak();
    EXPECT_EQ(dl.updateDemoLoopManager(nullptr), 1u); // in the same frame
    EXPECT_EQ(dl.getDemoLoopState(), DL_FRONT_END);
    EXPECT_EQ(dl.forceDemoBreak, 0u);
    EXPECT_EQ(dl.loopCount, 2u);
}

TEST_F(DemoLoop, DisabledDoesNothingAndClearsDemoMode) {
    CDemoLoopManager dl;
    options.demoMode = 1;
    dl.setDemoLoopState(DL_IN_GAME);
    EXPECT_EQ(options.demoMode, 1u);
    dl.setDemoLoopState(DL_DISABLED);
    EXPECT_EQ(options.demoMode, 0u);
    dl.startTime = x_GetTime() - 1000;
    EXPECT_EQ(dl.updateDemoLoopManager(nullptr), 0u);
    EXPECT_EQ(dl.getDemoLoopState(), DL_DISABLED);
}

TEST_F(DemoLoop, TheRotationWalksBajaOutdoorIndoor) {
    CDemoLoopManager dl;
    const std::vector<std::string> want = {"b05", "o01", "i02", "b01", "o03", "i03", "b02", "o04", "i04",
                                           "b03", "o05", "i05", "b04", "o06", "i07", "b05", "o07", "i08",
                                           "b01", "o08", "i09", "b02", "o09", "i10", "b03", "o01", "i02"};
    for (const std::string& w : want) {
        dl.setDLGameOptions();
        EXPECT_EQ(options.WorldFile, w + ".bin");
        EXPECT_EQ(options.trackType, w[0] == 'b'   ? TRACKTYPE_BAJA
                                     : w[0] == 'o' ? TRACKTYPE_OUTDOOR
                                                   : TRACKTYPE_INDOOR);
    }
}

// At most 8 racers: after a two-player race a demo takes 6 computer riders.
TEST_F(DemoLoop, ADemoAfterATwoPlayerRaceKeepsEightRacers) {
    CDemoLoopManager dl;
    options.numHumanPlayers = 2;
    options.rider[1] = 5;
    dl.setDLGameOptions();
    EXPECT_EQ(options.cpuRiders, 6);
    EXPECT_EQ(options.numHumanPlayers, 2);
    EXPECT_EQ(options.rider[1], 5); // the rest stays as the last race left it
}

// The race's loading steps: an increment a drawn frame, nothing for 0, in a player's race and a demo.
TEST_F(DemoLoop, TheLoadingBarStepsAFrameAnIncrement) {
    CDemoLoopManager dl;
    _progressBar* bar = SM_InitProgressBar(nullptr, nullptr, 378, 401, 299, 30, 0, 100, 1);
    ASSERT_NE(bar, nullptr);
    for (DLState_Enum state : {DL_DISABLED, DL_IN_GAME}) {
        dl.setDemoLoopState(state);
        const s32 before = bar->currentValue;
        const u32 fields = kvDisplayVSyncCounter;
        step_ProgressBar(bar, 0, 0);
        EXPECT_EQ(bar->currentValue, before);
        EXPECT_EQ(kvDisplayVSyncCounter, fields);
        step_ProgressBar(bar, 3, 0);
        EXPECT_EQ(bar->currentValue, before + 3);
        EXPECT_GT(kvDisplayVSyncCounter, fields); // drawn frames, shown at the field rate
    }
    SM_DestroyProgressBar(bar);
}

} // namespace
