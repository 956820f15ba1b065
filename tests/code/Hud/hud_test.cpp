// The in-race display on the sample disc: a HUD model and HUD built as the race builds them over a loaded
// world with its racers, the bike's state scripted, the printed strings read off the font's test control
// and the quads off the primitive packets; the image check draws player 0's display through HAL and GS.
#include "Bases/MODEL/model.h"
#include "Bases/VIEW/3DView.h"
#include "Common/DemoLoopManager.h"
#include "Common/FileManager.h"
#include "Common/ObjectDescription.h"
#include "Common/ResourceStorage.h"
#include "Common/rqGeometry.h"
#include "Common/rqTexture.h"
#include "GameOptions.h"
#include "Hud/Hud.h"
#include "Hud/HudModel.h"
#include "Models/HavokBike.h"
#include "Models/HavokPickupObject.h"
#include "PauseObj.h"
#include "RqGame.h"
#include "Stats/Stats.h"
#include "Stats/TrackBonus.h"
#include "gameend/GameEnd.h"
#include "gamestart/GameStart.h"
#include "platform/host/png_writer.h"
#include "tests/kiva/hal/render/hal2d_fixture.h"
#include "tests/support/display_png.h"
#include "tests/support/print_capture.h"
#include "tests/support/racers.h"
#include "tests/support/registries.h"
#include "util/font/font_control.h"
#include "world/SplineManager.h"
#include "world/WorldModel.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

using Strings = std::vector<std::string>;

// Runs the HUD over a loaded race whose bike, world and option fields are set by hand, and judges
// it by the strings it prints and the quads it queues. build makes the track, the racers, the HUD
// models and then the HUD, which takes the ids of the earlier ones. frame runs update and render
// at a chosen globalTime, while quads only renders. Several messages are armed in one frame and
// read in the next, which is why tests call frame twice. Much race state is static, so takeDown
// and TearDown clear it before another race is built.
class HudTest : public Hal2dTest {
  protected:
    RaceTrack* track = nullptr;
    CHud* hud = nullptr;
    s32 hudId[2] = {-1, -1};
    s32 trackList[10] = {-1, -1, -1, -1, -1, -1, -1, -1, -1, -1};
    // Console output gathered while building and deleting, printed when the track fails to load.
    std::string said;

    // The HUD, the race and what they registered gone (a test may build again after it).
    void takeDown() {
        // The HUD goes before the track, since it was built on the track's racer pack and view.
        // The pointers are cleared so that a second call, such as the one from TearDown after a
        // test has called this itself, deletes nothing twice.
        delete hud;
        hud = nullptr;
        said += consoleOf([&] { delete track; });
        track = nullptr;
        emptyRegistry<CTexture>();
        while (usedfonts) kvFontDestroy(usedfonts);
    }
    void TearDown() override {
        takeDown();
        // These are statics and would otherwise carry their values into the next test.
        CRqGame::splitScreen = 0;
        CRqGame::numOfHumanRacers = 0;
        CRqGame::whosIt = -1;
        CPauseObj::pauseSwitch = CPauseObj::wantToPause = 0;
        CStats::pickupsCount = 0;
        Hal2dTest::TearDown();
    }

    // The race's world, `racers` racers of which the first `humans` are people (placed along the start
    // of the way-point line), and player 0's HUD model and HUD as the race's set-up makes them.
    void build(const char* world, unsigned racers, unsigned humans = 1, u32 tag = 0) {
        said += consoleOf([&] { track = new RaceTrack(world, racers); });
        ASSERT_TRUE(track->ok()) << said;
        CGameOptions& o = *track->options;
        o.numHumanPlayers = static_cast<s32>(humans);
        o.tagMode = tag;
        CRqGame::numOfHumanRacers = humans;
        // Only a race of exactly two people is split.
        CRqGame::splitScreen = humans == 2 ? 1 : 0;
        said += consoleOf([&] {
            for (unsigned i = 0; i < racers; ++i) {
                // The people come first, so racer i is started with 0 while i is below humans and
                // with 1 from there on.
                track->racers->initRacer(i, i >= humans ? 1 : 0);
                // Racers stand in pairs: i / 2 picks the row and i % 2 the side. Racer 3 gets 1.0
                // + 0.2 = 1.2 along the line and 150 to the side, racer 2 the same row at -150.
                track->racers->placeOnSpline(i, 1.0f + 0.2f * static_cast<f32>(i / 2),
                                             i % 2 ? 150.0f : -150.0f);
                // Slots past the last racer keep -1.
                trackList[i] = track->racers->bikeId[i];
            }
            for (unsigned p = 0; p < humans; ++p) {
                CModel* m = CModel::getModelPtr();
                m->objects.push_back(new CHudModel(p));
                // The model's id is its index in the object list, so it is read right after the
                // push.
                hudId[p] = static_cast<s32>(m->objects.size()) - 1;
            }
            hud = new CHud(track->racers->pack, trackList, hudId, radarTexture(), track->view, 0);
        });
        for (unsigned i = 0; i < racers; ++i) bike(i)->cameraId = -1;
    }
    // The world's map over label 2 entry 2, as the race's set-up registers it.
    s32 radarTexture() {
        CFileManager& fm = *CFileManager::fileManagerPtr;
        // The length is asked for by absolute index, the label's own index plus 2, and must name
        // the same entry that loadSubFileLabel fetches with label 2, entry 2.
        const s32 bytes = fm.getSubFileLength(track->file, fm.getLabelIndex(track->file, 2) + 2);
        return CResourceStorage<CTexture>::instance.add(new CTexture(
            static_cast<_FS_BITMAP*>(fm.loadSubFileLabel(track->file, 2, 2)), static_cast<u32>(bytes)));
    }
    HavokBike* bike(unsigned i) const { return CRqGame::bike[i]; }
    CHudModel* hudModel(unsigned p = 0) const {
        return static_cast<CHudModel*>(CModel::modelPtr->objects[static_cast<size_t>(hudId[p])]);
    }

