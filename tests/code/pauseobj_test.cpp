// The pause object without a race: its menu driven by packets, its texts in the five languages, the
// display sets on the HUD model's switches, and the calls a pause makes on the race's sound view.
#include "Audio/SoundView.h"
#include "Audio/ps2/PS2AudioMemoryManager.h"
#include "Bases/MODEL/model.h"
#include "GameOptions.h"
#include "Hud/HudModel.h"
#include "Network/packet.h"
#include "PauseObj.h"
#include "RQGameController.h"
#include "RqGame.h"
#include "support/print_capture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <limits>
#include <string>

namespace {

// A sound view that writes down what the pause asks of it.
class LoggingSoundView : public CSoundView {
  public:
    explicit LoggingSoundView(CAudioMemoryManager& a) : CSoundView(a) {}
    // Only the count and the first path are logged, which is enough to tell the one-entry ambience
    // list from the race's twelve tracks. The first path is read unconditionally, so a call needs
    // at least one entry.
    void setPlaylist(int n, char** paths) override {
        log += "playlist " + std::to_string(n) + " " + paths[0] + ";";
    }
    // The index is kept as well as logged, because a starting pause reads the track back through
    // playlistGetSong.
    void playlistSetSong(int s) override {
        song = s;
        log += "song " + std::to_string(s) + ";";
    }
    int playlistGetSong() override { return song; }
    // Unlike the other overrides this one also runs the base class, so musicVol and sfxVol hold
    // real values that the tests can check. The log rounds to two decimals.
    void setVolume(f32 m, f32 e) override {
        CSoundView::setVolume(m, e);
        char b[64];
        std::snprintf(b, sizeof b, "volume %.2f %.2f;", static_cast<double>(m), static_cast<double>(e));
        log += b;
    }
    // True holds and false releases. Each call adds its own entry, so a comparison of the whole
    // log also checks the order of the calls.
    void pauseMusic(bool p) override { log += p ? "music held;" : "music on;"; }
    void stopSFX(bool p) override { log += p ? "effects held;" : "effects on;"; }
    std::string log;
    int song = 0;
};

// A packet carries its actions as a bit mask, so several can be sent at once, as in DOWN |
// CONFIRM.
enum : s32 {
    UP = 1 << PAUSEACTION_UP,
    DOWN = 1 << PAUSEACTION_DOWN,
    LEFT = 1 << PAUSEACTION_LEFT,
    RIGHT = 1 << PAUSEACTION_RIGHT,
    CONFIRM = 1 << PAUSEACTION_CONFIRM
};

// Two HUD models and the pause object sit in one model and find each other by their index in its
// object list. Two controllers and the logging sound view stand outside it and are reached through
// CRqGame's statics.
class PauseObjTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // The options must be in place before the HUD models are made, since their constructor
        // reads the playlist and volumes from them.
        CRqGame::gameOptions = &options;
        CRqGame::musicOn = true;
        CRqGame::musicVol = 0.5f;
        CRqGame::splitScreen = 0;
        model = CModel::getModelPtr();
        for (u32 p = 0; p < 2; ++p) {
            hud[p] = new CHudModel(p);
            model->objects.push_back(hud[p]);
            // The id is the index the push just filled, so it has to be taken before anything else
            // is added.
            hudIds[p] = static_cast<int>(model->objects.size()) - 1;
        }
        pause = new CPauseObj(hudIds, 1);
        model->objects.push_back(pause);
        pauseId = static_cast<s32>(model->objects.size()) - 1;
        for (u32 p = 0; p < 2; ++p) {
            pads[p] = new CRQGameController(p, 0);
            pads[p]->pauseId = pauseId;
            pads[p]->_activeObject = -1; // the bike's place
            CRqGame::controller[p] = pads[p];
        }
        snd = new LoggingSoundView(amm);
        // The qualified call goes past the logging override, so the log starts empty. The pause
        // reads music relative to musicVol: 0.4 / 0.5 = 0.8, or 8 tenths. Effects are not scaled,
        // so 0.7 gives 7.
        snd->CSoundView::setVolume(0.4f, 0.7f); // music 8 of the mixing level, effects 7
        CRqGame::sndView = snd;
    }
    // The statics outlive the fixture, so each pointer to something freed here is cleared for the
    // next test. The controllers and the sound view are not in the model's list and need their own
    // deletes.
    void TearDown() override {
        delete model; // the HUD models and the pause object with it
        CModel::modelPtr = nullptr;
        for (auto*& c : CRqGame::controller) c = nullptr;
        for (auto* c : pads) delete c;
        CRqGame::sndView = nullptr;
        delete snd;
        CRqGame::gameOptions = nullptr;
        CRqGame::musicOn = false;
        CRqGame::musicVol = 0.0f;
        CRqGame::splitScreen = 0;
    }
    // Delivers the action straight to the pause object, with no controller input involved and no
    // time passing.
    void send(s32 bits) {
        unsigned char parms[10] = {};
        pause->doAction(CPacket(pauseId, PKT_ACTION, bits, parms), 0.0f);
    }
    // Goes through the first controller rather than the pause object, so the controller's active
    // object changes hands too. Calling enablePause again during a pause ends it.
    void startPause() { pads[0]->enablePause(0, 0); }
    s8 row() const { return pause->pauseObjData.currentSelected; }
    // Steps down one row per packet and relies on the wrap to reach rows above the current one.
    // The row must exist in the open menu: with 7 rows, goTo(7) would never return.
    void goTo(s8 r) {
        while (row() != r) send(DOWN);
    }
    // The rows are global buffers that hold whatever was last written. A test that has not just
    // changed a row calls updateHudString before reading it.
    std::string rowText(int r) const { return alString[r]; }

    CGameOptions options;
    CModel* model = nullptr;
    CHudModel* hud[2] = {};
    int hudIds[2] = {-1, -1};
    CPauseObj* pause = nullptr;
    s32 pauseId = -1;
    CRQGameController* pads[2] = {};
    CPS2AudioMemoryManager amm;
    LoggingSoundView* snd = nullptr;
    PrintCapture console;
};

