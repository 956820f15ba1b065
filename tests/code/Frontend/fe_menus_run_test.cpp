// A single race chosen through the front end's frames with pad presses in its queue: one player's rider,
// bike, Freestyle and its first track; the front end then ends handing over f01. (The main menu's part,
// one player and the link to the rider choice, is the menu screens' test.)
#include "Frontend/FEFrontend.h"
#include "Frontend/FERiderChoice.h"
#include "Frontend/FEOptionsScreen.h"
#include "Frontend/FEModeSelect.h"
#include "code/Audio/stream_recorder.h"
#include "support/frontend_fixture.h"
#include "util/viza/SM_SMngr.h"

#include <gtest/gtest.h>

#include <string>

namespace {

class SingleRaceRun : public FrontendTest {
  protected:
    // A press and its release, a few frames apart (bits: 6 Cross, 13 Right, 14 Down).
    void tap(int bit, int settle = 4) {
        press(0, bit);
        frames(1);
        press(0, bit, false);
        frames(settle);
    }
};

TEST_F(SingleRaceRun, RiderToFreestyleHandsOverF01) {
    playerx = 1;
    R1_ItemCurrent = 0;
    modenum_modeselect = 0;
    build(23);
    frames(5);
    const int path[][2] = {{13, 23}, {6, 21}, {6, 28}, {14, 28}, {14, 28}, {14, 28}, {6, 24}};
    for (const auto& step : path) {
        tap(step[0], 15);
        ASSERT_EQ(SM_GetCurScreen(), step[1]) << said;
    }
    EXPECT_EQ(playerx, 1);
    tap(6);
    EXPECT_EQ(fe->Frontend_done, 1);
    finish();
    EXPECT_NE(said.find("Frontend done, sending WorldFile f01.bin.\n"), std::string::npos) << said;
    EXPECT_STREQ(options.WorldFile, "f01.bin");
    EXPECT_EQ(options.trackType, TRACKTYPE_FREESTYLE);
    EXPECT_EQ(options.timeOrLap, 0);
    EXPECT_EQ(options.duration, 120);
    EXPECT_EQ(options.numHumanPlayers, 1);
    EXPECT_EQ(options.bonusAwardDirtyBit, 0);
    EXPECT_EQ(options.rider[0], 1);
}

// The options screen brings the menu tune back; on the audio settings a Right on the effects row reaches
// the stream server at once.
TEST_F(SingleRaceRun, OptionsPlayTheMenuTuneAndTheAudioSettingsReachTheStreamServer) {
    audiotest::StreamRecorder rec;
    options.soundVolume = 0.8f;
    options.musicVolume = 0.5f;
    modenum_optionsmenu = 1;
    build(17);
    frames(5);
    EXPECT_EQ(audiotest::streamPlaylist, std::vector<std::string>{"cdrom0:\\AUDIO\\MENUTUNE.STM"});
    EXPECT_EQ(currentmusic, 0);
    tap(6, 15); // Cross on the audio settings item
    ASSERT_EQ(SM_GetCurScreen(), 15);
    audiotest::streamCalls.clear();
    tap(13);
    bool reached = false;
    for (const auto& c : audiotest::streamCalls)
        reached |= c.function == 4 && c.real(0) == 0.5f && c.real(1) == 0.9f;
    EXPECT_TRUE(reached);
    EXPECT_FLOAT_EQ(options.soundVolume, 0.9f);
}

} // namespace
