// The front end's owner object over the sample disc: what a construction loads and a destruction gives
// back, the frame's input pumps (which pads reach which screens, Select ending a frame's pump), the race
// hand-over at the end, and the heap after a second front end.
#include "Frontend/FEFrontend.h"
#include "code/Audio/stream_recorder.h"
#include "hal/hardware/ps2sound.h"
#include "support/frontend_fixture.h"
#include "base/x_string.h"
#include "util/font/font.h"
#include "util/viza/SM_SMngr.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

struct Msg {
    int screen, msg, pad;
};
std::vector<Msg> got;

s32 logProc(_smdlhdr* This, s32 m, s32 p1, s32, s32) {
    // Once per message: the procedure also hears it with the focused control.
    if (This->ID == SM_GetCurScreen()) got.push_back({This->ID, m, p1 & 0xFFFF});
    return 0;
}
SM_Handler logFinder(s32) { return logProc; }

class Frontend : public FrontendTest {
  protected:
    // The current front end goes to screen n, its procedure the logging one (a link to the screen already
    // current does nothing).
    void onLoggingScreen(int n) {
        Viza->ScreenFinder = logFinder;
        said += consoleOf([&] { SM_ScreenLink(n); });
        got.clear();
    }
    static int count(int msg, int pad) {
        int k = 0;
        for (const Msg& m : got) k += m.msg == msg && m.pad == pad;
        return k;
    }
};

TEST_F(Frontend, ConstructionLoadsTheSharedPartsAndDestructionGivesThemBack) {
    build(SCREEN_LANGUAGE);
    EXPECT_EQ(SM_GetCurScreen(), SCREEN_LANGUAGE);
    EXPECT_EQ(GO, &options);
    EXPECT_EQ(currentmusic, -1);
    EXPECT_EQ(mcpresent, -66);
    EXPECT_EQ(mcfreebytes, -66);
    EXPECT_NE(f_fe, nullptr);
    EXPECT_NE(fh_fe, nullptr);
    EXPECT_NE(b_fe, nullptr);
    EXPECT_NE(popupbox, nullptr);
    EXPECT_NE(popupboxtrans, nullptr);
    ASSERT_NE(bluebar, nullptr);
    for (u32 h : SampleHandles) EXPECT_NE(h, 0u);
    EXPECT_NE(PS2MusicPlay, nullptr);
    EXPECT_EQ(memCardsLocked, 1);
    EXPECT_EQ(McIconSys.Head[0], 'P');
    EXPECT_EQ(said.find("missing"), std::string::npos) << said;
    _font* fonts[3] = {f_fe, fh_fe, b_fe};
    CTexture* bar = bluebar;
    kvFontSetSpacing(f_fe, 9); // a screen's change; the next front end sets it back

    finish();
    EXPECT_EQ(memCardsLocked, 0);
    EXPECT_EQ(popupbox, nullptr);
    EXPECT_EQ(popupboxtrans, nullptr);
    EXPECT_EQ(PS2MusicPlay, nullptr);
    for (u32 h : SampleHandles) EXPECT_EQ(h, 0u);
    EXPECT_EQ(SM_SystemIsInitialised(), 0);
    EXPECT_NE(said.find("Frontend done, sending WorldFile"), std::string::npos) << said;

    // The fonts and the blue bar stay for the process.
    const s32 spacing = kvFontGetSpacing(fh_fe);
    build(SCREEN_MAIN_MENU);
    EXPECT_EQ(f_fe, fonts[0]);
    EXPECT_EQ(fh_fe, fonts[1]);
    EXPECT_EQ(b_fe, fonts[2]);
    EXPECT_EQ(bluebar, bar);
    EXPECT_NE(kvFontGetSpacing(f_fe), 9);
    EXPECT_EQ(kvFontGetSpacing(fh_fe), spacing);
    EXPECT_EQ(SM_GetCurScreen(), SCREEN_MAIN_MENU);
}

TEST_F(Frontend, ASecondFrontEndLeavesTheHeapAsTheFirstDid) {
    said.reserve(1 << 20); // the test's own console log grows on the same heap: not in the figures
    s32 after[3];
    for (s32& used : after) {
        build(SCREEN_LANGUAGE);
        frames(1);
        finish();
        said.clear();
        used = x_TotalMemory();
    }
    EXPECT_EQ(after[1], after[0]);
    EXPECT_EQ(after[2], after[0]);
}