TEST_F(PauseObjTest, StartingAPauseHoldsTheSoundAndReadsItsSettings) {
    snd->song = 3;
    startPause();
    EXPECT_EQ(CPauseObj::wantToPause, 1u);
    EXPECT_EQ(CPauseObj::pauseDraw, 1u);
    EXPECT_EQ(pause->_playerNum, 0);
    EXPECT_EQ(snd->log, "music held;effects held;");
    EXPECT_EQ(hud[0]->_musicHudTrack, 3);
    EXPECT_EQ(hud[0]->_soundHudVolume, 7);
    EXPECT_EQ(hud[0]->_musicHudVolume, 8);
    EXPECT_EQ(row(), 0);
    EXPECT_EQ(pause->pauseObjData.maxSelections, 7);
}

// The argument 1 selects the trick camera instead of the menu, and the music is left playing.
TEST_F(PauseObjTest, TheTrickCameraHoldsOnlyTheEffects) {
    pause->setPauseSwitch(1);
    EXPECT_EQ(snd->log, "effects held;");
    EXPECT_EQ(pause->_matrixCam, 1);
}

// With seven rows, UP from 0 lands on 6 and DOWN from 6 on 0. A confirmation has two rows, so
// there a single step in either direction reaches the other answer.
TEST_F(PauseObjTest, UpAndDownWrapInTheMenuAndInAConfirmation) {
    startPause();
    send(UP);
    EXPECT_EQ(row(), 6);
    send(DOWN);
    EXPECT_EQ(row(), 0);
    send(DOWN | CONFIRM); // the highlight moves first, then the new row is confirmed
    EXPECT_EQ(pause->pauseObjData.pauseMenuMode, 4);
    EXPECT_EQ(row(), 0);
    EXPECT_EQ(pause->pauseObjData.maxSelections, 2);
    send(UP);
    EXPECT_EQ(row(), 1);
    send(DOWN);
    EXPECT_EQ(row(), 0);
}

