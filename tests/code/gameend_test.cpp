// The race end and the pause menu in a race on the sample disc: the end screen's rows, times, track
// bonuses and two-player tallies as it prints them, the hand-over of the controllers, and the requests
// of both menus that end or restart the race, with their cues.

// The fixture first: the front end's globals include a name (fn) its helpers take for a parameter.
#include "tests/support/hal_fixture.h"

#include "Frontend/FEFrontend.h"
#include "Audio/SoundFactory.h"
#include "Audio/SoundStorage.h"
#include "Audio/rq/RQSoundIDs.h"
#include "Bases/MODEL/model.h"
#include "Common/FileManager.h"
#include "GameOptions.h"
#include "Hud/HudModel.h"
#include "Models/HavokBike.h"
#include "Network/packet.h"
#include "PauseObj.h"
#include "RQGameController.h"
#include "RqGame.h"
#include "Stats/TrackBonus.h"
#include "base/x_memory.h"
#include "gameend/GameEnd.h"
#include "gameend/GameEndObj.h"
#include "hal/hardware/ps2sound.h"
#include "tests/support/shown_screen.h"
#include "util/font/font_control.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

class RaceEnd : public HalTest {
  protected:
    void SetUp() override {
        HalTest::SetUp();
        gs::setTransferObserver(nullptr, nullptr);
        consoleOf([] {
            kvSoundSetMaxSamples(120);
            kvSoundInit();
        });
        if (!CFileManager::fileManagerPtr) CFileManager::fileManagerPtr = new CFileManager;
        consoleOf([&] { pack = CFileManager::fileManagerPtr->loadFile("COMMON\\rq02dat.bin"); });
        ASSERT_NE(pack, nullptr);
        options.cpuRiders = 3;
        std::strcpy(options.WorldFile, "o01.bin");
        options.trackType = TRACKTYPE_OUTDOOR;
        CPauseObj::pauseSwitch = CPauseObj::wantToPause = 0;
    }
    void TearDown() override {
        said += consoleOf([&] { game.reset(); });
        if (pack) x_free(pack);
        CRqGame::gameOptions = nullptr;
        HalTest::TearDown();
    }
    CRqGame& build(u32 restart = 0) {
        said += consoleOf([&] { game = std::make_unique<CRqGame>(&options, pack, restart); });
        return *game;
    }
    s32 frames(int n) {
        s32 r = 0;
        said += consoleOf([&] {
            for (int i = 0; i < n && r == 0; ++i) r = game->updateGame();
        });
        return r;
    }
    // One drawing of the end screen alone; what it printed.
    std::vector<FontPrint> endScreen() {
        FontCapture cap;
        kvEngineBeginFrame();
        CRqGame::gameEnd->render(nullptr);
        kvEngineEndFrame();
        std::vector<FontPrint> p;
        p.swap(FontCapture::prints); // nothing of this test's heap outlives it
        return p;
    }
    void pauseSend(s32 bits) {
        unsigned char parms[10] = {};
        game->pauseModel->doAction(CPacket(CRqGame::pauseId, PKT_ACTION, bits, parms), 0.0f);
    }
    void endSend(s32 bits) {
        unsigned char parms[10] = {};
        game->gameEndModel->doAction(CPacket(game->endGameId, PKT_ACTION, bits, parms), 0.0f);
    }
    CHudModel* hud0() const { return dynamic_cast<CHudModel*>(CModel::modelPtr->objects[game->hudId[0]]); }
    static CStats& stats(int i) { return CRqGame::bike[i]->bikeStats; }

    CGameOptions options;
    void* pack = nullptr;
    std::unique_ptr<CRqGame> game;
    std::string said;
};

constexpr s32 DOWN = 1 << PAUSEACTION_DOWN, UP = 1 << PAUSEACTION_UP, RIGHT = 1 << PAUSEACTION_RIGHT,
              CONFIRM = 1 << PAUSEACTION_CONFIRM;

// The row font's print at (x, y) (the headings share the first row's y in their own font).
const FontPrint* at(const std::vector<FontPrint>& p, s32 x, s32 y) {
    for (const FontPrint& f : p)
        if (f.x == x && f.y == y && f.fontName == "uni18.fnt") return &f;
    return nullptr;
}

// The first print of text t, or null.
const FontPrint* find(const std::vector<FontPrint>& p, const std::string& t) {
    for (const FontPrint& f : p)
        if (f.text == t) return &f;
    return nullptr;
}

