// Computer riders' decision pass, snapshot, modules and bike control on scripted snapshots and test
// bikes (published members only, no kit objects).
#include "AI/AIAvoidDM.h"
#include "AI/AIBikeControl.h"
#include "AI/AIBlockDM.h"
#include "AI/AIControlPacket.h"
#include "AI/AIDecisionMaker.h"
#include "AI/AIInterface.h"
#include "AI/AIPreCalc.h"
#include "AI/AIPreLoadDM.h"
#include "AI/AISplineDM.h"
#include "AI/AIStuntDM.h"
#include "Bases/MODEL/model.h"
#include "BikeController.h"
#include "Common/DemoLoopManager.h"
#include "GameOptions.h"
#include "Models/HavokBike.h"
#include "Physics/TerrainType.h"
#include "RqGame.h"
#include "world/SplineManager.h"

#include "code/world/spline_block.h"
#include "support/print_capture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <set>
#include <vector>

namespace {

// A module that writes fixed things into the working order and asks with a fixed priority.
struct FixedModule : CAIDecisionModule {
    FixedModule(float p, int s, u32 f) : priority(p), speed(s), flags(f) {}
    float createOrders(CAIControlPacket& order, CAIPreCalc&) override {
        order.speed = speed;
        // The speed replaces what was there, but the flags are added with OR, so flags set by
        // modules that ran earlier survive in the working order.
        order.aiFlags |= flags;
        return priority;
    }
    float priority;
    int speed;
    u32 flags;
};

// Sets up the singletons the riders read and drops them after the test. A bike's id is its place
// in the model's object list, so the first addBike gives bike 0, the next bike 1.
class AiRiders : public ::testing::Test {
  protected:
    std::vector<HavokBike*> bikes;
    void SetUp() override {
        CModel* model = CModel::getModelPtr();
        model->worldId = -1;
        CSplineManager::getSplineManager()->gameScale = 100;
    }
    HavokBike* addBike(rqVector3d pos, rqVector3d vel) {
        auto* b = new HavokBike;
        b->position = b->bikePos = pos;
        // Callers give velocities in game units, and the bike holds kit units, a hundredth of them
        // to match gameScale 100: 2000 becomes 20.
        b->linearVelocity = vel * 0.01f;
        b->forwardDir = rqVector3d(0, 0, 1);
        b->wheelInfo[0].m_isInContact = 1;
        b->attributes.maximumSpeed = 216; // top speed 100 kit units per second
        CModel::getModelPtr()->objects.push_back(b);
        bikes.push_back(b);
        return b;
    }
    void TearDown() override {
        delete CAIBikeIter::theBikeIter;
        delete CModel::modelPtr;
        CSplineManager::cleanUp();
        delete CTerrainType::terrainTypeInstance;
        // The throttle test points this at an options object on its own stack, so it must be
        // cleared before another test can follow the pointer.
        CRqGame::gameOptions = nullptr;
    }
};

// A snapshot by hand: the rider at the origin riding along +z at mySpd.
CAIPreCalc snapshot(float mySpd, int difficulty = 2) {
    // pBike is not set here; a test whose module needs the bike itself, such as the stunt test,
    // has to fill it in.
    CAIPreCalc pc;
    pc.bikeInfo.bikePos = rqVector3d(0, 0, 0);
    pc.bikeInfo.bikeVel = rqVector3d(0, 0, mySpd);
    pc.bikeInfo.bikeFor = rqVector3d(0, 0, 1);
    pc.difficulty = difficulty;
    return pc;
}

// Appends a rider to the snapshot, facing +z whatever its velocity and on lap 0. There is no bound
// check, so callers must stay within otherBikes.
void addOther(CAIPreCalc& pc, rqVector3d pos, rqVector3d vel) {
    basicBikeInfo& b = pc.otherBikes[pc.otherBikeCount++];
    b.bikePos = pos;
    b.bikeVel = vel;
    b.bikeFor = rqVector3d(0, 0, 1);
    b.lapNum = 0;
}

TEST_F(AiRiders, TheStrictlyHighestModuleWinsAndSeesWhatTheEarlierOnesWrote) {
    addBike(rqVector3d(0, 0, 0), rqVector3d(0, 0, 1000));
    CAIDecisionMaker dm;
    // Names the bike added above by its index in the model's list.
    dm.bikeID = 0;
    dm.aiSpeedVariable = 0;
    dm.difficulty = dm.useDifficulty = 2;
    dm.loadModule(new FixedModule(0.3f, 40, AIFLAG_NITRO));    // line following with nitro
    dm.loadModule(new FixedModule(1.0f, 20, AIFLAG_ALT_LINE)); // avoidance
    dm.loadModule(new FixedModule(1.0f, 99, 0));               // a tie: keeps the earlier
    dm.loadModule(new FixedModule(0.5f, 77, AIFLAG_PRELOAD));  // lower, after the winner
    CAIControlPacket order;
    dm.createOrders(order, 1);
    // Speed 20 is the second module's. The nitro flag comes from the first one, which wrote it
    // into the working order before the winner ran. Neither 99 from the tie nor 77 and the preload
    // flag from the lower module get through.
    EXPECT_EQ(order.speed, 20);
    EXPECT_EQ(order.aiFlags, u32(AIFLAG_NITRO | AIFLAG_ALT_LINE));
    EXPECT_EQ(dm.bAltLine, 1);
    // A ninth module is dropped (and freed), the eight stay.
    for (int i = 0; i < 4; ++i) dm.loadModule(new FixedModule(0, 0, 0));
    PrintCapture cap;
    // The four modules at the top and the four from the loop fill the eight places, so this is the
    // ninth.
    dm.loadModule(new FixedModule(0, 0, 0));
    EXPECT_EQ(dm.numModules, 8);
    EXPECT_NE(PrintCapture::text.find("more than 8 decision modules"), std::string::npos);
}

TEST_F(AiRiders, ABikeIdThatNamesNoBikeGivesNoPackets) {
    CAIInterface ai;
    PrintCapture cap;
    // The model holds no bikes in this test, so index 5 lies past the end of its list.
    ai.setActiveObject(5);
    std::vector<CPacket> packets;
    ai.processAI(packets, 1);
    // A second pass over the same state, so that neither the first nor a repeated pass may send
    // packets.
    ai.processAI(packets, 1);
    EXPECT_TRUE(packets.empty());
    EXPECT_NE(PrintCapture::text.find("no bike"), std::string::npos);
}

// The push added to the line speed is 100 x (share + bias), with the share clipped to half either
// way. For the third row that is 100 + 100 x (-1/6 + 0.05) = 88.33, expected as 88. The slow-down
// and speed-up flags give the full half even at progress 0, and then leave the difficulty in use
// alone.
TEST_F(AiRiders, BandingByDifficultyAndProgress) {
    const float bias = 0.05f;
    struct Case {
        int difficulty;
        // A positive value pushes the speed up and a negative one down. At 0.2 or -0.2 the
        // difficulty in use also moves one step from 2, while 0 leaves it.
        float rel;
        int speed;
        u32 flags;
        float want; // the speed before truncation
        int useDifficulty;
    } cases[] = {
        {3, 0.08f, 98, 0, 98, 3},                         // pushed only at line speeds of 99 and more
        {3, 0.08f, 100, 0, 100 + 100 * (0.5f + bias), 3}, // 0.5667 clipped to 0.5
        {1, 0.0f, 100, 0, 100 + 100 * (-1 / 6.0f + bias), 1},
        {2, 0.2f, 100, 0, 100 + 100 * (0.5f + bias), 3}, // 0.6 clipped, one step up
        {2, -0.2f, 100, 0, 100 + 100 * (-0.5f + bias), 1},
        {2, 0.0f, 100, PREFLAG_SLOW_DOWN, 100 + 100 * (-0.5f + bias), 2},
        {2, 0.0f, 100, PREFLAG_SPEED_UP, 100 + 100 * (0.5f + bias), 2},
    };
    for (const Case& c : cases) {
        CAIDecisionMaker dm;
        dm.difficulty = dm.useDifficulty = static_cast<s16>(c.difficulty);
        dm.aiSpeedVariable = bias;
        CAIControlPacket order;
        order.speed = c.speed;
        dm.bandSpeed(order, c.rel, c.flags);
        EXPECT_EQ(order.speed, static_cast<int>(c.want)) << c.difficulty << " " << c.rel;
        EXPECT_EQ(dm.useDifficulty, c.useDifficulty) << c.difficulty << " " << c.rel;
    }
    // An attract-mode race leaves the speed but still moves the difficulty.
    CDemoLoopManager* keep = CDemoLoopManager::DLManPtr;
    // Zeroed, correctly aligned storage is used in place of a constructed manager, so the
    // constructor does not run and every member but demoLoopState reads as zero bytes.
    alignas(CDemoLoopManager) unsigned char room[sizeof(CDemoLoopManager)] = {};
    auto* dl = reinterpret_cast<CDemoLoopManager*>(room);
    dl->demoLoopState = DL_IN_GAME;
    CDemoLoopManager::DLManPtr = dl;
    CAIDecisionMaker dm;
    dm.difficulty = dm.useDifficulty = 2;
    dm.aiSpeedVariable = bias;
    CAIControlPacket order;
    order.speed = 100;
    dm.bandSpeed(order, 0.3f, 0);
    // Put back before the checks, because the storage lives on this stack frame and the static
    // pointer would outlast it.
    CDemoLoopManager::DLManPtr = keep;
    EXPECT_EQ(order.speed, 100);
    EXPECT_EQ(dm.useDifficulty, 3);
}

// The rows with a trackDif of 1 or -1 hit the clamps: 0.5 to 2.0 for difficulty 1, 0.6 to 2.2 for
// 2 and 0.8 to 5.0 for 3. The others fit 1 + slope x trackDif. At difficulty 3 the slope is 10
// above zero and 1 below, so 0.1 gives 2.0 and -0.1 gives 0.9.
TEST_F(AiRiders, BikeStabilityAtItsClamps) {
    HavokBike* b = addBike(rqVector3d(0, 0, 0), rqVector3d(0, 0, 0));
    struct Case {
        int difficulty;
        float trackDif, want;
    } cases[] = {{1, -1, 0.5f},     {1, 1, 2.0f},  {1, 0.1f, 1.5f}, {2, -1, 0.6f},   {2, 1, 2.2f},
                 {2, -0.05f, 0.8f}, {3, -1, 0.8f}, {3, 1, 5.0f},    {3, 0.1f, 2.0f}, {3, -0.1f, 0.9f}};
    for (const Case& c : cases) {
        CAIPreCalc pc;
        pc.pBike = b;
        pc.difficulty = c.difficulty;
        pc.setBikeStability(c.trackDif);
        EXPECT_NEAR(b->cpuCrashScale, c.want, 1e-5f) << c.difficulty << " " << c.trackDif;
    }
}

TEST_F(AiRiders, TheSnapshotSeesEveryOtherBikeOnceAndAtMostSeven) {
    for (int n : {1, 8, 9}) {
        // Starts again with an empty model for each count, so ids run from 0 once more. The list
        // of bikes is cleared too, since its pointers belong to the round before.
        TearDown();
        SetUp();
        bikes.clear();
        CAIBikeIter* list = CAIBikeIter::getInstance();
        // The x position equals the bike's index, which lets the loop below tell from a snapshot
        // entry which bike it is.
        for (int i = 0; i < n; ++i) list->addBike(addBike(rqVector3d(float(i), 0, 0), rqVector3d(0, 0, 0)));
        for (int me = 0; me < n; ++me) {
            PrintCapture cap;
            CAIPreCalc pc;
            pc.setBike(me);
            // A multiset rather than a set, so that a bike handed out twice shows up as a count of
            // 2.
            std::multiset<int> seen;
            basicBikeInfo info;
            for (bool ok = pc.firstBike(info); ok; ok = pc.nextBike(info)) seen.insert(int(info.bikePos.x));
            // One bike sees none and eight see 7 each. With nine there are 8 others, but the
            // snapshot holds 7 and reports the excess.
            EXPECT_EQ(int(seen.size()), n > 8 ? 7 : n - 1) << n;
            EXPECT_EQ(seen.count(me), 0u);
            // Skipped for nine bikes: one of the others is left out there, and the test does not
            // fix which.
            for (int o = 0; o < n && n <= 8; ++o)
                if (o != me) { EXPECT_EQ(seen.count(o), 1u) << n << " " << me << " " << o; }
            if (n > 8) { EXPECT_NE(PrintCapture::text.find("more than 8 bikes"), std::string::npos); }
        }
    }
}

TEST_F(AiRiders, ProgressAgainstItsOwnBikeIsTheRawLessTheCorrectedLapFraction) {
    StoredLine line = straightLine(60, 10, 10, 447.5f);
    // The line loops back to this point instead of its start, which leaves a stretch before it
    // that is no part of the lap.
    line.reconnect = 10;
    line.lapKnot = 55;
    std::vector<u8> block = splineBlock({line});
    // The checker returns the number of bytes it accepts, so the block has to pass as a whole
    // before it is loaded.
    ASSERT_EQ(CSplineManager::checkSplineBlock(block.data(), u32(block.size())), block.size());
    CSplineManager* sm = CSplineManager::getSplineManager();
    sm->loadSplines(block.data(), 50, 16);
    CRQSpline& wp = sm->arraySpline[WayPoint];
    ASSERT_TRUE(wp.m_bSplineValid);
    HavokBike* b = addBike(rqVector3d(0, 0, 0), rqVector3d(0, 0, 0));
    b->curWayTime = wp.GetPointTime(30);
    CAIPreCalc pc;
    pc.setBike(0);
    const float raw = sm->wayTimeToPercent(b->curWayTime);
    const float dead = sm->wayTimeToPercent(wp.GetPointTime(wp.m_LoopConnect));
    // Takes the stretch before the loop point out of the fraction. With raw 0.5 and dead 0.2 the
    // lap fraction is 0.3 / 0.8 = 0.375, and the expected progress is 0.5 - 0.375 = 0.125.
    float p = (raw - dead) / (1 - dead);
    // Past the lap, a fraction above one half would still belong to the lap just ended, so it
    // counts as 0.
    if (sm->isPastLap(b->curWayTime) && p > 0.5f) p = 0;
    if (p < 0) p = 0;
    // With no dead stretch p would equal raw, the expected difference would be 0, and the test
    // could not tell the corrected fraction from the raw one.
    ASSERT_GT(dead, 0.0f);
    EXPECT_NEAR(pc.relBikePos(0, 2, 1.0f), raw - p, 1e-6f);
    EXPECT_NE(raw - p, 0.0f);
    // A chase target that names no bike: progress 0 with a message.
    PrintCapture cap;
    EXPECT_EQ(pc.relBikePos(7, 2, 1.0f), 0.0f);
    EXPECT_NE(PrintCapture::text.find("is no bike"), std::string::npos);
}

// The schedule flags from the difficulty's pair of timings against the race time: ahead of the fastest
// lap slows down, behind the slowest speeds up; a timing that is no number, infinite, 0 or negative gives
// no schedule (a negative slowest lap would otherwise always ask for speed).
TEST_F(AiRiders, ScheduleFlagsFromTheTimings) {
    StoredLine line = straightLine(60, 10, 10, 447.5f);
    line.reconnect = 10;
    line.lapKnot = 55;
    std::vector<u8> block = splineBlock({line});
    CSplineManager* sm = CSplineManager::getSplineManager();
    sm->loadSplines(block.data(), 50, 16);
    CRQSpline& wp = sm->arraySpline[WayPoint];
    HavokBike* b = addBike(rqVector3d(0, 0, 0), rqVector3d(0, 0, 0));
    b->curWayTime = wp.GetPointTime(30);
    // Ten seconds raced so far; together with the lap fraction this fixes the pace below.
    b->bikeStats.raceTime = 10;
    const float dead = sm->wayTimeToPercent(wp.GetPointTime(wp.m_LoopConnect));
    const float p = (sm->wayTimeToPercent(b->curWayTime) - dead) / (1 - dead); // lap fraction, lap 0
    // Keeps the division below away from zero and the pace at less than 100 s.
    ASSERT_GT(p, 0.1f);
    // At a lap fraction of 0.4 this would be 25 s. A fastest lap of 27.5 s then has its limit at
    // 26.1 s, so the rider is ahead and slows down; one of 22.5 s has it at 21.4 s and gives no
    // flag. A slowest lap of 22.5 s has its limit at 21.9 s and asks for speed, while 27.5 s has
    // it at 26.8 s and does not.
    const float pace = 10 / p; // the lap time the rider is on, s
    const float nan = std::nanf(""), inf = INFINITY;
    struct Case {
        float fast, slow;
        u32 flags;
    } cases[] = {
        {pace * 1.1f, pace * 2, PREFLAG_SLOW_DOWN}, // faster than 0.95 of the fastest lap
        {pace * 0.9f, pace * 2, 0},
        {pace * 0.5f, pace * 0.9f, PREFLAG_SPEED_UP}, // slower than 0.975 of the slowest lap
        {pace * 0.5f, pace * 1.1f, 0},
        {nan, nan, 0},
        {inf, 0, 0},
        {0, -5, 0},
        {-5, nan, 0},
    };
    for (const Case& c : cases) {
        // Difficulty 2 uses the second pair of timings, entries 2 and 3, fastest lap first.
        sm->AITimings[2] = c.fast, sm->AITimings[3] = c.slow;
        CAIPreCalc pc;
        pc.setBike(0);
        // The returned progress is not needed here; the call is made because it also sets the
        // schedule flags in preFlags.
        pc.relBikePos(0, 2, 1.0f);
        EXPECT_EQ(pc.preFlags & (PREFLAG_SLOW_DOWN | PREFLAG_SPEED_UP), c.flags) << c.fast << " " << c.slow;
    }
}

// At a sideways offset of 400 the rider still counts as on the line. At 600 the off-line flag
// comes on, the tolerance drops to 0.0001 and the speed falls from 50 to 49. On the ground a line
// speed of 6 is raised to 10, but in the air it stays 6.
TEST_F(AiRiders, LineFollowingPriorityToleranceAndSpeed) {
    struct Case {
        float offset;
        bool air;
        float atSpd, priority, tolerance;
        int speed;
        u32 flags;
    } cases[] = {
        {400, false, 50, 1.6f, 0.041f, 50, 0},
        {600, false, 50, 2.396f, 0.0001f, 49, AIFLAG_OFF_LINE},
        {0, false, 6, 0.0f, 0.2f, 10, 0},
        {0, true, 6, 0.05f, 0.2f, 6, 0},
    };
    for (const Case& c : cases) {
        CAIPreCalc pc = snapshot(1000);
        // In the air, yet under the height of 500 above which the near speed takes over the
        // heading from the speed at the rider.
        if (c.air) pc.aboveGround = 100;
        pc.splineData.forwardFarPos = rqVector3d(c.offset, 0, 2500);
        // Points from the rider straight at the far point and is scaled to a length of 50, so
        // position and line direction ask for the same heading.
        pc.splineData.NearVel =
            rqVector3d(c.offset, 0, 2500) * (50 / std::sqrt(c.offset * c.offset + 2500 * 2500));
        pc.splineData.AtVel = rqVector3d(0, 0, c.atSpd);
        CAISplineDM dm;
        CAIControlPacket order;
        const float p = dm.createOrders(order, pc);
        EXPECT_NEAR(p, c.priority, 1e-4f) << c.offset;
        EXPECT_NEAR(order.tolerance, c.tolerance, 1e-6f) << c.offset;
        EXPECT_EQ(order.speed, c.speed) << c.offset;
        EXPECT_EQ(order.aiFlags, c.flags) << c.offset;
    }
}

TEST_F(AiRiders, AvoidanceAndBlocking) {
    struct Case {
        const char* name;
        // Picks the module that gets the snapshot: blocking if set, avoidance if not.
        bool block;
        std::vector<std::pair<rqVector3d, rqVector3d>> others;
        float priority;
        int speed; // -1: the order untouched
        u32 flags;
    } cases[] = {
        {"dead ahead", false, {{{0, 0, 100}, {0, 0, 2000}}}, 1.0f, 16, AIFLAG_ALT_LINE},
        {"two sides", false, {{{50, 0, 100}, {0, 0, 2000}}, {{-50, 0, 100}, {0, 0, 2000}}}, 6.0f, 50, 0},
        {"it crosses first", false, {{{600, 0, 600}, {-2000, 0, 100}}}, 1.0f, 0, AIFLAG_ALT_LINE},
        {"behind", false, {{{0, 0, -250}, {0, 0, 2000}}}, -1.0f, -1, 0},
        {"block", true, {{{100, 0, -400}, {0, 0, 1800}}}, 1.2f, 100, 0},
        {"block slow", true, {{{100, 0, -400}, {0, 0, 1400}}}, 0.0f, -1, 0},
        {"block faster", true, {{{100, 0, -400}, {0, 0, 2100}}}, 0.0f, -1, 0},
        {"block dead behind", true, {{{0, 0, -400}, {0, 0, 1800}}}, 0.0f, -1, 0},
    };
    // In the blocking rows the other bike is 400 behind a rider doing 2000. It is blocked at 1800
    // when it sits 100 to the side; at 1400, at 2100 or straight behind, the module asks with 0
    // and leaves the order alone.
    for (const Case& c : cases) {
        CAIPreCalc pc = snapshot(2000, 2);
        for (auto& o : c.others) addOther(pc, o.first, o.second);
        CAIControlPacket order;
        order.speed = -1;
        CAIAvoidDM avoid;
        CAIBlockDM block;
        const float p = c.block ? block.createOrders(order, pc) : avoid.createOrders(order, pc);
        EXPECT_NEAR(p, c.priority, 1e-4f) << c.name;
        EXPECT_EQ(order.speed, c.speed) << c.name;
        EXPECT_EQ(order.aiFlags, c.flags) << c.name;
    }
    // The blocking order heads for where the bike will be, past it on its side.
    CAIPreCalc pc = snapshot(2000, 2);
    addOther(pc, rqVector3d(100, 0, -400), rqVector3d(0, 0, 1800));
    CAIControlPacket order;
    CAIBlockDM().createOrders(order, pc);
    // The rider is at the origin, so the heading equals the target point. After one second the
    // other bike is at z = -400 + 1800 = 1400, and 1500 lies 100 beyond that; x stays at its own
    // 100.
    EXPECT_FLOAT_EQ(order.moveVec.x, 100);
    EXPECT_FLOAT_EQ(order.moveVec.z, 1500);
    EXPECT_FLOAT_EQ(order.tolerance, 0.001f);
}

TEST_F(AiRiders, StuntsFitTheJumpAndPlayTheirSequence) {
    HavokBike* b = addBike(rqVector3d(0, 0, 0), rqVector3d(0, 0, 2000));
    b->inAir = 1;
    b->timeToLand = 0.5f; // 30 sixtieths: a jump of 60
    for (int difficulty : {3, 1}) {
        std::set<int> fitted;
        // The stunt is drawn by chance, and one episode shows at most one. Many fresh modules are
        // run so that each stunt that fits is practically certain to turn up, as the comparison
        // with the exact set requires.
        for (int episode = 0; episode < 300; ++episode) {
            CAIPreCalc pc = snapshot(2000, difficulty);
            pc.pBike = b;
            pc.aboveGround = 100;
            CAIStuntDM dm;
            dm.caughtADouble = 0;
            CAIControlPacket order;
            dm.createOrders(order, pc);
            // Stays at 0 when no stunt fitted, in which case airType says nothing.
            if (dm.topAirTime > 0) {
                fitted.insert(dm.airType);
                EXPECT_EQ(dm.topAirTime, 300);
            }
        }
        // The same jump admits two stunts at difficulty 3 and none at difficulty 1.
        if (difficulty == 3)
            EXPECT_EQ(fitted, (std::set<int>{STUNT_BARHOP, STUNT_NO_HANDS}));
        else
            EXPECT_TRUE(fitted.empty());
    }
    // LEFT, LEFT: a neutral step between the presses, then held (hold) or ended (short). A hold stunt
    // whose sequence has no direction at all ends at once.
    struct Case {
        std::vector<stuntDir> seq;
        // With 0x4 the last direction goes on being played; without it the end marker DIR_NUM_DIRS
        // follows the last press.
        u32 flags;
        std::vector<stuntDir> played;
    } cases[] = {
        {{DIR_NEUTRAL, DIR_LEFT, DIR_LEFT, DIR_NUM_DIRS},
         0x4,
         {DIR_NEUTRAL, DIR_LEFT, DIR_NEUTRAL, DIR_LEFT, DIR_LEFT, DIR_LEFT}},
        {{DIR_NEUTRAL, DIR_LEFT, DIR_LEFT, DIR_NUM_DIRS},
         0,
         {DIR_NEUTRAL, DIR_LEFT, DIR_NEUTRAL, DIR_LEFT, DIR_NUM_DIRS}},
        {{DIR_NUM_DIRS}, 0x4, {DIR_NUM_DIRS}},
    };
    for (const Case& c : cases) {
        CAIStuntDM dm;
        // Overwrites the instructions by hand, end marker included, so the played steps do not
        // depend on a random draw.
        for (size_t i = 0; i < c.seq.size(); ++i) dm.stuntInstructions[i] = c.seq[i];
        dm.stuntFlags = c.flags;
        // Nonzero times put the module in the middle of a stunt, so the next call plays a step
        // rather than choosing a new stunt.
        dm.airTime = dm.palTime = 300;
        // One step is played per call. The module is kept across the loop because it holds the
        // place in the sequence, while snapshot and order are new each time.
        for (size_t i = 0; i < c.played.size(); ++i) {
            CAIPreCalc pc = snapshot(2000, 3);
            pc.pBike = b;
            pc.aboveGround = 100;
            CAIControlPacket order;
            EXPECT_FLOAT_EQ(dm.createOrders(order, pc), 0.1f);
            EXPECT_EQ(order.stuntInfo, c.played[i]) << i;
            EXPECT_TRUE(order.aiFlags & AIFLAG_STUNT_STEP);
        }
        // A sequence that reached its marker must have ended the stunt, so one more call asks with
        // 0.
        if (c.played.back() == DIR_NUM_DIRS) {
            EXPECT_EQ(dm.palTime, 0);
            CAIPreCalc pc = snapshot(2000, 3);
            pc.aboveGround = 100;
            CAIControlPacket order;
            EXPECT_EQ(dm.createOrders(order, pc), 0.0f);
        }
    }
}

// The priority is random but drawn once, on the first pass over the take-off cells, and kept while
// the rider stays on them. A new draw on each pass would make the module win and lose against the
// others within one take-off.
TEST_F(AiRiders, PreloadDrawsOnePriorityPerTakeOff) {
    CAIPreLoadDM dm;
    float first = -1;
    for (int pass = 0; pass < 10; ++pass) {
        CAIPreCalc pc = snapshot(2000, 2);
        pc.terrTypeStorage = CTerrainType::aiPreLoad;
        pc.splineData.NearVel = rqVector3d(0, 0, 80);
        CAIControlPacket order;
        const float p = dm.createOrders(order, pc);
        if (pass == 0) first = p;
        EXPECT_EQ(p, first);
        // Passes 0 to 6 press preload and 7 to 9 do not, although the rider is still on the cells.
        EXPECT_EQ((order.aiFlags & AIFLAG_PRELOAD) != 0, pass <= 6) << pass; // counted from the second pass
        EXPECT_EQ(order.speed, 100);
    }
    // The draw is random, so its range is checked and not one value.
    EXPECT_GE(first, 2.0f);
    EXPECT_LE(first, 8.0f);
    // Off the cells the episode ends; a landing cell never presses preload.
    CAIPreCalc off = snapshot(2000, 3);
    CAIControlPacket order;
    EXPECT_EQ(dm.createOrders(order, off), 0.0f);
    CAIPreCalc land = snapshot(2000, 3);
    land.terrTypeStorage = CTerrainType::jumpLand;
    // A landing asks with a fixed 10, above the highest take-off draw of 8.
    EXPECT_EQ(dm.createOrders(order, land), 10.0f);
    EXPECT_FALSE(order.aiFlags & AIFLAG_PRELOAD);
}

TEST_F(AiRiders, BikeControlThrottleBrakeAndSteering) {
    HavokBike* b = addBike(rqVector3d(0, 0, 0), rqVector3d(0, 0, 0));
    CGameOptions options;
    CRqGame::gameOptions = &options;
    struct Case {
        int target;
        float actual, maxSpeed;
        u32 cheats;
        bool brake, accel;
        // The throttle is 2 x target - actual, held between 0 and 150: 100 at 90 gives 110, 100 at
        // 40 gives 160 and is cut to 150, and 60 at 68 gives 52. At 15 over the target the brake
        // comes on instead. With the slow-riders cheat the throttle is 25 at a speed of 10 and
        // released at 30.
        int amount;
    } cases[] = {
        {100, 90, 216, 0, false, true, 110},
        {100, 40, 216, 0, false, true, 150},
        {60, 75, 216, 0, true, false, 0},
        {60, 68, 216, 0, false, true, 52},
        {5, 12, 216, 0, false, true, 0},  // 2 x 5 - 12 is held at 0
        {50, 50, 0, 0, false, true, 100}, // no top speed: counted as standing
        {100, 10, 216, 1u << CHEAT_SLOW_AI, false, true, 25},
        {100, 30, 216, 1u << CHEAT_SLOW_AI, false, false, 0},
    };
    for (const Case& c : cases) {
        options._cheatList = c.cheats;
        b->attributes.maximumSpeed = c.maxSpeed;
        b->linearVelocityMag = c.actual;
        b->linearVelocity = rqVector3d(0, 0, c.actual);
        // A new control for each row, so no button is left down from the row before.
        CAIBikeControl bc;
        CAIControlPacket order;
        order.moveVec = rqVector3d(0, 0, 1);
        order.speed = c.target;
        bc.UseTheControls(order, 0, false, 1);
        EXPECT_EQ((bc.buttonFlags & CAIBikeControl::BTN_BRAKE) != 0, c.brake) << c.target << " " << c.actual;
        EXPECT_EQ((bc.buttonFlags & CAIBikeControl::BTN_ACCEL) != 0, c.accel) << c.target << " " << c.actual;
        // The amount is compared only where the throttle is pressed; the 0 in the other rows is
        // not checked.
        if (c.accel) { EXPECT_EQ(bc.analogControl[4], c.amount) << c.target << " " << c.actual; }
    }
    // The last rows left the cheat on, and the steering checks below use the same bike and
    // options.
    options._cheatList = 0;
    b->attributes.maximumSpeed = 216;

    // Rolling backward inside the dead band turns right.
    {
        b->linearVelocity = rqVector3d(0, 0, -0.5f);
        CAIBikeControl bc;
        // Starts with the left button down, to show that turning right also lets go of it.
        bc.buttonFlags = CAIBikeControl::BTN_LEFT;
        CAIControlPacket order;
        order.moveVec = rqVector3d(0, 0, 1);
        order.speed = 50;
        bc.UseTheControls(order, 0, false, 1);
        EXPECT_TRUE(bc.buttonFlags & CAIBikeControl::BTN_RIGHT);
        EXPECT_FALSE(bc.buttonFlags & CAIBikeControl::BTN_LEFT);
    }

    // The steering lock: a press waits until 4 frames are used up; a change of side releases at once
    // and presses the other side only after the lock.
    b->linearVelocity = rqVector3d(0, 0, 0.5f);
    b->linearVelocityMag = 0.5f;
    CAIBikeControl bc;
    bc.initWithBikeID(0);
    EXPECT_EQ(bc.pBikeController->stuntDelay, 2u);
    CAIControlPacket right;
    right.moveVec = rqVector3d(1, 0, 1); // (0, 1, 0) x forward is +x: the right button's side
    right.speed = 50;
    std::vector<CPacket> packets;
    for (int pass = 1; pass <= 4; ++pass) {
        bc.TranslateAndAppend(right, packets, false, 1);
        EXPECT_EQ((bc.buttonFlags & CAIBikeControl::BTN_RIGHT) != 0, pass == 4) << pass;
    }
    const size_t sent = packets.size();
    bc.TranslateAndAppend(right, packets, false, 1);
    EXPECT_EQ(packets.size(), sent); // nothing changed, nothing sent
    CAIControlPacket left = right;
    left.moveVec = rqVector3d(-1, 0, 1);
    for (int pass = 1; pass <= 4; ++pass) {
        bc.TranslateAndAppend(left, packets, false, 1);
        EXPECT_FALSE(bc.buttonFlags & CAIBikeControl::BTN_RIGHT) << pass;
        // Right is up from the first pass and left comes down on the third, so two passes go by
        // with neither side pressed.
        EXPECT_EQ((bc.buttonFlags & CAIBikeControl::BTN_LEFT) != 0, pass >= 3) << pass;
    }
    // Both stunt buttons on the first stunt pass, then only the directions move.
    CAIControlPacket stunt;
    stunt.aiFlags = AIFLAG_STUNT_STEP;
    stunt.stuntI2 = STUNT_TYPE_BOTH;
    stunt.stuntInfo = DIR_LEFT;
    bc.UseTheControls(stunt, 0, false, 1);
    // Left was still down from steering. The exact comparison shows that the first stunt pass lets
    // go of it, and the second presses it again as the stunt's direction.
    EXPECT_EQ(bc.buttonFlags, u32(CAIBikeControl::BTN_STUNT_STARTED | CAIBikeControl::BTN_STUNT_A |
                                  CAIBikeControl::BTN_STUNT_B));
    bc.UseTheControls(stunt, 0, false, 1);
    EXPECT_EQ(bc.buttonFlags, u32(CAIBikeControl::BTN_STUNT_STARTED | CAIBikeControl::BTN_STUNT_A |
                                  CAIBikeControl::BTN_STUNT_B | CAIBikeControl::BTN_LEFT));
}

TEST_F(AiRiders, LandTimesOutsideTenSecondsGiveNoTicks) {
    HavokBike* b = addBike(rqVector3d(0, 0, 0), rqVector3d(0, 0, 0));
    b->inAir = 1;
    for (auto [t, want] : std::vector<std::pair<float, u32>>{
             {0.5f, 30}, {10.0f, 600}, {10.5f, 0}, {-1.0f, 0}, {NAN, 0}, {INFINITY, 0}}) {
        b->timeToLand = t;
        CAIPreCalc pc;
        pc.pBike = b;
        // Ticks are sixtieths of a second: 0.5 s gives 30, and 10 s itself still counts, as 600,
        // where 10.5 s would be 630 and gives 0. Negative, infinite and no-number times must give
        // 0 as well, since none of them has a meaningful unsigned tick count.
        EXPECT_EQ(pc.getLandTime(), want) << t;
    }
}

} // namespace