// Row 1 asks about a restart (mode 4) and row 2 about an exit (mode 3). Each question opens on row
// 0, which is No; row 1 is Yes.
TEST_F(PauseObjTest, ConfirmationsAnswerNoBackOnTheirRowAndYesSetTheRequest) {
    const struct {
        s8 menuRow;
        u8 mode;
    } cases[] = {{1, 4}, {2, 3}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.menuRow);
        startPause();
        goTo(c.menuRow);
        send(CONFIRM);
        ASSERT_EQ(pause->pauseObjData.pauseMenuMode, c.mode);
        send(CONFIRM); // no
        EXPECT_EQ(pause->pauseObjData.pauseMenuMode, 1);
        EXPECT_EQ(row(), c.menuRow);
        EXPECT_EQ(pause->pauseObjData.maxSelections, 7);
        // The No left the highlight on the row that asked, so one CONFIRM opens the same question
        // again.
        send(CONFIRM);
        send(DOWN | CONFIRM); // yes
        EXPECT_EQ(c.mode == 3 ? pause->pauseObjData.exitGame : pause->pauseObjData.restartGame, 1);
        EXPECT_EQ(c.mode == 3 ? pause->pauseObjData.restartGame : pause->pauseObjData.exitGame, 0);
        // Cleared by hand because the next case expects the other request to be 0: the restart set
        // by the first case would fail the second.
        pause->pauseObjData.exitGame = pause->pauseObjData.restartGame = 0;
        pads[0]->enablePause(0, 0);
    }
}

// A new pause stands on row 0, so CONFIRM alone resumes. The volume is sent before either sound is
// released, and 8 tenths times the mixing level 0.5 gives back the 0.40 it was read from. The
// controller returns to the -1 it had in SetUp.
TEST_F(PauseObjTest, ResumeGivesTheControllerBackAndEndsThePause) {
    startPause();
    snd->log.clear();
    send(CONFIRM);
    EXPECT_EQ(CPauseObj::wantToPause, 0u);
    EXPECT_EQ(CPauseObj::pauseDraw, 0u);
    EXPECT_EQ(pause->_playerNum, -1);
    EXPECT_EQ(pads[0]->_activeObject, -1);
    EXPECT_EQ(snd->log, "volume 0.40 0.70;effects on;music on;");
}

// Setting 0 is ALL, 1 is OFF and 2 to 7 are Sets 1 to 6, so the table entry for setting s is
// sets[s - 1]. Neither end wraps: LEFT at 0 and RIGHT at 7 change nothing.
TEST_F(PauseObjTest, TheDisplayRowStopsAtItsEndsAndSetsTheSwitches) {
    startPause();
    goTo(3);
    send(LEFT);
    EXPECT_EQ(options._displaySettings[0], 0);
    pause->updateHudString();
    EXPECT_EQ(rowText(3), "Display ALL");
    const struct {
        const char* text;
        s32 speed, radar, stats;
    } sets[] = {{"Display OFF", 0, 0, 0},   {"Display Set 1", 1, 0, 0}, {"Display Set 2", 0, 1, 0},
                {"Display Set 3", 0, 0, 1}, {"Display Set 4", 0, 1, 1}, {"Display Set 5", 1, 1, 0},
                {"Display Set 6", 1, 0, 1}};
    for (s32 s = 1; s <= 7; ++s) {
        send(RIGHT);
        ASSERT_EQ(options._displaySettings[0], s);
        EXPECT_EQ(rowText(3), sets[s - 1].text);
        EXPECT_EQ(hud[0]->_speedHudON, sets[s - 1].speed) << s;
        EXPECT_EQ(hud[0]->_radarHudON, sets[s - 1].radar) << s;
        EXPECT_EQ(hud[0]->_statsHudON, sets[s - 1].stats) << s;
    }
    send(RIGHT);
    EXPECT_EQ(options._displaySettings[0], 7);
    send(LEFT);
    EXPECT_EQ(options._displaySettings[0], 6);
}

// With one screen, RIGHT from setting 1 would go on to Set 1. In split screen OFF is the last
// choice.
TEST_F(PauseObjTest, InSplitScreenRightFromDisplayOffStaysOff) {
    CRqGame::splitScreen = 1;
    options._displaySettings[0] = 1;
    startPause();
    goTo(3);
    send(RIGHT);
    EXPECT_EQ(options._displaySettings[0], 1);
    EXPECT_EQ(rowText(3), "Display OFF");
}