// Voices now playing the one-shot of sound id; -1 when the id has no sample.
int voicesOf(s32 id) {
    auto* s = static_cast<CKivaSoundStorage*>(CSoundFactory::getSoundById(id));
    if (!s || !s->sample) return -1;
    int n = 0;
    for (const _SampleInstance& in : instances)
        if (in.status != 0 && in.sample == s->sample) ++n;
    return n;
}

// The end screen headless through the GS and a PNG: the frame's dark body, the separator bar, a held
// track bonus's trophy and the highlight under the left entry (sampled where the quads land on screen:
// the view comes out slightly smaller on the frame). First in the file: after an earlier test's engine
// start in the same process the textures upload from address 0.
TEST_F(RaceEnd, TheFrameBarTrophyAndHighlightCoverTheirQuadsOnScreen) {
    build();
    ASSERT_EQ(frames(40), 0) << said; // past the start's blank frames
    CTrackBonus::numTrackBonuses = 0;
    char challenge[] = "Challenge", done[] = "Done";
    CTrackBonus::addTrackBonusAward(STAT_FASTEST_LAP, 1.0f, challenge, done);
    options.trackBonusAwardsFinished[0] = 1;
    CRqGame::gameEnd->initEndGameStats();
    kvDisplaySetBackColor(0, 0, 0);
    for (int i = 0; i < 3; ++i) endScreen();
    kvEngineBeginFrame();
    kvEngineEndFrame();
    const ShownScreen shown("race_end.png");
    ASSERT_TRUE(shown.ok());
    const auto red = [&](int x, int y) { return shown.red(x, y); };
    const auto blue = [&](int x, int y) { return shown.blue(x, y); };
    EXPECT_GT(blue(-250, -195), red(-250, -195) + 8); // the frame's body
    EXPECT_GT(red(-250, -140), 60);                   // the first separator bar
    EXPECT_GT(red(-205, 47), 100);                    // the held trophy in slot 0
    EXPECT_GT(red(-40, 175), 60);                     // the highlight under "Quit To Main"
    EXPECT_LT(red(180, 175), 40);                     // none under "Restart Race"
}

TEST_F(RaceEnd, StartingHandsTheControllerToTheEndMenuAndRecordsThePlaces) {
    build();
    ASSERT_EQ(frames(40), 0) << said;
    const s32 steered = CRqGame::controller[0]->_activeObject;
    CRqGame::gameEnd->initEndGameStats();
    EXPECT_EQ(CRqGame::controller[0]->controlState, STATE_ENDGAME);
    EXPECT_EQ(CRqGame::controller[0]->_activeObject, game->endGameId);
    EXPECT_EQ(CRqGame::gameEnd->gameEndData.oldActiveObj, steered);
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(options.sInfo[i].riderPos, stats(i).getRacePosition()) << i;
        EXPECT_EQ(options.sInfo[i].isHuman, CRqGame::bike[i]->isCPU) << i;
    }
}

TEST_F(RaceEnd, RowsFollowThePlacesWithTimesBestLapsAndTheRetired) {
    build();
    ASSERT_EQ(frames(40), 0) << said;
    CRqGame::gameEnd->initEndGameStats();
    stats(0).finishTime = 65.5f;
    stats(0).fastestLapTime = 65.5f;
    stats(1).finishTime = 100000000.0f; // still riding, more than 30 s behind racer 0
    stats(1).raceTime = 96.0f;
    stats(2).finishTime = 95.0f; // finished within 30 s
    stats(2).fastestLapTime = 6000.0f;
    stats(3).finishTime = 59.999f;
    const std::vector<FontPrint> p = endScreen();
    EXPECT_NE(find(p, "RACE RESULTS"), nullptr);
    for (int i = 0; i < 4; ++i) {
        const s32 y = -147 + 20 * (stats(i).getRacePosition() - 1);
        const FontPrint* name = at(p, -120, y);
        ASSERT_NE(name, nullptr) << i;
        EXPECT_EQ(name->text, CRqGame::bike[i]->playerName) << i;
    }
    const auto timeOf = [&](int i) {
        const FontPrint* t = at(p, 72, -147 + 20 * (stats(i).getRacePosition() - 1));
        return t ? t->text : std::string("(none)");
    };
    const auto bestOf = [&](int i) {
        const FontPrint* t = at(p, 158, -147 + 20 * (stats(i).getRacePosition() - 1));
        return t ? t->text : std::string("(none)");
    };
    EXPECT_EQ(timeOf(0), "01.05.50");
    EXPECT_EQ(bestOf(0), "/01.05.50");
    EXPECT_EQ(timeOf(1), "Retired" + std::string(64, ' '));
    EXPECT_EQ(bestOf(1), "(none)");
    EXPECT_EQ(timeOf(2), "01.35.00");
    EXPECT_EQ(bestOf(2), "/99.00.00");
    EXPECT_EQ(timeOf(3), "00.60.00");
    EXPECT_EQ(find(p, "RANK")->fontName, "uni18yel.fnt");
    EXPECT_EQ(find(p, "RACE RESULTS")->fontName, "uni25yel.fnt");
    const FontPrint* quit = find(p, "Quit To Main");
    ASSERT_NE(quit, nullptr);
    EXPECT_EQ(quit->x, -110);
    EXPECT_EQ(quit->y, 169);
    EXPECT_EQ(quit->hAlign, 1);
}

