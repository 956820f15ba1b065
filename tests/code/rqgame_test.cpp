// The race object on the sample disc: built for a world with its racers, run frame by frame on the
// virtual clock, and taken down again.
#include "AI/AIInterface.h"
#include "Bases/MODEL/model.h"
#include "Common/FileManager.h"
#include "GameOptions.h"
#include "Models/HavokBike.h"
#include "Audio/SoundView.h"
#include "Common/HavokCollide.h"
#include "Common/ObjectDescription.h"
#include "Common/ResourceStorage.h"
#include "Common/rqGeometry.h"
#include "Common/rqTexture.h"
#include "Bases/VIEW/TrackCamera.h"
#include "Models/RiderModel.h"
#include "PauseObj.h"
#include "world/SplineManager.h"
#include "Views/3DViewObject.h"
#include "world/WorldModel.h"
#include "RqGame.h"
#include "Stats/Stats.h"
#include "Stats/TrackBonus.h"
#include "base/x_memory.h"
#include "hal/hardware/ps2sound.h"
#include "tests/support/hal_fixture.h"
#include "platform/iop/libpad_control.h"
#include "RQGameController.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

namespace {

// Fixture for tests that run a whole race. A test sets options, calls build() and then frames().
// The race lives in game, and the console text of building, running and teardown collects in said,
// which the failure messages print.
class RaceTest : public HalTest {
  protected:
    void SetUp() override {
        HalTest::SetUp();
        gs::setTransferObserver(nullptr, nullptr); // a race sends far too much to keep
        // The text consoleOf returns is dropped here, so what the sound set-up prints is not part
        // of said and cannot satisfy or upset a later search.
        consoleOf([] {
            kvSoundSetMaxSamples(120);
            kvSoundInit();
        });
        // The file manager is shared by the whole process: it is made once and TearDown leaves it
        // for the next test.
        if (!CFileManager::fileManagerPtr) CFileManager::fileManagerPtr = new CFileManager;
        consoleOf([&] { pack = CFileManager::fileManagerPtr->loadFile("COMMON\\rq02dat.bin"); });
        // A fatal failure here skips the test body, but TearDown still runs, which is why it
        // checks pack before freeing it.
        ASSERT_NE(pack, nullptr);
        // With the one human of the default options this makes four racers. Tests that want
        // another field change options before build().
        options.cpuRiders = 3;
        // Both pause flags are statics, so a test that ended paused would otherwise start the next
        // race paused.
        CPauseObj::pauseSwitch = CPauseObj::wantToPause = 0;
    }
    void TearDown() override {
        // The race goes first: it was handed pack and a pointer to options, so both must still
        // exist while it is destroyed.
        said += consoleOf([&] { game.reset(); });
        if (pack) x_free(pack);
        // This static outlives the fixture, whose options member is about to die.
        CRqGame::gameOptions = nullptr;
        HalTest::TearDown();
    }
    // A race for the options, its console kept in said.
    CRqGame& build(u32 restart = 0) {
        // make_unique finishes the new race before the assignment deletes the old one. Races share
        // many statics, so a test that builds more than once must reset game first, as the loops
        // below do.
        said += consoleOf([&] { game = std::make_unique<CRqGame>(&options, pack, restart); });
        return *game;
    }
    // Runs up to n frames and stops at the first non-zero result, which it returns. A return of 0
    // therefore means that all n frames ran and the race goes on.
    s32 frames(int n) {
        s32 r = 0;
        said += consoleOf([&] {
            for (int i = 0; i < n && r == 0; ++i) r = game->updateGame();
        });
        return r;
    }