    // One frame of the HUD (update, then render) at race time t; the strings it printed.
    Strings frame(f32 t) {
        globalTime = t;
        FontCapture capture;
        kvEngineBeginFrame();
        // The step stays 0.04 s however far t jumps from the last call, so timers based on
        // globalTime can be skipped ahead while per-frame counters advance one frame.
        hud->update(track->view, 0.04f);
        hud->render(track->view);
        kvEngineEndFrame();
        return FontCapture::texts();
    }
    // The quads of one rendered frame at race time t.
    std::vector<std::vector<_kv_vertex>> quads(f32 t) {
        globalTime = t;
        kvEngineBeginFrame();
        const s32 from = kvDmaBuild->numTasks;
        // No update runs here, so what is drawn follows from the state the test left and from what
        // render itself changes.
        hud->render(track->view);
        auto q = drawnQuads(from);
        kvEngineEndFrame();
        return q;
    }
};

bool has(const Strings& s, const std::string& t) { return std::find(s.begin(), s.end(), t) != s.end(); }

// The text is minutes, seconds and hundredths: 754.25 is 12 minutes (720 s) and 34.25 s. The
// minutes stop at 99, so 6000 s, a full 100 minutes, gives 99.00.00. A negative time prints no
// minus sign and also shows 99 minutes.
TEST(HudTables, TimeFormat) {
    const struct {
        f32 t;
        const char* text;
    } cases[] = {
        {65.5f, "01.05.50"},   {100, "01.40.00"},     {6000, "99.00.00"},
        {0, "00.00.00"},       {59.999f, "00.60.00"}, // the hundredths round up past the seconds
        {754.25f, "12.34.25"}, {600.5f, "10.00.50"},  {-30, "99.30.00"},
    };
    for (const auto& c : cases) {
        char text[32];
        CHud::formatTime(text, sizeof text, c.t);
        EXPECT_STREQ(text, c.text) << c.t;
    }
}

// The shown speed is not a plain multiple of the input: 5000 gives 174, but 10000 gives 354, six
// more than twice that.
TEST(HudTables, Speedometer) {
    const struct {
        f32 speedometer;
        s32 shown;
    } cases[] = {{5000, 174}, {2000, 68}, {0, 0}, {10000, 354}, {700, 24}};
    for (const auto& c : cases) EXPECT_EQ(CHud::speedShown(c.speedometer), c.shown) << c.speedometer;
}

TEST_F(HudTest, StatisticsShowTimePlaceLapsAndTheFastestLap) {
    build("o01.bin", 8);
    HavokBike* b = bike(0);
    CStats& st = b->bikeStats;
    b->startRace = 1;
    st.raceTime = 65.5f;
    st.currentLapCount = 1;
    st._currentLapTime = 20.25f;
    // Place i holds racer (i + 6) % 8: 6 first, 7 second, and 0 at index 2, which prints as 3/8.
    for (int i = 0; i < 8; ++i) CStats::racePositions[i] = &bike((i + 6) % 8)->bikeStats; // racer 0 third
    CStats::racerCount = 8;
    Strings s = frame(70);
    // The lap count is of laps done, so 1 shows as 2/3. N/A stands for the fastest lap while none
    // has been set.
    for (const char* t : {"01.05.50", "3/8", "2/3", "00.20.25", "N/A", "0"}) EXPECT_TRUE(has(s, t)) << t;
    const FontPrint* time = nullptr;
    {
        FontCapture capture;
        kvEngineBeginFrame();
        // Called directly with an origin, so the positions are offsets from it: the time is 47
        // right of -285 on the same row, the place 19 below and the lap 76 below.
        hud->renderStats(-285, -226);
        kvEngineEndFrame();
        time = FontCapture::find("01.05.50");
        ASSERT_NE(time, nullptr);
        EXPECT_EQ(time->x, -238);
        EXPECT_EQ(time->y, -226);
        EXPECT_EQ(FontCapture::find("3/8")->y, -207);
        EXPECT_EQ(FontCapture::find("2/3")->y, -150);
        EXPECT_EQ(time->fontName, "uni18.fnt");
    }
    st.fastestLapTime = 61.0f;
    EXPECT_TRUE(has(frame(70.04f), "01.01.00"));
}

TEST_F(HudTest, LapDeltaAndLeaderLines) {
    build("o01.bin", 2);
    HavokBike* b = bike(0);
    CStats& st = b->bikeStats;
    b->startRace = 1;
    // Keeps only lines with the two English openings, in print order, so an empty result means
    // that neither was drawn.
    auto lines = [](const Strings& s) {
        Strings out;
        for (const std::string& t : s)
            if (t.rfind("Last Lap", 0) == 0 || t.rfind("Time Off", 0) == 0) out.push_back(t);
        return out;
    };
    // The first lap closed: no lap line.
    st.currentLapCount = 1;
    st._elapseTime = 75.25f;
    // The first frame notices the changed lap count and the second one is read for its text.
    frame(10);
    EXPECT_EQ(lines(frame(10.04f)), Strings{});
    // Lap 2 closed 75.25 s slower; the leader 3.5 s ahead.
    st.currentLapCount = 2;
    // _elapseTime still holds 75.25 from the first lap, which prints as -1.15.25.
    st.timeOffLeader = 3.5f;
    frame(20);
    EXPECT_EQ(lines(frame(20.04f)), (Strings{"Last Lap -1.15.25", "Time Off Leader 0.03.50"}));
    // The lap count does not change here, so the new text shows that the value is read while the
    // line is up. A lap that was faster by 3.5 s prints % where the slower one had a minus, and a
    // leader gap of zero drops the second line.
    st._elapseTime = -3.5f;
    st.timeOffLeader = 0;
    EXPECT_EQ(lines(frame(21)), Strings{"Last Lap %0.03.50"});
    // A pause hides the line although its five seconds are still running.
    CPauseObj::pauseSwitch = 1;
    EXPECT_EQ(lines(frame(22)), Strings{});
    CPauseObj::pauseSwitch = 0;
    EXPECT_EQ(lines(frame(25.1f)), Strings{}); // five seconds after they began
    track->options->_language = 3;
    st.currentLapCount = 3;
    st.timeOffLeader = 12.5f;
    // The translated line does not begin with either opening that the filter knows, so the whole
    // string is looked up.
    frame(30);
    EXPECT_TRUE(has(frame(30.04f), "R*ckstand zum Fu*hrenden 0.12.50"));
}