TEST_F(RaceEnd, FiveBonusesShowPerfectAndTheDirtyBitRecordsNothing) {
    build();
    ASSERT_EQ(frames(40), 0) << said;
    // The track's five awards, two-line texts each.
    CTrackBonus::numTrackBonuses = 0;
    for (int i = 0; i < 5; ++i) {
        std::string challenge = "Challenge " + std::to_string(i), done = "Done " + std::to_string(i);
        CTrackBonus::addTrackBonusAward(static_cast<TRACK_BONUS_TYPE>(i + 1), 1.0f, challenge.data(),
                                        done.data());
    }
    ASSERT_EQ(CTrackBonus::getNumTrackBonusAwards(), 5);
    CRqGame::gameEnd->initEndGameStats();
    const u32 allBits = [] {
        u32 b = 0;
        for (int i = 0; i < 5; ++i) b |= 1u << CTrackBonus::trackBonusAwards[i].bonusType;
        return b;
    }();
    // Under the dirty bit: faint trophies with the challenge texts, nothing recorded.
    options.bonusAwardDirtyBit = 1;
    CRqGame::bike[0]->trackBonus.awardRecieved = allBits;
    std::vector<FontPrint> p = endScreen();
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(options.trackBonusAwardsFinished[i], 0);
        const FontPrint* t = at(p, -180, 25 + 27 * i);
        ASSERT_NE(t, nullptr) << i;
        EXPECT_EQ(t->text, CTrackBonus::trackBonusAwards[i].bonusFlavorText);
    }
    EXPECT_EQ(CRqGame::gameEnd->_perfectCountBit, 0);
    // Four held now and one from an earlier race: all five, "perfect", recorded.
    options.bonusAwardDirtyBit = 0;
    CRqGame::bike[0]->trackBonus.awardRecieved =
        allBits & ~(1u << CTrackBonus::trackBonusAwards[2].bonusType);
    options.trackBonusAwardsFinished[2] = 0x100; // only tested for non-zero
    p = endScreen();
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(options.trackBonusAwardsFinished[i], 1) << i;
        EXPECT_EQ(at(p, -180, 25 + 27 * i)->text, CTrackBonus::trackBonusAwards[i].bonusFlavorRecText);
    }
    EXPECT_EQ(CRqGame::gameEnd->_perfectCountBit, 1);
    // The trophies turn one frame every four drawings once their rest is over.
    CGameEnd& e = *CRqGame::gameEnd;
    e._trophyRotDelay[0] = 0;
    e._trophyDelayCounter[0] = 0;
    e._trophyFrame[0] = 5;
    for (int i = 0; i < 4; ++i) endScreen();
    EXPECT_EQ(e._trophyFrame[0], 0);
    EXPECT_GE(e._trophyRotDelay[0], 20);
    EXPECT_LT(e._trophyRotDelay[0], 100);
    endSend(CONFIRM);
    const s8* saved = OptionsFile.trackBonuses[O01];
    for (int i = 0; i < 5; ++i) EXPECT_EQ(saved[i], 1) << i;
    EXPECT_EQ(frames(1), 1);
}