    CGameOptions options;
    void* pack = nullptr;
    std::unique_ptr<CRqGame> game;
    std::string said;
};

// Model objects of racer i's sounds: its bike's, and its rider's impact sound.
int soundsOf(const CRqGame& g, int i) {
    int n = 0;
    // Empty slots of the view's object list are null and are skipped. A sound belongs to a racer
    // when the model object it follows is his bike or his rider.
    for (CViewObject<CSoundView>* o : CRqGame::sndView->_objects)
        if (o && (o->modelObjectId == CRqGame::bikeId[i] || o->modelObjectId == g.riderId[i])) ++n;
    return n;
}

// Sideways distance of racer i from the start grid's way-point line point, world units (positive right).
float gridOffset(int i) {
    rqVector3d p, d;
    // A missing line point gives an offset far outside any tolerance, so the caller's comparison
    // fails instead of passing by chance.
    if (!CSplineManager::getSplineManager()->getPoint(CRqGame::startSplineTime, WayPoint, p, d)) return 1e9f;
    const float len = std::sqrt(d.x * d.x + d.z * d.z);
    const rqVector3d& b = CRqGame::bike[i]->position;
    // The dot product of the bike's offset with (-d.z, d.x), the line's direction turned a quarter
    // in the ground plane, divided by the direction's length. Height plays no part. With d = (0,
    // 0, 1) and a bike 300 below p in x, this is -300 * -1 / 1 = 300.
    return ((b.x - p.x) * -d.z + (b.z - p.z) * d.x) / len;
}

TEST_F(RaceTest, AHumanOnBikeFiveAsRiderTwoAndThreeComputers) {
    options.bike[0] = 5;
    options.rider[0] = 2;
    CRqGame& g = build();
    ASSERT_EQ(CRqGame::numOfTotalRacers, 4u) << said;
    // One row per racer, in racer order. The player keeps his chosen rider 2 and bike 5; the
    // computers get riders 1, 0 and 3, so no rider appears twice. The grid places them 300 units
    // apart on both sides of the line.
    const struct {
        int rider, bike;
        float offset;
        int whoControls, sounds;
    } rows[] = {{2, 5, 0, 0, 17}, {1, 9, 300, 1, 7}, {0, 4, -300, 1, 7}, {3, 10, -600, 1, 7}};
    for (int i = 0; i < 4; ++i) {
        HavokBike* b = CRqGame::bike[i];
        ASSERT_NE(b, nullptr);
        // rows holds indices into the race's description tables; the bike itself carries the
        // registry id found there.
        EXPECT_EQ(b->descriptionId, g.bikeDescriptionId[rows[i].bike]) << i;
        ASSERT_NE(b->rider, nullptr);
        EXPECT_EQ(b->rider->descriptionId, g.riderDescriptionId[rows[i].rider]) << i;
        EXPECT_STREQ(b->playerName, rqRiderAttributes[rows[i].rider].name);
        EXPECT_NEAR(gridOffset(i), rows[i].offset, 1.0f) << i;
        EXPECT_EQ(g.whoControls[i], rows[i].whoControls);
        EXPECT_EQ(soundsOf(g, i), rows[i].sounds) << i;
        EXPECT_EQ(b->bikeAttributes.topSpeed, rqBikeAttributes[rows[i].bike].topspeed);
        EXPECT_EQ(b->riderAttributes.jumping, rqRiderAttributes[rows[i].rider].jumping);
        EXPECT_EQ(b->riderAttributes.riderStuntList.size(), 26u);
        EXPECT_EQ(g.trackList[i], CRqGame::bikeId[i]);
        EXPECT_EQ(g.control[i]->decisionMaker.difficulty, 1); // difficulty 0
        // Each controller, the player's own included, has racer 0's bike as the one to chase.
        EXPECT_EQ(g.control[i]->decisionMaker.chaseID, CRqGame::bikeId[0]);
    }
    // The list of tracked bikes ends with -1 after the last racer.
    EXPECT_EQ(g.trackList[4], -1);
    EXPECT_EQ(CAIBikeIter::getInstance()->bikeVector.size(), 4u);
    EXPECT_NE(CRqGame::masterHiResBike, nullptr);
    // The high-detail textures on the player's bike and rider only.
    auto* descs = &CResourceStorage<CObjectDescription>::instance;
    EXPECT_EQ(descs->get(g.bikeDescriptionId[5])->textureIdList[0].size(), 1u);
    EXPECT_EQ(descs->get(g.bikeDescriptionId[4])->textureIdList[0].size(), 0u);
    EXPECT_EQ(descs->get(g.riderDescriptionId[2])->textureIdList[0].size(), 2u);
    EXPECT_EQ(descs->get(g.riderDescriptionId[1])->textureIdList[0].size(), 0u);
    // The registry report.
    const auto line = [](const char* fmt, size_t n, int of) {
        // The first count is read from the live registry, so the check does not depend on how many
        // objects a world loads; the number after "of" is fixed by the test. The size is cast to
        // int because the format uses %d.
        char buf[96];
        std::snprintf(buf, sizeof buf, fmt, static_cast<int>(n), of);
        return std::string(buf);
    };
    EXPECT_NE(said.find(line("geometry Resource contains        %d objects of %d\n",
                             CResourceStorage<CGeometry>::instance.data.size(), 160)),
              std::string::npos)
        << said;
    EXPECT_NE(said.find(line("texture Resource contains         %d objects of %d\n",
                             CResourceStorage<CTexture>::instance.data.size(), 234)),
              std::string::npos);
    EXPECT_NE(
        said.find(line("description Resource contains     %d objects of %d\n", descs->data.size(), 146)),
        std::string::npos);
    EXPECT_NE(said.find(line("havokCollide Resource contains    %d objects of %d\n",
                             CResourceStorage<CHavokCollide>::instance.data.size(), 118)),
              std::string::npos);
    // For these two registries just the start of the line is checked, not the counts.
    EXPECT_NE(said.find("envelopMap Resource contains      "), std::string::npos);
    EXPECT_NE(said.find("soundStorage Resource contains    "), std::string::npos);
    EXPECT_NE(said.find("Init RQ Game\n"), std::string::npos);
}

TEST_F(RaceTest, TwoPlayersAndSevenComputersMakeEightRacersInSplitScreen) {
    options.numHumanPlayers = 2;
    // Two players and seven computers ask for nine racers; the race takes eight and says so on the
    // console.
    options.cpuRiders = 7;
    CRqGame& g = build();
    EXPECT_EQ(CRqGame::numOfTotalRacers, 8u);
    EXPECT_NE(said.find("only 8 racers race"), std::string::npos) << said;
    EXPECT_EQ(CRqGame::splitScreen, 1);
    ASSERT_NE(CRqGame::trackCam[1], nullptr);
    EXPECT_NE(CRqGame::trackCam[1], CRqGame::trackCam[0]);
    // A model object's id is its index in the model's object list, so the expected id is the
    // distance from the list's start to the second camera. The cast gives find the base pointer
    // type that the list holds.
    EXPECT_EQ(g.trackCamID[1], static_cast<s32>(std::find(g.model->objects.begin(), g.model->objects.end(),
                                                          static_cast<CModelObject*>(CRqGame::trackCam[1])) -
                                                g.model->objects.begin()));
    // The high-detail bike and rider files are not loaded for two players, so no description may
    // carry an extra texture, the players' own included.
    EXPECT_EQ(CRqGame::masterHiResBike, nullptr);
    EXPECT_EQ(CRqGame::masterHiResRider, nullptr);
    for (s32 id : g.bikeDescriptionId)
        EXPECT_TRUE(CResourceStorage<CObjectDescription>::instance.get(id)->textureIdList[0].empty());
    for (s32 id : g.riderDescriptionId)
        EXPECT_TRUE(CResourceStorage<CObjectDescription>::instance.get(id)->textureIdList[0].empty());
    // The first four places match the single-player grid above; the next four carry on outwards in
    // the same 300-unit steps.
    const float offsets[8] = {0, 300, -300, -600, 600, 900, -900, -1200};
    for (int i = 0; i < 8; ++i) EXPECT_NEAR(gridOffset(i), offsets[i], 1.0f) << i;
    // Racer 1 is the second player here, so he has a player's control and 17 sounds, where a
    // computer in that place has 7.
    EXPECT_EQ(g.whoControls[1], 0);
    EXPECT_EQ(soundsOf(g, 1), 17);
    EXPECT_EQ(frames(2), 0);
}

TEST_F(RaceTest, TinyRidersAndTheHardcoreDriverIndoors) {
    std::strcpy(options.WorldFile, "i02.bin");
    options.trackType = TRACKTYPE_INDOOR;
    // Each cheat's value is a bit number, so the list is a mask with one bit set per cheat.
    options._cheatList = 1u << CHEAT_TINY | 1u << CHEAT_HARDCORE_DRIVER;
    options.difficulty = 0;
    CRqGame& g = build();
    ASSERT_EQ(CRqGame::numOfTotalRacers, 4u) << said;
    // The hull is compared by address below: each rider's collision object must be this very
    // sub-file inside the loaded pack, not merely an equal one.
    void* hull84 = CFileManager::fileManagerPtr->loadSubFile(pack, 84);
    for (s32 id : g.riderDescriptionId) {
        const CObjectDescription* d = CResourceStorage<CObjectDescription>::instance.get(id);
        ASSERT_EQ(d->collisionIdList.size(), 1u);
        EXPECT_EQ(CResourceStorage<CHavokCollide>::instance.get(d->collisionIdList[0])->collisionObject,
                  hull84);
    }
    // The hardcore driver cheat hands racer 0 to the computer although the options count him as a
    // human. He drives at level 3, while the other riders keep level 1, which difficulty 0 gives.
    EXPECT_EQ(g.whoControls[0], 1);
    EXPECT_EQ(CRqGame::bike[0]->isCPU, 1);
    EXPECT_EQ(g.control[0]->decisionMaker.difficulty, 3);
    EXPECT_EQ(g.control[1]->decisionMaker.difficulty, 1);
    // Racer 0 keeps a player's set of sounds even under computer control: the 17 of an outdoor
    // race less one.
    EXPECT_EQ(soundsOf(g, 0), 16); // no checkpoint sound indoors
    EXPECT_EQ(soundsOf(g, 1), 7);
}

TEST_F(RaceTest, OnePlayerAndThreeComputersRaceThreeHundredFramesOnB01) {
    options.duration = 2;
    build();
    ASSERT_EQ(CRqGame::numOfTotalRacers, 4u) << said;
    for (int i = 0; i < 4; ++i) ASSERT_NE(CRqGame::bike[i], nullptr) << i;
    EXPECT_EQ(CStats::numLaps, 2);
    EXPECT_EQ(frames(300), 0) << said;
    // 300 frames on the virtual clock come to 12 seconds, an average of 0.04 s a frame.
    EXPECT_NEAR(globalTime, 12.0f, 1e-3f);
    EXPECT_EQ(said.find("ERROR"), std::string::npos) << said;
    // A NaN or an infinity that got into the physics would show up in the bike's height.
    for (int i = 0; i < 4; ++i) EXPECT_TRUE(std::isfinite(CRqGame::bike[i]->bikePos.y)) << i;
    // The race order is kept from the start signal's 91st frame on: the player, who never opened the
    // throttle, has fallen to the back behind the computer riders.
    EXPECT_GE(raceStartFrameCounter, 91u);
    // racePositions counts from 0 and getRacePosition() from 1, so last of four is slot 3 and
    // position 4.
    EXPECT_EQ(CStats::racePositions[3], &CRqGame::bike[0]->bikeStats);
    EXPECT_EQ(CRqGame::bike[0]->bikeStats.getRacePosition(), 4);
    // Setting RACE_SAID in the environment prints the race's console, for looking into a run that
    // passed.
    if (std::getenv("RACE_SAID")) std::fputs(said.c_str(), stderr);
}

// The track's five awards come from the world file in the player's language and empty with the race.
TEST_F(RaceTest, TheTrackBonusesComeFromTheWorldInThePlayersLanguage) {
    const struct {
        s32 language;
        int awards;
        const char* first;
    } cases[] = {{0, 5, "Take the hole shot"}, {4, 5, "Prends le holeshot"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.language);
        // Cleared for each language, so a failure shows the console of that race alone.
        said.clear();
        options._language = c.language;
        build();
        ASSERT_EQ(CTrackBonus::getNumTrackBonusAwards(), c.awards) << said;
        if (c.awards) {
            EXPECT_STREQ(CTrackBonus::trackBonusAwards[0].bonusFlavorText, c.first);
            const TRACK_BONUS_TYPE types[5] = {STAT_HOLE_SHOT, STAT_FASTEST_LAP, STAT_BIGGEST_AIR,
                                               PICKUP_ICON, JUMP_OVER}; // b01, a desert course
            for (int i = 0; i < 5; ++i) EXPECT_EQ(CTrackBonus::getTrackBonusType(i), types[i]) << i;
        } else {
            EXPECT_NE(said.find("TrackBonus: the track-bonus record has 0 bytes"), std::string::npos) << said;
        }
        // The race must be gone before the count is read, since its teardown is what empties the
        // awards. It also leaves game free for the next build().
        said += consoleOf([&] { game.reset(); });
        EXPECT_EQ(CTrackBonus::getNumTrackBonusAwards(), 0);
    }
}

// One world's race with a few options changed, built once for several checks.
struct Distances {
    TrackType type;
    s32 split;
    // In both arrays the order is first detail step, second detail step, far clip, the order in
    // which the test reads the statics back.
    u32 object[3], terrain[3];
};

TEST(RaceDistances, EachTrackTypeAloneAndInSplitScreen) {
    // Split screen shortens each distance, rounded down. Objects keep 70, 80 and 90 per cent: for
    // Baja 96 gives 67, 224 gives 179 and 800 gives 720. Terrain keeps 50, 70 and 90 per cent, for
    // example 252 to 176 outdoors, except on Baja, where all three keep 80.
    const Distances rows[] = {
        {TRACKTYPE_BAJA, 0, {96, 224, 800}, {120, 336, 1400}},
        {TRACKTYPE_BAJA, 1, {67, 179, 720}, {96, 268, 1120}},
        {TRACKTYPE_INDOOR, 0, {48, 112, 320}, {120, 210, 800}},
        {TRACKTYPE_INDOOR, 1, {33, 89, 288}, {60, 147, 720}},
        {TRACKTYPE_OUTDOOR, 0, {96, 210, 600}, {120, 252, 900}},
        {TRACKTYPE_OUTDOOR, 1, {67, 168, 540}, {60, 176, 810}},
        {TRACKTYPE_FREESTYLE, 0, {60, 210, 800}, {120, 210, 1000}},
        {TRACKTYPE_FREESTYLE, 1, {42, 168, 720}, {60, 147, 900}},
    };
    for (const Distances& r : rows) {
        // The function is static and works on statics, so no race is built. Each row overwrites
        // what the row before it set.
        CRqGame::setLodDistances(r.type, r.split);
        const u32 object[3] = {C3DViewObject::objectLod1Depth, C3DViewObject::objectLod2Depth,
                               C3DViewObject::objectFarClipDepth};
        const u32 objectSq[3] = {C3DViewObject::objectLod1DepthSquared, C3DViewObject::objectLod2DepthSquared,
                                 C3DViewObject::objectFarClipDepthSquared};
        const u32 terrain[3] = {CWorldModel::terrainLod1Depth, CWorldModel::terrainLod2Depth,
                                CWorldModel::terrainFarClipDepth};
        const u32 terrainSq[3] = {CWorldModel::terrainLod1DepthSquared, CWorldModel::terrainLod2DepthSquared,
                                  CWorldModel::terrainFarClipDepthSquared};
        for (int i = 0; i < 3; ++i) {
            EXPECT_EQ(object[i], r.object[i]) << r.type << " split " << r.split << " object " << i;
            EXPECT_EQ(terrain[i], r.terrain[i]) << r.type << " split " << r.split << " terrain " << i;
            // The squares are stored beside the distances and must change with them. The largest,
            // 1400 * 1400 = 1,960,000, fits easily in 32 bits.
            EXPECT_EQ(objectSq[i], r.object[i] * r.object[i]);
            EXPECT_EQ(terrainSq[i], r.terrain[i] * r.terrain[i]);
        }
    }
}

// Load levels from the CPU and DMA times of the last frames.
class RaceLoad : public ::testing::Test {
  protected:
    void SetUp() override {
        // Each filter averages over five samples. The worked numbers in the tests below depend on
        // that length.
        game.cpuPerformanceFilter.setUp(5);
        game.dmaPerformanceFilter.setUp(5);
        // The levels and adjustments are statics shared by all races, so they are set to a known
        // start: fastest level and 1000, the full view distance.
        CRqGame::performance = CRqGame::dmaPerformance = PERFORMANCE_VERY_FAST;
        CRqGame::viewDistanceObjectAdjustment = CRqGame::viewDistanceTerrainAdjustment = 1000;
    }
    // Puts the statics back, so that a race built later in the same process does not start with
    // shortened view distances.
    void TearDown() override {
        CRqGame::performance = CRqGame::dmaPerformance = PERFORMANCE_VERY_FAST;
        CRqGame::viewDistanceObjectAdjustment = CRqGame::viewDistanceTerrainAdjustment = 1000;
    }
    // Built without options or a world: the load functions need no more than the filters and the
    // statics.
    CRqGame game;
};

TEST_F(RaceLoad, SteadyCpuTimesGiveTheirLevel) {
    const struct {
        f32 time;
        Performance level;
    } rows[] = {{0.030f, PERFORMANCE_FAST},
                {0.034f, PERFORMANCE_NORMAL},
                {0.036f, PERFORMANCE_SLOW},
                {0.020f, PERFORMANCE_VERY_FAST},
                {0.040f, PERFORMANCE_VERY_SLOW}};
    for (const auto& r : rows) {
        // A fresh filter for each row keeps the previous row's samples out of the average. Five
        // equal samples then fill it, so the average is the time itself.
        game.cpuPerformanceFilter.setUp(5);
        for (int i = 0; i < 5; ++i) game.setPerformance(r.time);
        EXPECT_EQ(CRqGame::performance, r.level) << r.time;
    }
}

TEST_F(RaceLoad, AnOverrunCountsThreeTimes) {
    for (int i = 0; i < 5; ++i) game.setPerformance(0.020f);
    // The overrun enters the five-sample window three times and leaves two of the old samples: (2
    // * 0.020 + 3 * 0.039) / 5 = 0.0314. Counted once it would give 0.0238.
    game.setPerformance(0.039f);
    EXPECT_NEAR(game.cpuPerformanceFilter.runningAvg, 0.0314f, 1e-5f);
    EXPECT_EQ(CRqGame::performance, PERFORMANCE_FAST);
    // Three more entries push out the last two 0.020 samples, so the average is 0.039 and the
    // level drops to the slowest.
    game.setPerformance(0.039f);
    EXPECT_EQ(CRqGame::performance, PERFORMANCE_VERY_SLOW);
}

TEST_F(RaceLoad, HeavyDmaCutsBothDistancesAtOnce) {
    // The first heavy frame takes 100 off both distances in one step, from 1000 to 900.
    game.setDmaPerformance(0.039f);
    EXPECT_EQ(CRqGame::viewDistanceTerrainAdjustment, 900);
    EXPECT_EQ(CRqGame::viewDistanceObjectAdjustment, 900);
    EXPECT_EQ(CRqGame::dmaPerformance, PERFORMANCE_VERY_SLOW);
    // At 20 a frame the way from 900 to 500 takes 20 frames; the other ten show that the value
    // stays at the floor.
    for (int i = 0; i < 30; ++i) game.setDmaPerformance(0.039f);
    EXPECT_EQ(CRqGame::viewDistanceTerrainAdjustment, 500); // 20 a frame, not below half
    EXPECT_EQ(CRqGame::viewDistanceObjectAdjustment, 500);
}

TEST_F(RaceLoad, LightDmaGrowsTheTerrainButNotTheObjectsWhileTheCpuIsSlow) {
    CRqGame::viewDistanceTerrainAdjustment = 950;
    CRqGame::viewDistanceObjectAdjustment = 950;
    // The CPU level is set directly, without going through its filter, because the object distance
    // depends on both loads.
    CRqGame::performance = PERFORMANCE_SLOW;
    // A light DMA frame moves the distances by one. The terrain gains it, while the objects lose
    // one because the CPU is slow.
    game.setDmaPerformance(0.010f);
    EXPECT_EQ(CRqGame::viewDistanceTerrainAdjustment, 951);
    EXPECT_EQ(CRqGame::viewDistanceObjectAdjustment, 949);
    CRqGame::performance = PERFORMANCE_FAST;
    // With the CPU fast again the same DMA time lets the objects grow, from 949 back to 950.
    game.setDmaPerformance(0.010f);
    EXPECT_EQ(CRqGame::viewDistanceObjectAdjustment, 950);
    EXPECT_EQ(CRqGame::dmaPerformance, PERFORMANCE_VERY_FAST);
}

TEST_F(RaceTest, TheFirstTwentyNineFramesTakeNoInputAndTheThirtiethShowsTheRace) {
    iop::pad::Input held;
    held.present = true;
    held.buttons = iop::pad::kCross;
    // Cross is held from before the race is built, so the lock is tested against a button that is
    // really down.
    iop::pad::setInput(0, held);
    CRqGame& g = build();
    ASSERT_NE(CRqGame::controller[0], nullptr) << said;
    EXPECT_EQ(CRqGame::controller[0]->lockedController, 1);
    EXPECT_EQ(kvDisplayVSyncNoUpdateEnabled, 1u); // blanked while the race loads
    // Frames are run one at a time so that the lock and the empty packet list are checked after
    // each of frames 1 to 29.
    for (int f = 1; f < 30; ++f) {
        ASSERT_EQ(frames(1), 0);
        EXPECT_TRUE(g.packets.empty()) << "frame " << f;
        EXPECT_EQ(CRqGame::controller[0]->lockedController, 1) << f;
    }
    EXPECT_EQ(kvDisplayVSyncNoUpdateEnabled, 1u);
    ASSERT_EQ(frames(1), 0);
    EXPECT_EQ(frameCounter, 30u);
    EXPECT_EQ(CRqGame::controller[0]->lockedController, 0);
    EXPECT_EQ(kvDisplayVSyncNoUpdateEnabled, 0u);
}

TEST_F(RaceTest, APausedRaceKeepsItsClock) {
    build();
    // 40 frames take the race past its first thirty, in which the controller is locked and the
    // display blanked.
    ASSERT_EQ(frames(40), 0);
    CPauseObj::wantToPause = 1;
    ASSERT_EQ(frames(1), 0); // the pause takes hold at the end of this frame
    // Read after the frame in which the pause took hold, because that frame may still have moved
    // the clock.
    const float t = globalTime;
    const u32 started = raceStartFrameCounter;
    ASSERT_EQ(frames(10), 0);
    // Compared exactly and without a tolerance: a paused frame must add nothing at all.
    EXPECT_EQ(globalTime, t);
    EXPECT_EQ(raceStartFrameCounter, started);
    CPauseObj::wantToPause = 0;
    ASSERT_EQ(frames(2), 0);
    EXPECT_GT(globalTime, t);
}

TEST_F(RaceTest, APadPulledOutPausesTheRace) {
    iop::pad::Input in;
    // The pad has to be there first, so that its absence later is a change that the race can
    // notice.
    in.present = true;
    iop::pad::setInput(0, in);
    CRqGame& g = build();
    ASSERT_EQ(frames(40), 0) << said;
    ASSERT_EQ(CPauseObj::wantToPause, 0u);
    iop::pad::setInput(0, iop::pad::Input{});
    ASSERT_EQ(frames(5), 0);
    // The race itself raised the request, and the switch shows that the pause was also carried out
    // within the five frames.
    EXPECT_EQ(CPauseObj::wantToPause, 1u);
    EXPECT_EQ(CPauseObj::pauseSwitch, 1u);
    ASSERT_NE(g.pauseModel, nullptr);
    EXPECT_EQ(g.pauseModel->_playerNum, 0);
}

TEST_F(RaceTest, LeavingTheRaceClearsTheTwoPlayerResultsAndARestartKeepsThem) {
    // A result of 1 ends the race and 2 asks for a restart. Leaving, whether quit or finished,
    // clears the two-player tallies; a restart keeps them.
    const struct {
        u8 exitGame, restartGame;
        s32 result;
        endGameState state;
        bool cleared;
    } rows[] = {{1, 0, 1, GAME_END_RACE_QUIT, true},
                {2, 0, 1, GAME_END_RACE_FINISHED, true},
                {0, 1, 2, GAME_END_RACE_NEXT, false}};
    for (const auto& r : rows) {
        // Starts from a value that differs from what the two leaving rows expect, so those rows
        // prove that the race wrote its own state.
        options.gameEndState = GAME_END_RACE_NEXT;
        for (int i = 0; i < 2; ++i) {
            // All values are non-zero so that clearing shows, and they are filled again for each
            // row because the race before may have cleared them.
            options._twoPlayerWins[i] = 3;
            options._twoPlayerLoses[i] = 2;
            options._twoPlayerStuntScores[i] = 900;
            options._displaySettings[i] = 4;
        }
        CRqGame& g = build();
        ASSERT_EQ(frames(3), 0);
        // The pause menu's answer is written straight into its data, and the next frame acts on it
        // without the race being paused.
        g.pauseModel->pauseObjData.exitGame = r.exitGame;
        g.pauseModel->pauseObjData.restartGame = r.restartGame;
        EXPECT_EQ(frames(1), r.result) << int(r.exitGame);
        EXPECT_EQ(options.gameEndState, r.state);
        for (int i = 0; i < 2; ++i) {
            EXPECT_EQ(options._twoPlayerWins[i], r.cleared ? 0 : 3);
            EXPECT_EQ(options._twoPlayerLoses[i], r.cleared ? 0 : 2);
            EXPECT_EQ(options._twoPlayerStuntScores[i], r.cleared ? 0 : 900);
            EXPECT_EQ(options._displaySettings[i], r.cleared ? 0 : 4);
        }
        if (r.restartGame) {
            // Emptied so that the search for "filename" below covers the restart alone; the first
            // build's console would still be in it.
            said.clear();
            // The old race is destroyed before the new one is built. As it ended with a restart
            // request, it leaves the world file loaded for its successor.
            said += consoleOf([&] { game.reset(); });
            build(1);
            EXPECT_NE(said.find("RESTART: HighResBikeAndRider File loaded from previous game! \n"),
                      std::string::npos)
                << said;
            EXPECT_NE(said.find("RESTART: World File loaded from previous game! \n"), std::string::npos);
            EXPECT_EQ(said.find("filename"), std::string::npos) << said;
            EXPECT_NE(CRqGame::masterFileWorld, nullptr);
            EXPECT_EQ(frames(3), 0);
        }
        said += consoleOf([&] { game.reset(); });
        // Once a race ends without a restart request the world file is let go, including one that
        // was carried over from an earlier race.
        EXPECT_EQ(CRqGame::masterFileWorld, nullptr);
    }
}

// The first race may leave the singletons it made for good; every later identical race gives back all it
// took. The console goes into temporaries, freed before each count.
TEST_F(RaceTest, TheSecondAndThirdIdenticalRacesLeaveTheSameFreeHeap) {
    s32 freeAfter[3] = {};
    for (s32& f : freeAfter) {
        consoleOf([&] {
            // A local race instead of the fixture's, so that it is destroyed inside the lambda,
            // before the free heap is read.
            CRqGame g(&options, pack, 0);
            for (int i = 0; i < 200; ++i) g.updateGame();
            EXPECT_GT(raceStartFrameCounter, 0u); // past the start signal
        });
        f = x_TotalMemoryFree();
    }
    // The first race's figure is printed for comparison but not tested, since it may include
    // singletons made for good.
    EXPECT_EQ(freeAfter[1], freeAfter[2]) << freeAfter[0];
}

TEST_F(RaceTest, AMissingWorldFileEndsTheRaceOnItsFirstFrame) {
    std::strcpy(options.WorldFile, "zz9.bin");
    CRqGame& g = build();
    EXPECT_NE(said.find("ERROR: the race cannot start"), std::string::npos) << said;
    EXPECT_EQ(CRqGame::bike[0], nullptr);
    EXPECT_NE(g.model, nullptr);
    // The failed constructor still leaves an object that can be updated and destroyed. Its first
    // update returns 1, the same result as leaving a race, so the caller's loop simply ends.
    EXPECT_EQ(frames(1), 1);
}

} // namespace