// Player 1 goes from ALL to OFF, which clears the speed switch on that player's HUD model only.
// The other model keeps the switch it was created with.
TEST_F(PauseObjTest, TheSecondPlayersPauseSetsTheSecondDisplay) {
    pads[1]->enablePause(0, 0);
    goTo(3);
    send(RIGHT);
    EXPECT_EQ(options._displaySettings[1], 1);
    EXPECT_EQ(options._displaySettings[0], 0);
    EXPECT_EQ(hud[1]->_speedHudON, 0);
    EXPECT_EQ(hud[0]->_speedHudON, 1);
}

// Music starts at 8, so two steps reach 10 and the third must do nothing; full volume is then the
// mixing level itself, 0.5. Of the twelve LEFTs, ten reach 0 and two test the stop. Effects go
// from 7 to 6 and then to 0 with two steps to spare. A volume of 0 prints as OFF instead of a
// number.
TEST_F(PauseObjTest, VolumesStopAtTheirEndsAndGoToTheSoundView) {
    startPause();
    goTo(4);
    send(RIGHT);
    send(RIGHT);
    send(RIGHT);
    EXPECT_EQ(hud[0]->_musicHudVolume, 10);
    EXPECT_EQ(rowText(4), "Music Volume 100");
    EXPECT_FLOAT_EQ(snd->musicVol, 0.5f);
    for (int i = 0; i < 12; ++i) send(LEFT);
    EXPECT_EQ(hud[0]->_musicHudVolume, 0);
    EXPECT_EQ(rowText(4), "Music Volume OFF");
    goTo(5);
    send(LEFT);
    EXPECT_EQ(hud[0]->_soundHudVolume, 6);
    EXPECT_EQ(rowText(5), "Sound Volume  60");
    for (int i = 0; i < 8; ++i) send(LEFT);
    EXPECT_EQ(hud[0]->_soundHudVolume, 0);
    EXPECT_EQ(rowText(5), "Sound Volume OFF");
    EXPECT_FLOAT_EQ(snd->sfxVol, 0.0f);
}

// The flag lives on the pause object, apart from CRqGame::musicOn, which is still true here. The
// volume therefore shows its 8 but does not move.
TEST_F(PauseObjTest, TheMusicVolumeRowIsLockedWhenTheRaceBeganWithoutMusic) {
    pause->_pauseObjectSideMusicOn = 0;
    startPause();
    goTo(4);
    send(RIGHT);
    EXPECT_EQ(hud[0]->_musicHudVolume, 8);
}

// Tracks count from 0 inside and from 1 on screen: LEFT from 0 wraps to 11, shown as 12, and the
// sound view is given 11.
TEST_F(PauseObjTest, TheTrackRowWrapsBothWaysAndSetsTheSong) {
    startPause();
    goTo(6);
    EXPECT_EQ(hud[0]->_musicCount, 12);
    send(LEFT);
    EXPECT_EQ(hud[0]->_musicHudTrack, 11);
    EXPECT_EQ(rowText(6), "Music Track 12");
    EXPECT_EQ(snd->song, 11);
    EXPECT_NE(console.text.find("setting song 11\n"), std::string::npos);
    send(RIGHT);
    EXPECT_EQ(hud[0]->_musicHudTrack, 0);
    EXPECT_EQ(rowText(6), "Music Track  1");
}

TEST_F(PauseObjTest, WithoutMusicTheTrackRowDoesNothing) {
    CRqGame::musicOn = false;
    startPause();
    goTo(6);
    send(RIGHT);
    EXPECT_EQ(hud[0]->_musicHudTrack, 0);
    pause->updateHudString();
    EXPECT_EQ(rowText(6), "Music Track NONE");
}