TEST_F(RaceEnd, TwoPlayersWinsAndLossesSurviveTwoRestartsAndClearOnQuit) {
    options.numHumanPlayers = 2;
    options.cpuRiders = 1;
    for (int race = 0; race < 3; ++race) {
        build(race > 0 ? 1 : 0);
        ASSERT_EQ(frames(3), 0) << said;
        CRqGame::gameEnd->initEndGameStats();
        stats(0).stuntScore = 100 * (race + 1);
        stats(1).stuntScore = 250;
        const std::vector<FontPrint> p = endScreen();
        endScreen(); // counted once a race
        const s32 first = stats(0).getRacePosition() == 1 ? 0 : 1;
        EXPECT_EQ(options._twoPlayerWins[0] + options._twoPlayerLoses[0], race + 1);
        EXPECT_EQ(options._twoPlayerWins[1] + options._twoPlayerLoses[1], race + 1);
        EXPECT_EQ(options._twoPlayerStuntScores[0], 100 * (race + 1));
        EXPECT_EQ(options._twoPlayerStuntScores[1], 250);
        const FontPrint* wins = at(p, -56, 53 + 20 * first);
        ASSERT_NE(wins, nullptr);
        EXPECT_EQ(wins->text, std::to_string(options._twoPlayerWins[first]));
        EXPECT_EQ(game->endGameId, CRqGame::controller[1]->_activeObject);
        if (race < 2) {
            endSend(RIGHT | CONFIRM);
            ASSERT_EQ(frames(1), 2);
        } else {
            endSend(CONFIRM);
            ASSERT_EQ(frames(1), 1);
        }
        said += consoleOf([&] { game.reset(); });
    }
    EXPECT_EQ(options._twoPlayerWins[0] + options._twoPlayerLoses[0], 0);
    EXPECT_EQ(options.gameEndState, GAME_END_RACE_FINISHED);
}

// The column headings share the first row's y in their own font: drawn, each lies in the rows between the
// separator bar above it (ending at -150, and at 39 for the two-player table) and the first row's texts,
// with a clear row on both sides.
TEST_F(RaceEnd, HeadingsSitBetweenTheirBarAndTheFirstRow) {
    options.numHumanPlayers = 2;
    options.cpuRiders = 1;
    build();
    ASSERT_EQ(frames(3), 0) << said;
    CRqGame::gameEnd->initEndGameStats();
    const std::vector<FontPrint> p = endScreen();
    const struct {
        s32 y;      // the headings' and the first row's pen
        f32 barEnd; // the bottom of the bar above
    } blocks[] = {{-147, -150.0f}, {53, 39.0f}};
    for (const auto& b : blocks) {
        SCOPED_TRACE(b.y);
        f32 rowTop = 1e9f;
        int headings = 0;
        for (const FontPrint& f : p)
            if (f.y == b.y && f.fontName == "uni18.fnt" && f.box.x0 < f.box.x1)
                rowTop = std::min(rowTop, f.box.y0);
        ASSERT_LT(rowTop, 1e9f) << "no first row";
        for (const FontPrint& f : p) {
            if (f.y != b.y || f.fontName != "uni18yel.fnt") continue;
            ++headings;
            ASSERT_LT(f.box.x0, f.box.x1) << f.text;
            EXPECT_GE(f.box.y0, b.barEnd + 1) << f.text;
            EXPECT_LE(f.box.y1 + 1, rowTop) << f.text;
        }
        EXPECT_EQ(headings, 4);
    }
}

TEST_F(RaceEnd, ATagTieListsPlayerTwoFirst) {
    options.numHumanPlayers = 2;
    options.cpuRiders = 0;
    build();
    ASSERT_EQ(frames(3), 0) << said;
    CRqGame::gameEnd->initEndGameStats();
    options.trackType = TRACKTYPE_FREESTYLE;
    options.tagMode = 1;
    const struct {
        f32 it0, it1;
        s32 stunts0, stunts1;
        int firstRow;
    } cases[] = {{2.0f, 1.0f, 0, 100, 1}, {2.0f, 1.0f, 0, 50, 0}, {0.0f, 0.0f, 10, 9, 0}};
    for (const auto& c : cases) {
        stats(0).totalTimeIt = c.it0;
        stats(1).totalTimeIt = c.it1;
        stats(0).stuntScore = c.stunts0;
        stats(1).stuntScore = c.stunts1;
        const std::vector<FontPrint> p = endScreen();
        EXPECT_NE(find(p, "TAG MODE"), nullptr);
        const FontPrint* top = at(p, -120, -147);
        ASSERT_NE(top, nullptr);
        EXPECT_EQ(top->text, CRqGame::bike[c.firstRow]->playerName) << c.stunts1;
        const s32 score =
            static_cast<s32>(100.0f * stats(c.firstRow).totalTimeIt + stats(c.firstRow).stuntScore);
        EXPECT_EQ(at(p, 104, -147)->text, std::to_string(score));
    }
}