TEST_F(HudTest, TheStuntPanel) {
    struct Case {
        const char* what;
        unsigned humans;
        s32 stunts, multiplier, total;
        s32 repeat; // repeat score of every stunt
        Strings lines;
    };
    // The Score line is the total divided by the multiplier, not the sum of the stunts: five
    // stunts of 400 make 2000, yet 5000 / 5 prints 1000. A single stunt without a repeat prints
    // neither Score nor Multiplier. Six stunts, or a second player, print no panel.
    const Case cases[] = {
        {"two stunts at x2",
         1,
         2,
         2,
         1600,
         0,
         {"Stunt0 400", "Stunt1 400", "Score 800", "Multiplier x2", "----------", "Total 1600"}},
        {"one stunt", 1, 1, 1, 500, 0, {"Stunt0 400", "----------", "Total 500"}},
        {"a repeat",
         1,
         1,
         1,
         300,
         150,
         {"Stunt0 400", "Repeat -150", "Score 300", "----------", "Total 300"}},
        {"five stunts, one player",
         1,
         5,
         5,
         5000,
         0,
         {"Stunt0 400", "Stunt1 400", "Stunt2 400", "Stunt3 400", "Stunt4 400", "Score 1000", "Multiplier x5",
          "----------", "Total 5000"}},
        {"six stunts, one player", 1, 6, 6, 6000, 0, {}},
        {"two stunts, two players", 2, 2, 2, 1600, 0, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        build("o01.bin", 2, c.humans);
        CStats& st = bike(0)->bikeStats;
        // The flag offers the jump to the HUD, so the other fields have to be filled in before the
        // next frame reads them.
        st._isStuntsToHudActive = 1;
        st.numStuntsThisJump = c.stunts;
        for (int s = 0; s < c.stunts; ++s) {
            std::snprintf(st._stuntsToHudStuntStrings[s], 30, "Stunt%d", s);
            st._stuntsToHudStuntScores[s] = 400;
            st._stuntsToHudStuntRepeatScores[s] = c.repeat;
            st.stuntPointValue[s] = 400;
        }
        st._stuntsToHudStuntMultiplier = c.multiplier;
        st._stuntsToHudTotalScoreThisJump = c.total;
        frame(5);
        EXPECT_EQ(st._isStuntsToHudActive, 0); // the hand-over is taken
        EXPECT_EQ(st._stuntsToHudTotalScoreThisJump, 0);
        const Strings shown = frame(5.04f);
        Strings panel;
        // Besides the expected lines this keeps whatever starts with Stunt or Total. Cases that
        // expect no panel therefore fail on a stray stunt line, and the comparison below also
        // checks the order.
        for (const std::string& t : shown)
            if (std::find(c.lines.begin(), c.lines.end(), t) != c.lines.end() || t.rfind("Stunt", 0) == 0 ||
                t.rfind("Total", 0) == 0)
                panel.push_back(t);
        EXPECT_EQ(panel, c.lines);
        // This compares pointers, which works because both sides read the same array element in
        // the first case.
        if (c.what == cases[0].what) {
            // Six lines step the counters six times a frame: in by 200, held 800 steps, out by 300.
            const _CHudData& d = hud->hudData;
            // Starts at 1 for the frame already run at 5.04. The limit of 400 ends the loop if the
            // panel never closes.
            int frames = 1;
            while (d.stuntsToHudActivated && frames < 400) {
                frame(5.04f + 0.04f * static_cast<f32>(frames));
                ++frames;
            }
            // 40 steps in, 800 held and 60 out make 900, and at six a frame that is 150 more
            // frames, giving 151.
            EXPECT_EQ(frames, (40 + 800 + 60) / 6 + 1);
            EXPECT_EQ(d.stuntsToHudMoveCounter, 600);
        }
        // build overwrites the track and HUD pointers, so each case must be torn down before the
        // next.
        takeDown();
    }
}

TEST_F(HudTest, TwoPlayerFreestyleKeepsTheBestJumpWithNamesCutAndShowsNoPanel) {
    build("f01.bin", 2, 2);
    CStats& st = bike(0)->bikeStats;
    // Hands over a jump of one stunt and runs a single frame, which is enough because the record
    // is taken in the frame that consumes the jump.
    auto jump = [&](s32 total, const char* name) {
        st._isStuntsToHudActive = 1;
        st.numStuntsThisJump = 1;
        std::snprintf(st._stuntsToHudStuntStrings[0], 30, "%s", name);
        st._stuntsToHudStuntScores[0] = 900;
        st._stuntsToHudStuntRepeatScores[0] = 100;
        st.stuntPointValue[0] = 900;
        st._stuntsToHudStuntMultiplier = 1;
        st._stuntsToHudTotalScoreThisJump = total;
        frame(3);
    };
    jump(800, "Superman Seat Grab Flip"); // 23 characters
    const CHudModel* first = hudModel(0);
    // The name is cut to its first 14 characters, the last of them the space after Seat.
    EXPECT_STREQ(first->_stuntsToFreeStyleStringsNAME[0], "Superman Seat ");
    EXPECT_STREQ(first->_stuntsToFreeStyleStringsNAME[1], " "); // the next row untouched
    EXPECT_EQ(first->_stuntsToFreeStyleTOTAL[0], 800);
    EXPECT_EQ(first->_stuntsToFreeStyleCurrentHighStunt, 800);
    EXPECT_EQ(hud->hudData.stuntsToHudActivated, 0u);
    // 500 is below the record of 800, so neither the name nor the stunt count changes.
    jump(500, "Nac Nac"); // not better: the record stays
    EXPECT_STREQ(first->_stuntsToFreeStyleStringsNAME[0], "Superman Seat ");
    EXPECT_EQ(first->_stuntsToFreeStyleStuntCount, 1);
}

TEST_F(HudTest, ATextureOutsideTheRegistrySkipsItsDraw) {
    build("o01.bin", 1);
    // Counts quads with one corner at 162, 90 and the opposite one at x 300, the place shared by
    // the meter's layers.
    auto meters = [&] {
        int n = 0;
        for (const auto& v : quads(1))
            if (v[0].x == 162 && v[0].y == 90 && v[2].x == 300) ++n;
        return n;
    };
    EXPECT_GE(meters(), 1); // the face and the preload lamp
    // 5000 lies past the end of the registry. The quads must then vanish altogether, not be drawn
    // with some other texture.
    for (s32* id : {&hud->hudData.speedMeterId, &hud->hudData.preLoadLightId[0]}) *id = 5000;
    EXPECT_EQ(meters(), 0);
}

TEST_F(HudTest, TheMessagesInTheFiveLanguages) {
    const Strings want[5] = {
        {"HOLESHOT PLAYER 1", "Pickups 2 of 3 Remaining!", "Repeat -150", "Score 500", "Multiplier x2",
         "Total 1000", "Time Off Leader 0.03.50"},
        {"PRIMERO EN CURVA JUGADOR 1", "Recogidos 2 y 3 Por Recoger", "Repeat -150", "Score 500",
         "Multiplica x2", "Total 1000", "Li#der Time Off 0.03.50"},
        {"PARTENZA MIGLIORE GIOCATORE 1", "2 oggetti su 3 rimasti!", "Ripeti -150", "Punteggio 500",
         "Moltiplicatore x2", "Totale 1000", "Distacco dal primo 0.03.50"},
        {"HOLESHOT SPIELER 1", "Pickups 2 von 3 !", "Wiederholen -150", "Punkte 500", "Multiplikator x2",
         "Gesamt 1000", "Ru*ckstand zum Fu*hrenden 0.03.50"},
        {"HOLESHOT JOUEUR 1", "Encore 2 sur 3 a# re#cupe#rer!", "Repeat -150", "Score 500",
         "Multiplicateur x2", "Total 1000", "Leader en temps libre 0.03.50"},
    };
    // The language number is also the row of the table above. Each pass builds a new race, so no
    // message of the last language is still up.
    for (s32 language = 0; language < 5; ++language) {
        SCOPED_TRACE(language);
        build("o01.bin", 1);
        track->options->_language = language;
        CStats::pickupsCount = 3;
        CStats& st = bike(0)->bikeStats;
        st.holeShot = 1;
        st.currentLapCount = 1;
        st.timeOffLeader = 3.5f;
        // This frame takes in the hole shot, the lap and a pickup count of zero. The pickup is
        // changed only afterwards, because it is the change that brings up the message: one found
        // of three leaves 2 of 3.
        frame(1);
        st.pickupsFound = 1;
        st._isStuntsToHudActive = 1;
        st.numStuntsThisJump = 2;
        for (int s = 0; s < 2; ++s) {
            std::snprintf(st._stuntsToHudStuntStrings[s], 30, "Stunt%d", s);
            st._stuntsToHudStuntScores[s] = 500;
            st.stuntPointValue[s] = 500;
        }
        st._stuntsToHudStuntRepeatScores[0] = 150;
        st._stuntsToHudStuntMultiplier = 2;
        st._stuntsToHudTotalScoreThisJump = 1000;
        Strings shown = frame(1.04f);
        // A message armed at 1.04 may not be drawn until 1.08, so the strings of both frames are
        // searched together.
        for (const std::string& t : frame(1.08f)) shown.push_back(t);
        for (const std::string& t : want[language]) EXPECT_TRUE(has(shown, t)) << t;
        takeDown();
    }
}

TEST_F(HudTest, TheHoleShotShowsOnceForTwoSecondsAndNeverInADemo) {
    build("o01.bin", 3);
    // The hole shot goes to racer 1, not to the player, whose display must still announce it with
    // that racer's name.
    bike(1)->bikeStats.holeShot = 1;
    auto holeShot = [](const Strings& s) {
        for (const std::string& t : s)
            if (t.rfind("HOLESHOT ", 0) == 0) return t;
        return std::string();
    };
    // Armed at 3, the message is still drawn at exactly 5.0 and is gone one frame later.
    frame(3);
    EXPECT_EQ(holeShot(frame(3.04f)), std::string("HOLESHOT ") + bike(1)->playerName);
    EXPECT_NE(holeShot(frame(4.9f)), "");
    EXPECT_NE(holeShot(frame(5.0f)), ""); // the last frame still draws
    EXPECT_EQ(holeShot(frame(5.04f)), "");
    bike(0)->bikeStats.holeShot = 1;
    frame(6);
    EXPECT_EQ(holeShot(frame(6.04f)), ""); // only the first hole shot of the race

    said += consoleOf([&] {
        CDemoLoopManager demo;
        demo.demoLoopState = DL_IN_GAME;
        // Clears the mark of the earlier hole shot, so that it is not what keeps the message away
        // and the demo state alone is tested.
        hud->hudData.holeShotTimeStamp = 0;
        frame(7);
        EXPECT_EQ(holeShot(frame(7.04f)), "");
        EXPECT_EQ(hud->hudData.holeShotActivated, 0u);
    });
    // The manager was a local of the lambda and no longer exists, so the static pointer must not
    // be left for later tests.
    CDemoLoopManager::DLManPtr = nullptr;
}

TEST_F(HudTest, PickupsMessageNeitherAtTheStartNorForTheLast) {
    build("o01.bin", 2);
    CStats::pickupsCount = 3;
    CStats& st = bike(0)->bikeStats;
    auto pickups = [](const Strings& s) {
        for (const std::string& t : s)
            if (t.rfind("Pickups ", 0) == 0) return t;
        return std::string();
    };
    // The first frames see a count of zero and must not take it for a new pickup.
    EXPECT_EQ(pickups(frame(1)), "");
    EXPECT_EQ(pickups(frame(1.04f)), "");
    st.pickupsFound = 1;
    std::string out;
    PrintCapture console;
    frame(2);
    EXPECT_EQ(pickups(frame(2.04f)), "Pickups 2 of 3 Remaining!");
    // The same text also goes to the console, with a line end.
    EXPECT_NE(PrintCapture::text.find("Pickups 2 of 3 Remaining!\n"), std::string::npos);
    frame(5.1f);
    EXPECT_EQ(pickups(frame(5.14f)), "");
    // With three of three found nothing remains, so no message appears.
    st.pickupsFound = 3;
    frame(6);
    EXPECT_EQ(pickups(frame(6.04f)), "");
}

TEST_F(HudTest, AnAwardShowsItsTextAndIsConsumed) {
    build("o01.bin", 2);
    char desc[] = "Take the hole shot", earned[] = "Hole shot taken!";
    // The table is static. Starting it from zero makes the award added next number 0, the index
    // then given to the bike.
    CTrackBonus::numTrackBonuses = 0;
    ASSERT_EQ(CTrackBonus::addTrackBonusAward(STAT_HOLE_SHOT, 0, desc, earned), 0);
    bike(0)->trackBonus.currentBonusAwarded = 0;
    frame(2);
    // The index is set back to -1 in the frame that takes it, while the text is read from the
    // frame after.
    EXPECT_EQ(bike(0)->trackBonus.currentBonusAwarded, -1);
    EXPECT_TRUE(has(frame(2.04f), "Hole shot taken!"));
    // An index past the table is consumed with a message and shows nothing.
    bike(0)->trackBonus.currentBonusAwarded = 7;
    // At 5.1 the first award's text, begun at 2, runs out. The console is captured only after
    // this, so the message about index 7 has to come from the frame at 6.
    frame(5.1f);
    PrintCapture console;
    frame(6);
    EXPECT_EQ(bike(0)->trackBonus.currentBonusAwarded, -1);
    EXPECT_NE(PrintCapture::text.find("track bonus 7"), std::string::npos);
    EXPECT_EQ(hud->hudData.trackBonusActivated, 0u);
}

TEST_F(HudTest, FreestyleStandingsOfThreeMinutesAtDifficultyZero) {
    build("f01.bin", 1);
    track->options->duration = 180;
    track->options->difficulty = 0;
    // build has already made the HUD with other options, so the standings are drawn up again for
    // the new duration and difficulty.
    hud->initFreeStyleStuntData();
    const CHudModel* m = hudModel();
    // Places count from 0, so 7 is the last of eight rows: the player starts below the seven
    // rivals.
    EXPECT_EQ(m->_freeStylePlayerPos, 7);
    EXPECT_STREQ(m->_freeStyleRankNames[7], bike(0)->playerName);
    for (int i = 0; i < 7; ++i) {
        EXPECT_GE(m->_freeStyleRankScores[i], 11200) << i;
        EXPECT_LE(m->_freeStyleRankScores[i], 24800) << i;
        // For i = 6 the next row is the player's own, so this also checks that the last rival is
        // not behind the player.
        EXPECT_GE(m->_freeStyleRankScores[i], m->_freeStyleRankScores[i + 1]) << i;
        EXPECT_STRNE(m->_freeStyleRankNames[i], bike(0)->playerName) << i;
    }
    // Before the start the panel slides in and stays in, with the player's row in the blue font.
    CRqGame::gameStart->gameStartData.gameStarted = 0;
    // Ten frames are enough for the slide to finish. The counter then stands at 300 and the title
    // at x -300.
    for (int f = 0; f < 10; ++f) frame(1 + 0.04f * static_cast<f32>(f));
    EXPECT_EQ(hud->_freeStyleStringCounter, 300);
    FontCapture capture;
    kvEngineBeginFrame();
    hud->render(track->view);
    kvEngineEndFrame();
    const FontPrint* title = FontCapture::find("Standings");
    ASSERT_NE(title, nullptr);
    EXPECT_EQ(title->x, -300);
    const FontPrint* player = FontCapture::find(bike(0)->playerName);
    ASSERT_NE(player, nullptr);
    EXPECT_EQ(player->fontName, "smblue.fnt");
    // Rows are 15 apart from -90, which puts row 7 at 15.
    EXPECT_EQ(player->y, -90 + 15 * 7);
}

TEST_F(HudTest, TheMap) {
    build("o01.bin", 3);
    // The map is 256 units wide for the whole world, so n map units are n * W / 256 in world
    // units.
    const f32 W = static_cast<f32>(CWorldModel::worldWidth);
    CWorldModel* world =
        static_cast<CWorldModel*>(CModel::modelPtr->objects[static_cast<size_t>(CModel::modelPtr->worldId)]);
    world->gateSize = 2;
    HavokBike* me = bike(0);
    // Racer 1 20 map units right of the player, racer 2 beyond the window; the next gate far away.
    bike(1)->position = me->position + rqVector3d(20 * W / 256, 0, 0);
    bike(2)->position = me->position + rqVector3d(0, 0, 100 * W / 256);
    world->gateObjects[1].position = me->position + rqVector3d(-200 * W / 256, 0, 0);
    me->currentCheckPoint = 1;
    const auto q = quads(1);
    int yellow = 0, arrows = 0;
    for (const auto& v : q) {
        if (v[0].r == 128 && v[0].g == 128 && v[0].b == 0) {
            ++yellow;
            // The window's centre is at x 226, and 20 map units to the right gives 246.
            EXPECT_NEAR((v[0].x + v[2].x) / 2, 246, 0.01);
            EXPECT_NEAR((v[0].y + v[2].y) / 2, -155, 0.01);
        }
        // The edge arrow of the next gate: left of the window, turned to point left.
        const f32 cx = (v[0].x + v[2].x) / 2, cy = (v[0].y + v[2].y) / 2;
        // A gate outside the window is marked on its edge, 60 left of the centre: 226 - 60 = 166.
        if (std::fabs(cx - 166) < 0.01f && v[0].r == 128 && v[0].b == 128) {
            ++arrows;
            // Corners 0 and 1 form the side that points. Its midpoint lies about 7.07 left of the
            // arrow's centre, which tells the turned arrow from an unturned one.
            EXPECT_NEAR((v[0].x + v[1].x) / 2 - cx, -10 * std::sqrt(0.5f), 0.05);
        }
        (void)cy;
    }
    EXPECT_EQ(yellow, 1);
    EXPECT_EQ(arrows, 1);
}

// The map window follows the bike as the HUD reads the world's map: the texel at the window's centre,
// (x / W, 1 - z / W), is the course's (opaque) wherever a rider on the way-point line is. (On b01 the
// course mirrored north to south leaves 17 of the 40 points off it.)
TEST_F(HudTest, TheWorldMapShowsTheCourseUnderTheRider) {
    for (const char* world : {"b01.bin", "i02.bin", "o01.bin", "f01.bin"}) {
        build(world, 1);
        CTexture* map = CResourceStorage<CTexture>::instance.get(hud->hudData.radarId);
        ASSERT_NE(map, nullptr) << world;
        EXPECT_EQ(map->fsBitmap.width, 256u) << world;
        const f32 W = static_cast<f32>(CWorldModel::worldWidth);
        int off = 0, points = 0;
        // From 1 in steps of 2500 this visits 40 points, so the limit below allows four off the
        // course.
        for (f32 t = 1; t < 100000; t += 2500) {
            track->racers->placeOnSpline(0, t);
            const rqVector3d& p = bike(0)->position;
            f32 u = p.x / W, v = 1.0f - p.z / W;
            // Wraps both coordinates into 0 to 1, in case a rider stands beyond the world's edge.
            u -= std::floor(u), v -= std::floor(v);
            off += map->getPixelColor(u, v).a < 128;
            ++points;
        }
        EXPECT_LE(off, points / 10) << world << ": " << off << " of " << points << " points off the course";
        takeDown();
    }
}

TEST_F(HudTest, NoMapInSplitScreen) {
    build("o01.bin", 2, 2);
    EXPECT_EQ(hudModel()->_radarHudON, 1);
    const auto q = quads(1);
    // The switch starts at 1 and it is rendering in split screen that turns it off, so the first
    // check has to come before quads.
    EXPECT_EQ(hudModel()->_radarHudON, 0);
    for (const auto& v : q) EXPECT_FALSE(v[0].x == 151 && v[0].y == -228) << "the map bracket";
}

// The off-track countdown: the step shown (-1 none) and whether a label was drawn, each frame.
class Countdown : public HudTest {
  protected:
    struct Shown {
        s32 card = -1;
        bool label = false;
    };
    // The parts are known by their height on the screen: the number spans y -32 to 32 and the
    // label 32 to 64. The step is read only when a number was drawn, because the field can hold a
    // value while nothing shows.
    Shown shown(f32 t) {
        Shown s;
        bool card = false;
        for (const auto& v : quads(t)) {
            if (v[0].y == 32 && v[2].y == 64) s.label = true;
            if (v[0].y == -32 && v[2].y == 32) card = true;
        }
        if (card) s.card = hud->_countDownOldFrame;
        return s;
    }
    // Sets the three states to the values at which no warning runs. The off-track test looks for
    // two of them again as part of the sign that the bike was put back.
    void calm(HavokBike* b) {
        b->trackToHudOffTrack = 8;
        b->trackToHudMissedCheckPoint = 8;
        b->trackToHudWrongWay = 4;
    }
};

TEST_F(Countdown, OffTrackCountsTwoOneZeroAndPutsTheBikeBack) {
    build("o01.bin", 1);
    HavokBike* b = bike(0);
    calm(b);
    b->trackToHudOffTrack = 2;
    // calm has already given the other two fields their reset values, so the clearing of this flag
    // is what reveals the reset.
    b->flashWrong = true;
    const rqVector3d before = b->position;
    b->position = before + rqVector3d(3000, 0, 0);
    int resetAt = -1;
    std::vector<s32> steps, want;
    // 110 frames cover 4.4 s, a little more than the four seconds the countdown takes.
    for (int f = 0; f < 110 && resetAt < 0; ++f) {
        const f32 t = 10.0f + 0.04f * static_cast<f32>(f), e = t - 10.0f;
        const Shown s = shown(t);
        if (b->trackToHudMissedCheckPoint == 8 && b->trackToHudWrongWay == 4 && !b->flashWrong) {
            resetAt = f;
            EXPECT_GE(e, 4.0f);
            EXPECT_LT(e, 4.04f);
            break;
        }
        steps.push_back(s.card);
        // For example, 1.04 s after the start expects 2, 2.04 s expects 1 and 3.04 s expects 0.
        want.push_back(f == 0 ? -1 : e > 3 && e <= 4 ? 0 : e > 2 && e <= 3 ? 1 : e > 1 && e <= 2 ? 2 : -1);
        EXPECT_EQ(s.label, s.card >= 0) << f;
    }
    EXPECT_EQ(steps, want); // nothing for a second, then 2, 1 and 0 a second each
    ASSERT_GT(resetAt, 0);
    rqVector3d p, d;
    ASSERT_TRUE(CSplineManager::getSplineManager()->getPoint(b->curWayTime, WayPoint, p, d));
    // The bike was moved 3000 aside, so being within 2000 of its old place means it was carried
    // back.
    EXPECT_LT(std::fabs(b->position.x - before.x), 2000.0f) << "back on the track";
}

TEST_F(Countdown, TheTimerNearestItsEndShowsWithTheWrongWayLabel) {
    build("i02.bin", 1);
    _CHudData& d = hud->hudData;
    calm(bike(0));
    bike(0)->trackToHudOffTrack = 2;
    bike(0)->trackToHudWrongWay = 1;
    d.offTrackActive = d.wrongWayActive = 1;
    // At time 10 the off-track timer has run 3.5 s, which is step 0, and the wrong-way timer 1.5
    // s, which would be step 2. The one further along decides the number.
    d.offTrackTimeStamp = 6.5f;
    d.wrongWayTimeStamp = 8.5f;
    const Shown s = shown(10);
    EXPECT_EQ(s.card, 0);
    EXPECT_TRUE(s.label);
    EXPECT_EQ(d.wrongWayActive, 1);
    // Paused: nothing drawn, the timers go on.
    CPauseObj::pauseSwitch = 1;
    const Shown p = shown(10.04f);
    EXPECT_EQ(p.card, -1);
    EXPECT_FALSE(p.label);
    EXPECT_EQ(d.offTrackActive, 1);
}

TEST_F(Countdown, NoWrongWayTimerOnBajaOrFreestyle) {
    for (const char* world : {"b01.bin", "f01.bin"}) {
        build(world, 1);
        calm(bike(0));
        bike(0)->trackToHudWrongWay = 1;
        // Sixty frames reach 2.36 s, well past the first second in which a running timer would
        // show nothing anyway.
        for (int f = 0; f < 60; ++f) EXPECT_EQ(shown(10.0f + 0.04f * static_cast<f32>(f)).card, -1) << world;
        EXPECT_EQ(hud->hudData.wrongWayActive, 0) << world;
        takeDown();
    }
}

TEST_F(HudTest, TheTagArrowFollowsWhoeverIsIt) {
    build("b01.bin", 3, 1, 1);
    // The player's camera 500 units behind and above the bike.
    CModel* md = CModel::modelPtr;
    auto* camera = new CModelObject;
    camera->position = bike(0)->position + rqVector3d(0, 0, -500);
    md->objects.push_back(camera);
    bike(0)->cameraId = static_cast<s32>(md->objects.size()) - 1;
    for (s32 it : {2, 1, -1}) {
        CRqGame::whosIt = it;
        bike(2)->position = bike(0)->position + rqVector3d(-800, 0, 300);
        // When nobody is it, the arrow points at the tag icon instead of a bike.
        CModelObject* target = it == -1 ? static_cast<CModelObject*>(CRqGame::tagIcon) : bike(it);
        if (!target) continue; // no icon in this race
        // Level with the camera: the arrow's frame is a rotation only for a level direction.
        camera->position.y = target->position.y;
        frame(1);
        // The arrow's pointing axis (model -y) as the view object draws it.
        _matrix4 lw;
        Q_SetupMatrix(&hud->hudData.arrow3dModel->qOrientation, &lw);
        const _vector3d local = {0, -1, 0};
        _vector3d along;
        M4_TransformVerts(&lw, &along, &local, 1);
        // The reference direction runs from the camera, not from the bike. Both vectors are scaled
        // by their horizontal length, so only the heading is compared.
        rqVector3d want = target->position - camera->position;
        const f32 h = std::hypot(want.x, want.z), g = std::hypot(along.x, along.z);
        ASSERT_GT(g, 0.01f) << it;
        EXPECT_NEAR(along.x / g, want.x / h, 0.02) << it;
        EXPECT_NEAR(along.z / g, want.z / h, 0.02) << it;
    }
    // One human: the arrow stays where it was unless the player is it, when it goes out of sight.
    const rqVector3d pos(100, 0, 100), view(0, 0, 1), up(0, -1, 0), side(1, 0, 0);
    CRqGame::whosIt = 2;
    hud->doArrowUpdate(pos, view, up, side);
    EXPECT_EQ(hud->hudData.arrow3dPos.x, 0.0f);
    CRqGame::whosIt = 0;
    hud->doArrowUpdate(pos, view, up, side);
    // When the player is it there is nobody to point at, and the arrow is moved to y -32000
    // instead of being switched off.
    EXPECT_EQ(hud->hudData.arrow3dPos.y, -32000.0f);
    EXPECT_EQ(hud->hudData.arrow3dModel->position.y, -32000.0f);
}

TEST_F(HudTest, DamagedVolumesAreClampedWithAMessage) {
    build("o01.bin", 1);
    // Volumes become tenths with the fraction dropped, so 0.35 gives 3. A finite value above 1
    // stops at 10, while NaN, infinity and negative values give 0.
    const struct {
        f32 sound, music;
        s32 soundTenths, musicTenths;
        bool message;
    } cases[] = {
        {0.8f, 0.35f, 8, 3, false},
        {NAN, 1.5f, 0, 10, true},
        {-0.2f, INFINITY, 0, 0, true},
    };
    for (const auto& c : cases) {
        track->options->soundVolume = c.sound;
        track->options->musicVolume = c.music;
        // The message comes from the constructor, so the capture has to be open before the model
        // is made.
        PrintCapture console;
        CHudModel m(0);
        EXPECT_EQ(m._soundHudVolume, c.soundTenths) << c.sound;
        EXPECT_EQ(m._musicHudVolume, c.musicTenths) << c.music;
        EXPECT_EQ(PrintCapture::text.find("volume") != std::string::npos, c.message) << PrintCapture::text;
    }
}

TEST_F(HudTest, PlaylistAndDisplaySet) {
    build("o01.bin", 1);
    CGameOptions& o = *track->options;
    for (s8& s : o.mplaylist) s = 0;
    // The model gathers the numbers of the entries that are set, in rising order, so its list
    // becomes 3, 7.
    o.mplaylist[3] = o.mplaylist[7] = 1;
    o._displaySettings[0] = 2; // speed meter only
    CHudModel m(0);
    EXPECT_EQ(m._musicCount, 2);
    EXPECT_EQ(m._myPlayList[0], 3);
    EXPECT_EQ(m._myPlayList[1], 7);
    EXPECT_EQ(m._musicHudTrack, 0);
    EXPECT_EQ(m._speedHudON, 1);
    EXPECT_EQ(m._radarHudON, 0);
    EXPECT_EQ(m._statsHudON, 0);
    CHudModel second(1);
    // Player 1's model gets no music although the options are the same.
    EXPECT_EQ(second._musicCount, 0);
    EXPECT_STREQ(m._stuntsToFreeStyleStringsNAME[29], " ");
}

// Player 0's display on "o01.bin" drawn through HAL and GS and written to PNG: the texts' glyphs lie in
// the boxes the font layout gives them, and the gauges cover their quads.
TEST_F(HudTest, ImageOfPlayerZerosDisplay) {
    build("o01.bin", 8);
    HavokBike* b = bike(0);
    CStats& st = b->bikeStats;
    b->startRace = 1;
    st.raceTime = 65.5f;
    st.currentLapCount = 1;
    b->speedometer = 2000;
    // As in the statistics test, racer 0 stands at index 2 and shows as 3/8.
    for (int i = 0; i < 8; ++i) CStats::racePositions[i] = &bike((i + 6) % 8)->bikeStats;
    CStats::racerCount = 8;
    kvDisplaySetBackColor(0, 0, 0);
    std::vector<FontPrint> prints;
    globalTime = 70;
    const FrameImage frameImg = drawFrame([&] {
        FontCapture capture;
        hud->render(track->view);
        // Copied out while the capture is still open, because the checks below need the boxes
        // after the frame is done.
        prints = FontCapture::prints;
    });
    const char* dir = std::getenv("KV_BUILD_DIR");
    const std::string file = std::string(dir ? dir : ".") + "/hud_o01.png";
    const char* path = file.c_str();
    ASSERT_TRUE(host::writePng(path, frameImg.data(), kFrameW, kFrameH));
    int w = 0, h = 0;
    // The checks run on the file as read back, so writing the PNG is tested along with the
    // drawing.
    const std::vector<uint32_t> img = readPng(path, w, h);
    ASSERT_EQ(w, kFrameW);
    ASSERT_EQ(h, kFrameH);
    const _kv_view& v2 = track->view->_view2d;
    // HUD coordinates have their origin at the screen's centre, pixel 320, 224, and are scaled by
    // the view's aspect ratios.
    auto px = [&](f32 x) { return 320.0f + v2.kvViewAspectRatioX * x; };
    auto py = [&](f32 y) { return 224.0f + v2.kvViewAspectRatioY * y; };
    // The sum of the three colour channels, from 0 to 765, so the thresholds below are sums as
    // well.
    auto lum = [&](int x, int y) {
        const u32 c = img[static_cast<size_t>(y) * kFrameW + static_cast<size_t>(x)];
        return (c & 0xFF) + (c >> 8 & 0xFF) + (c >> 16 & 0xFF);
    };
    // Bright pixels inside [x0, x1) x [y0, y1) of the frame.
    auto ink = [&](f32 x0, f32 y0, f32 x1, f32 y1) {
        int n = 0;
        for (int y = static_cast<int>(py(y0)); y < static_cast<int>(py(y1)); ++y)
            for (int x = static_cast<int>(px(x0)); x < static_cast<int>(px(x1)); ++x)
                if (x >= 0 && y >= 0 && x < kFrameW && y < kFrameH && lum(x, y) > 150) ++n;
        return n;
    };
    const struct {
        const char* text;
        s32 x, y;
    } texts[] = {{"01.05.50", -238, -226}, {"3/8", -238, -207}, {"2/3", -238, -150}, {"68", 245, 147}};
    for (const auto& t : texts) {
        const FontPrint* p = nullptr;
        for (const FontPrint& q : prints)
            if (q.text == t.text) p = &q;
        ASSERT_NE(p, nullptr) << t.text;
        EXPECT_EQ(p->x, t.x) << t.text;
        EXPECT_EQ(p->y, t.y) << t.text;
        // Text with this alignment ends at its x, so the box's right edge may not pass 245 by more
        // than half a unit.
        if (std::string(t.text) == "68") { EXPECT_EQ(p->hAlign, 2u); }
        // Ink inside the layout box, and the box's own glyph pixels bright: white text on the plates.
        EXPECT_GT(ink(p->box.x0, p->box.y0, p->box.x1, p->box.y1), 10) << t.text;
        // No white text pixel in a margin round the box (a pixel of filter allowed); the next row and the
        // dial's ticks lie further out.
        const _font_print_box& r = p->box;
        int stray = 0;
        for (int y = static_cast<int>(py(r.y0 - 2)); y <= static_cast<int>(py(r.y1 + 2)); ++y)
            for (int x = static_cast<int>(px(r.x0 - 6)); x <= static_cast<int>(px(r.x1 + 6)); ++x) {
                const bool near =
                    x >= px(r.x0) - 1 && x <= px(r.x1) + 1 && y >= py(r.y0) - 1 && y <= py(r.y1) + 1;
                const u32 c = img[static_cast<size_t>(y) * kFrameW + static_cast<size_t>(x)];
                // White needs each channel above 150. A bright but coloured pixel of a plate is
                // therefore not counted as stray text.
                const bool white = (c & 0xFF) > 150 && (c >> 8 & 0xFF) > 150 && (c >> 16 & 0xFF) > 150;
                stray += !near && white;
            }
        EXPECT_EQ(stray, 0) << t.text;
        if (std::string(t.text) == "68") { EXPECT_LE(p->box.x1, 245.5f); }
    }
    // The speed meter's outline, the statistics box's and the map bracket's edges are drawn over the
    // black background at their quads' corners.
    const struct {
        const char* what;
        f32 x0, y0, x1, y1;
    } quadsOf[] = {{"speed meter", 162, 90, 300, 240},
                   {"stats box", -290, -219, -138, -85},
                   {"map bracket", 151, -228, 301, -82}};
    for (const auto& q : quadsOf) {
        int covered = 0;
        const f32 in = 2;
        // Samples each corner two units inside the quad, so that rounding to pixels cannot put the
        // sample outside.
        for (const auto& [x, y] : {std::pair{q.x0 + in, q.y0 + in},
                                   {q.x1 - in, q.y0 + in},
                                   {q.x1 - in, q.y1 - in},
                                   {q.x0 + in, q.y1 - in}}) {
            const int X = static_cast<int>(px(x)), Y = static_cast<int>(py(y));
            covered += lum(X, Y) > 60;
        }
        EXPECT_EQ(covered, 4) << q.what;
        // Four units left of the quad the background must still be pure black, which shows that
        // the quad does not reach too far.
        EXPECT_EQ(lum(static_cast<int>(px(q.x0 - 4)), static_cast<int>(py((q.y0 + q.y1) / 2))), 0u) << q.what;
    }
}

} // namespace