// Music is audible on its volume and track rows so that a change can be heard. The effects row
// holds it, and so does the volume row when musicOn is false. The row is set directly because
// packets could add entries of their own to the log.
TEST_F(PauseObjTest, TheMenuUpdateLetsTheMusicPlayOnTheMusicRowsOnly) {
    startPause();
    const struct {
        s8 row;
        bool music;
        const char* log;
    } cases[] = {
        {4, true, "music on;"}, {6, true, "music on;"}, {5, true, "music held;"}, {4, false, "music held;"}};
    for (const auto& c : cases) {
        CRqGame::musicOn = c.music;
        pause->pauseObjData.currentSelected = c.row;
        snd->log.clear();
        pause->update(0.0f);
        EXPECT_EQ(snd->log, c.log) << int(c.row);
    }
}

// setPauseSwitch(0) works as a toggle, so the three calls here end the pause, start another and
// end that one. Ending at volume 0 turns musicOn off and loads a one-entry playlist. Ending at
// volume 4 turns it on again with all twelve tracks, at 4 tenths of the mixing level.
TEST_F(PauseObjTest, UnpausingAtMusicZeroBringsTheAmbienceAndAboveZeroTheMusicAtTheChosenTrack) {
    startPause();
    hud[0]->_musicHudVolume = 0;
    pause->setPauseSwitch(0);
    EXPECT_FALSE(CRqGame::musicOn);
    EXPECT_NE(snd->log.find("playlist 1 cdrom0:\\AUDIO\\"), std::string::npos) << snd->log;

    snd->log.clear();
    pause->setPauseSwitch(0);
    EXPECT_EQ(hud[0]->_musicHudVolume, 0); // no music: read as off
    hud[0]->_musicHudVolume = 4;
    hud[0]->_musicHudTrack = 5;
    pause->setPauseSwitch(0);
    EXPECT_TRUE(CRqGame::musicOn);
    EXPECT_NE(snd->log.find("playlist 12 "), std::string::npos) << snd->log;
    EXPECT_NE(snd->log.find("song 5;"), std::string::npos) << snd->log;
    EXPECT_FLOAT_EQ(snd->musicVol, 0.4f * 0.5f);
}

// Finite values go to the nearest end, so effects of 2.0 become 10 and music of -1 becomes 0.
// Values that are not finite become 0, infinity included. The last case is in range and must print
// nothing.
TEST_F(PauseObjTest, DamagedVolumesAreClampedWithAMessage) {
    const struct {
        f32 music, effects;
        s32 musicTenths, effectsTenths;
    } cases[] = {{std::numeric_limits<f32>::quiet_NaN(), 2.0f, 0, 10},
                 {-1.0f, std::numeric_limits<f32>::infinity(), 0, 0},
                 {0.5f, 0.6f, 5, 6}};
    for (const auto& c : cases) {
        // Compares addresses to find the undamaged last case, which works only because c is a
        // reference into the array.
        const bool damaged = &c != &cases[2];
        console.text.clear();
        // Multiplied by the mixing level because the pause divides by it again: 0.5 is stored as
        // 0.25 and read as 5 tenths.
        snd->CSoundView::setVolume(c.music * CRqGame::musicVol, c.effects);
        // With no pause wanted, the next call starts one and so reads the volumes. Without this
        // reset every second case would end a pause instead.
        CPauseObj::wantToPause = 0;
        pause->setPauseSwitch(0);
        EXPECT_EQ(hud[0]->_musicHudVolume, c.musicTenths);
        EXPECT_EQ(hud[0]->_soundHudVolume, c.effectsTenths);
        EXPECT_EQ(console.text.find("volume") != std::string::npos, damaged) << console.text;
    }
}

// Music is read as a share of the mixing level, and with a level of 0 there is no share to take,
// so the 0.4 in the sound view counts as 0.
TEST_F(PauseObjTest, WithoutAMixingLevelTheMusicReadsAsOff) {
    CRqGame::musicVol = 0.0f;
    startPause();
    EXPECT_EQ(hud[0]->_musicHudVolume, 0);
}