TEST_F(RaceEnd, TheFreestyleRankingComesFromTheHudAndGoesToTheFrontEnd) {
    build();
    ASSERT_EQ(frames(3), 0) << said;
    CRqGame::gameEnd->initEndGameStats();
    options.trackType = TRACKTYPE_FREESTYLE;
    CHudModel* h = hud0();
    for (int r = 0; r < 8; ++r) {
        std::snprintf(h->_freeStyleRankNames[r], sizeof h->_freeStyleRankNames[r], "Rider %d", r);
        h->_freeStyleRankScores[r] = 800 - 100 * r;
    }
    h->_freeStylePlayerPos = 2;
    const std::vector<FontPrint> p = endScreen();
    EXPECT_NE(find(p, "FREESTYLE"), nullptr);
    const char* places[8] = {"1st", "2nd", "3rd", "4th", "5th", "6th", "7th", "8th"};
    for (int r = 0; r < 8; ++r) {
        const s32 y = -147 + 20 * r;
        ASSERT_NE(at(p, -120, y), nullptr) << r;
        EXPECT_EQ(at(p, -216, y)->text, places[r]);
        EXPECT_EQ(at(p, -120, y)->text, "Rider " + std::to_string(r));
        EXPECT_EQ(at(p, 104, y)->text, std::to_string(800 - 100 * r));
        EXPECT_STREQ(options._freeStyleToFrontEndNames[r], ("Rider " + std::to_string(r)).c_str());
        EXPECT_EQ(options._freeStyleToFrontEndScores[r], 800 - 100 * r);
    }
    EXPECT_EQ(options._freeStyleToFrontEndPlayerPos, 2);
}

TEST_F(RaceEnd, RestartThenYesRestartsAndExitThenYesQuits) {
    const struct {
        s8 row;
        s32 result;
        endGameState state;
    } cases[] = {{1, 2, GAME_END_RACE_NEXT}, {2, 1, GAME_END_RACE_QUIT}};
    for (const auto& c : cases) {
        options.gameEndState = GAME_END_RACE_NEXT;
        build();
        ASSERT_EQ(frames(40), 0) << said;
        CRqGame::controller[0]->enablePause(0, 0);
        ASSERT_EQ(frames(1), 0);
        for (s8 r = 0; r < c.row; ++r) pauseSend(DOWN);
        pauseSend(CONFIRM);
        pauseSend(DOWN | CONFIRM);
        EXPECT_EQ(frames(1), c.result) << int(c.row);
        EXPECT_EQ(options.gameEndState, c.state);
        said += consoleOf([&] { game.reset(); });
        if (c.result == 2) { // the restarted race, then left: nothing kept for the next test
            build(1);
            game->pauseModel->pauseObjData.exitGame = 1;
            EXPECT_EQ(frames(1), 1);
            said += consoleOf([&] { game.reset(); });
        }
    }
}

TEST_F(RaceEnd, ThePauseMenusCues) {
    build();
    ASSERT_EQ(frames(40), 0) << said;
    ASSERT_GE(voicesOf(CRQSoundIDs::selectLId), 0) << "no select sound on the sample disc";
    kvSoundStopAllSampleInstances();
    kvSoundMaintenance();
    game->pauseModel->setPauseSwitch(1); // the trick camera's pause is silent
    EXPECT_EQ(voicesOf(CRQSoundIDs::pauseLId), 0);
    game->pauseModel->setPauseSwitch(1);
    CRqGame::controller[0]->enablePause(0, 0);
    EXPECT_EQ(voicesOf(CRQSoundIDs::pauseLId), 1);
    for (int i = 0; i < 3; ++i) pauseSend(UP); // row 4, the music volume
    const struct {
        s32 volume;
        int select;
    } cases[] = {{10, 1}, {5, 0}};
    for (const auto& c : cases) {
        hud0()->_musicHudVolume = c.volume;
        kvSoundStopAllSampleInstances();
        kvSoundMaintenance();
        pauseSend(RIGHT);
        EXPECT_EQ(voicesOf(CRQSoundIDs::selectLId), c.select) << c.volume;
        EXPECT_EQ(hud0()->_musicHudVolume, c.volume == 10 ? 10 : c.volume + 1);
    }
}

} // namespace