TEST_F(Frontend, OtherPadsReachOnlyTheControllerAndPlayerTwoScreens) {
    const struct {
        int screen;
        bool everyPad;
    } rows[] = {{12, false}, {29, false}, {16, true}, {18, true}, {19, true}};
    for (const auto& r : rows) {
        build(14);
        onLoggingScreen(r.screen);
        press(4, 6); // port 2's Cross
        press(4, 6, false);
        press(0, 6);                       // port 1's Cross
        press(4, 445 - INPUT_PAD_BUTTON0); // a stick gadget number as a button: still a button
        said += consoleOf([] {
            if (SM_GetCurScreen() == 16 || SM_GetCurScreen() == 18 || SM_GetCurScreen() == 19)
                ProcessEventsX();
            else
                ProcessEvents1Controller();
        });
        EXPECT_EQ(count(SM_MSG_ACCEPT, 4), r.everyPad ? 1 : 0) << r.screen;
        EXPECT_EQ(count(SM_MSG_BUTTONDOWN, 4), r.everyPad ? 1 : 0) << r.screen;
        EXPECT_EQ(count(SM_MSG_BUTTONUP, 4), r.everyPad ? 1 : 2) << r.screen;
        EXPECT_EQ(count(SM_MSG_ACCEPT, 0), 1) << r.screen;
        finish();
    }
}

TEST_F(Frontend, SelectEndsTheFramesPumpAndTheRestWaitsForTheNext) {
    build(14);
    onLoggingScreen(12);
    press(0, 8); // Select
    press(0, 6); // Cross
    int emptied = -1;
    said += consoleOf([&] { emptied = ProcessEvents1Controller(); });
    EXPECT_EQ(emptied, 0);
    EXPECT_EQ(count(SM_MSG_SELECT, 0), 1);
    EXPECT_EQ(count(SM_MSG_ACCEPT, 0), 0);
    said += consoleOf([&] { emptied = ProcessEvents1Controller(); });
    EXPECT_EQ(emptied, 1);
    EXPECT_EQ(count(SM_MSG_ACCEPT, 0), 1);
}

TEST_F(Frontend, StartStillActsAsStartAfterTheResourceLog) {
    build(14);
    onLoggingScreen(12);
    press(0, 11);
    said += consoleOf([] { ProcessEvents1Controller(); });
    EXPECT_EQ(count(SM_MSG_START, 0), 1);
}

TEST_F(Frontend, TheChosenRaceIsHandedOverWhenThePlayerChoseIt) {
    build(14);
    onLoggingScreen(12);
    x_strcpy(fn, "i05");
    trackx = TRACKTYPE_INDOOR;
    playerx = 1;
    cpux = 6;
    durx = 0;
    timeOrLapx = 1;
    Doneflag = 1;
    frames(1);
    EXPECT_EQ(fe->Frontend_done, 1);
    finish();
    EXPECT_STREQ(options.WorldFile, "i05.bin");
    EXPECT_EQ(options.trackType, TRACKTYPE_INDOOR);
    EXPECT_EQ(options.duration, 3);
    EXPECT_EQ(options.cpuRiders, 6);
    EXPECT_NE(said.find("Frontend done, sending WorldFile i05.bin."), std::string::npos) << said;
}

TEST_F(Frontend, TheSettingsReachTheMusicViewAndTheSpeakers) {
    build(13);
    const struct {
        s32 audioType;
        s32 config; // the sound layer's speaker configuration afterwards
    } rows[] = {{0, 0}, {1, 1}, {2, 3}, {3, 3}, {-1, 3}}; // other modes change nothing
    for (const auto& r : rows) {
        options.audioType = r.audioType;
        options.musicVolume = 0.25f;
        options.soundVolume = 0.5f;
        audiotest::StreamRecorder rec;
        said += consoleOf([&] { CFrontend::applyGameOptions(&options); });
        EXPECT_EQ(speakerConfig, r.config) << r.audioType;
        ASSERT_FALSE(audiotest::streamCalls.empty());
        EXPECT_EQ(audiotest::streamCalls[0].function, 4);
        EXPECT_EQ(audiotest::streamCalls[0].real(0), 0.25f);
        EXPECT_EQ(audiotest::streamCalls[0].real(1), 0.5f);
        EXPECT_EQ(audiotest::streamCalls.size(), r.audioType >= 0 && r.audioType <= 2 ? 2u : 1u);
    }
}

TEST_F(Frontend, AScreenWithoutItsProcedureStillReachesARace) {
    build(13); // never has one
    frames(3);
    EXPECT_EQ(fe->Frontend_done, 1);
    finish();
    EXPECT_STREQ(options.WorldFile, "b01.bin");
    EXPECT_EQ(options.numHumanPlayers, 1);
    EXPECT_EQ(options.cpuRiders, 7);
    EXPECT_EQ(options.duration, 3);
}

} // namespace