TEST_F(PauseObjTest, WithoutASoundViewTheMenuStillWorks) {
    CRqGame::sndView = nullptr;
    startPause();
    goTo(5);
    send(LEFT);
    EXPECT_EQ(hud[0]->_soundHudVolume, 7); // nothing read from a sound view: 8 from the options
    // Moves to the music volume row and confirms there, where nothing is asked. The next
    // enablePause then ends the pause, still without a sound view.
    send(UP | CONFIRM);
    pads[0]->enablePause(0, 0);
    EXPECT_EQ(CPauseObj::wantToPause, 0u);
}

// Calls the text functions directly, with a HUD model on the stack and no pause object. Volume 5
// prints as 50, volume 0 as the language's word for off, track 2 as 3 and display setting 3 as Set
// 2.
TEST(PauseTexts, EveryLanguageWritesItsRows) {
    CGameOptions options;
    CRqGame::gameOptions = &options;
    CHudModel hud(0);
    hud._musicHudVolume = 5;
    hud._soundHudVolume = 0;
    hud._musicHudTrack = 2;
    options._displaySettings[0] = 3;
    CRqGame::musicOn = true;
    const struct {
        const char *yes, *no, *resume, *restart, *exit, *display, *music, *sound, *track;
    } cases[] = {
        {"Yes", "No", "Resume Race", "Restart Race", "Exit Race", "Display Set 2", "Music Volume  50",
         "Sound Volume OFF", "Music Track  3"},
        {"Si", "No", "Reanudar Carrera", "Reiniciar Carrera", "Salir Carrera", "Display Set 2",
         "Volumen Mu#sica  50", "Volumen Sonido OFF", "Pista de Mu#sica  3"},
        {"Si", "No", "Riprendi gara", "Riavvia gara", "Abbandona gara", "Vissualizza 2", "Volume musica  50",
         "Volume effetti NO", "Traccia musicale  3"},
        {"Ja", "Nein", "Rennen fortsetzen", "Rennen neu starten", "Rennen beenden", "Anzeige Konfig. 2",
         "Musiklautsta*rke  50", "Soundlautsta*rke AUS", "Musiktitel  3"},
        {"Oui", "Non", "Reprendre course", "Recommencer course", "Abandonner course", "Afficher se#rie 2",
         "Volume musical  50", "Volume sonore DESACTIVE", "Piste musicale  3"},
    };
    for (int l = 0; l < 5; ++l) {
        options._language = l;
        setConfYes();
        setConfNo();
        setPauseMenuResume();
        setPauseMenuRestart();
        setPauseMenuExit();
        setDisplayHudText(&hud);
        setMusicVolHudText(&hud);
        setSoundHudText(&hud);
        setMusicHudText(&hud);
        const auto& c = cases[l];
        EXPECT_STREQ(confString[1], c.yes);
        EXPECT_STREQ(confString[0], c.no);
        EXPECT_STREQ(alString[0], c.resume);
        EXPECT_STREQ(alString[1], c.restart);
        EXPECT_STREQ(alString[2], c.exit);
        EXPECT_STREQ(alString[3], c.display);
        EXPECT_STREQ(alString[4], c.music);
        EXPECT_STREQ(alString[5], c.sound);
        EXPECT_STREQ(alString[6], c.track);
    }
    // A language outside the five, a setting outside 0..7 and a null model leave the rows as they were.
    options._language = 7;
    // The buffers still hold the French texts of the loop's last pass, which is what an unknown
    // language must leave behind.
    setConfYes();
    setPauseMenuResume();
    EXPECT_STREQ(confString[1], "Oui");
    options._language = 0;
    options._displaySettings[0] = 9;
    // Set 2 had switched the speed display off. Turning it on by hand shows whether a rejected
    // setting still touches the switches.
    hud._speedHudON = 1;
    setDisplayHudText(&hud);
    EXPECT_STREQ(alString[3], "Afficher se#rie 2");
    EXPECT_EQ(hud._speedHudON, 1);
    setDisplayHudText(nullptr);
    setMusicVolHudText(nullptr);
    setSoundHudText(nullptr);
    setMusicHudText(nullptr);
    EXPECT_STREQ(alString[6], "Piste musicale  3");
    // The options are local to this test, so the static pointer must not outlive them.
    CRqGame::musicOn = false;
    CRqGame::gameOptions = nullptr;
}

} // namespace
