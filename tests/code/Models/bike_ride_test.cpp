// The rider's packets and ratings, the bike's axes, the jump and landing assists, the preload, the
// surface grip and the rider's sway, on a bike whose fields the tests set (no kit world; the chassis and
// crash bodies are free bodies of the test).
#include "GameOptions.h"
#include "Models/HavokBike.h"
#include "Models/Ramps.h"
#include "Network/packet.h"
#include "Physics/TerrainType.h"
#include "RqGame.h"
#include "code/world/spline_block.h"
#include "code/world/terrain_map.h"
#include "world/SplineManager.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

namespace {

constexpr u32 bit(bikeActions a) { return 1u << a; }
constexpr u32 flag(BikeFlags f) { return 1u << f; }

class BikeRide : public ::testing::Test {
  protected:
    void SetUp() override {
        savedOptions = CRqGame::gameOptions;
        CRqGame::gameOptions = &opts;
        opts.trackType = TRACKTYPE_OUTDOOR;
        chassisBody = std::make_unique<Havok::RigidBody>();
        crashBody = std::make_unique<Havok::RigidBody>();
        chassisBody->setMass(1500);
        crashBody->setMass(1500);
        bike.chassis = chassisBody.get();
        bike.crashBike = crashBody.get();
    }
    void TearDown() override {
        bike.chassis = bike.crashBike = nullptr;
        CRqGame::gameOptions = savedOptions;
        delete CRamps::instance;
        CSplineManager::cleanUp();
    }

    void packet(u32 bits, std::vector<u8> parms = {}) {
        parms.resize(10);
        bike.doAction(CPacket(0, PKT_ACTION, static_cast<int>(bits), parms.data()), 0);
    }
    void setVelocity(f32 x, f32 y, f32 z) {
        chassisBody->m_linearVelocity = Havok::Vector3(x, y, z);
        bike.linearVelocity = rqVector3d(x, y, z);
        bike.linearVelocityMag = std::sqrt(x * x + y * y + z * z);
    }
    f32 chassisSpeed() const { return chassisBody->m_linearVelocity.length(); }

    // A straight way-point line along +x at world z 5000 (way time = distance from x 1000), and one jump
    // pair taking off around x 3000 (way time 2000) and landing at x 4000.
    void track() {
        std::vector<StoredLine> lines(9);
        lines[0] = straightLine(10, 20, 10, 795);
        block = splineBlock(lines);
        ASSERT_EQ(CSplineManager::checkSplineBlock(block.data(), u32(block.size())), block.size());
        CSplineManager::getSplineManager()->loadSplines(block.data(), 50, 16);
        RampPair p{};
        p.takeoff = rqVector3d(3000, 0, 5000);
        p.landing = rqVector3d(4000, 200, 5000);
        p.wayTime = 2000;
        for (int i = 0; i < 4; ++i)
            p.cornerX[i] = i < 2 ? 3100.0f : 2900.0f, p.cornerZ[i] = i & 1 ? 5200.0f : 4800.0f;
        getRampsPtr()->jumpRampPairSets.assign(1, p);
        bike.bikePos = rqVector3d(2950, 0, 5000);
        bike.curWayTime = 1950;
        bike.forwardDir = bike.fForwardDir = rqVector3d(1, 0, 0);
        bike.fUpDir = rqVector3d(0, -1, 0);
        bike.fRightDir = rqVector3d(0, 0, -1);
    }

    CGameOptions opts;
    CGameOptions* savedOptions = nullptr;
    std::unique_ptr<Havok::RigidBody> chassisBody, crashBody;
    std::vector<u8> block;
    HavokBike bike;
};

// ---------------------------------------------------------------- packets

TEST_F(BikeRide, PacketsBecomeActionBitsAndAmounts) {
    const u32 L = bit(BIKEACTION_LEFT_TURN), R = bit(BIKEACTION_RIGHT_TURN), A = bit(BIKEACTION_ACCEL),
              B = bit(BIKEACTION_BRAKE);
    const struct {
        const char* what;
        u8 cpu;
        u32 bits;
        std::vector<u8> parms;
        u32 packet;                              // bikePacket afterwards
        std::vector<std::pair<int, s32>> amount; // pressed slots afterwards
        f32 throttleZero;
    } cases[] = {
        {"turn in the dead zone", 0, L, {0, 0, 50}, 0, {{5, 0}}, 1},
        {"turn at the dead zone's edge", 0, L, {0, 0, 51}, L, {{5, 91}}, 1},
        {"full turn", 0, R, {0, 0, 0, 255}, R, {{6, 255}}, 1},
        {"braking wins over throttle", 0, A | B, {0, 0, 0, 0, 200, 100}, B, {{1, 200}, {2, 100}}, 1},
        {"left before right", 0, L | R, {0, 0, 255, 120}, L | R, {{5, 255}, {6, 7}}, 1},
        {"computer throttle", 1, A, {0, 0, 0, 0, 50}, A, {{1, 255}}, 0.5f},
        {"reversed stunt",
         0,
         bit(BIKEACTION_STUNT),
         {0, 0, 0, 0, 0, 0, 0, 0, 7, 1},
         bit(BIKEACTION_STUNT),
         {{17, -7}},
         1},
        {"lean forward before back",
         0,
         bit(BIKEACTION_FORWARD) | bit(BIKEACTION_BACK),
         {30, 40},
         bit(BIKEACTION_FORWARD) | bit(BIKEACTION_BACK),
         {{3, 30}, {4, 7}},
         1},
        {"slide with throttle takes the throttle",
         0,
         bit(BIKEACTION_RIGHT_POWERSLIDE_ACCEL),
         {0, 0, 0, 255, 90},
         bit(BIKEACTION_RIGHT_POWERSLIDE_ACCEL),
         {{8, 255}, {1, 90}},
         1},
        {"slide with throttle and brake is a brake slide too",
         0,
         bit(BIKEACTION_LEFT_POWERSLIDE_ACCEL_BRAKE),
         {0, 0, 255, 0, 0, 80},
         bit(BIKEACTION_LEFT_POWERSLIDE_ACCEL_BRAKE) | bit(BIKEACTION_LEFT_POWERSLIDE_BRAKE),
         {{11, 255}, {9, 255}, {2, 80}},
         1},
        {"slide with throttle and brake in the dead zone",
         0,
         bit(BIKEACTION_RIGHT_POWERSLIDE_ACCEL_BRAKE),
         {0, 0, 0, 20, 0, 80},
         0,
         {{12, 0}, {10, 7}, {2, 7}},
         1},
    };
    for (const auto& c : cases) {
        for (s32& p : bike.pressed) p = 7;
        bike.isCPU = c.cpu;
        packet(c.bits, c.parms);
        EXPECT_EQ(bike.bikePacket, c.packet) << c.what;
        for (auto [slot, v] : c.amount) EXPECT_EQ(bike.pressed[slot], v) << c.what << " slot " << slot;
        EXPECT_FLOAT_EQ(bike.throttleZero, c.throttleZero) << c.what;
        EXPECT_FLOAT_EQ(bike.lastThrottleZero, c.throttleZero) << c.what;
        EXPECT_EQ(bike.accelPressed, (c.bits & A) ? 1 : 0) << c.what;
    }
}

TEST_F(BikeRide, AccelerateMovesTheStartBoostState) {
    const struct {
        u32 before;
        u32 bits;
        u32 after;
    } cases[] = {{1, bit(BIKEACTION_ACCEL), 2},
                 {0, bit(BIKEACTION_ACCEL), 3},
                 {1, 0, 1},
                 {4, bit(BIKEACTION_ACCEL), 4},
                 {3, bit(BIKEACTION_ACCEL), 3}};
    for (const auto& c : cases) {
        bike.canBoost = c.before;
        packet(c.bits, {0, 0, 0, 0, 255});
        EXPECT_EQ(bike.canBoost, c.after) << c.before << " " << c.bits;
    }
}

TEST_F(BikeRide, ASuspendedPacketIsParkedWithItsAmounts) {
    bike.suspendBikePacket = 1;
    packet(bit(BIKEACTION_LEFT_TURN) | bit(BIKEACTION_ACCEL), {0, 0, 255, 0, 128});
    EXPECT_EQ(bike.bikePacket, 0u);
    EXPECT_EQ(bike.suspendedBikePacket, bit(BIKEACTION_LEFT_TURN) | bit(BIKEACTION_ACCEL));
    EXPECT_EQ(bike.pressed[BIKEACTION_LEFT_TURN], 255);
    EXPECT_EQ(bike.suspendedPressed[BIKEACTION_LEFT_TURN], 255);
    EXPECT_EQ(bike.suspendedPressed[BIKEACTION_ACCEL], 128);
    EXPECT_FALSE(bike.checkMessage(BIKEACTION_ACCEL));
}

TEST_F(BikeRide, MessagesOutsideTheActionsAreFalse) {
    bike.bikePacket = bike.lastBikePacket = ~0u;
    for (int a : {-1, 19, 31}) {
        EXPECT_FALSE(bike.checkMessage(static_cast<bikeActions>(a))) << a;
        EXPECT_FALSE(bike.checkLastMessage(static_cast<bikeActions>(a))) << a;
    }
    EXPECT_TRUE(bike.checkMessage(BIKEACTION_NITRO));
    bike.lastBikePacket = 0;
    EXPECT_FALSE(bike.checkLastMessage(BIKEACTION_NOACTION));
}

// ---------------------------------------------------------------- ratings

TEST_F(BikeRide, AComputerRacerRidesAtTheTopLevels) {
    bike.isCPU = 1;
    bike.setAttributes();
    const Attributes& a = bike.attributes;
    EXPECT_EQ(a.maximumSpeed, 81.0f);
    EXPECT_FLOAT_EQ(a.cpuMaximumSpeed, 129.6f);
    EXPECT_EQ(a.nitroMaximumSpeed, 111.0f);
    EXPECT_EQ(a.cpuMaximumSpeedInAir, 81.0f);
    EXPECT_EQ(a.baseMaximumSpeed, 81.0f);
    EXPECT_EQ(bike.filteredMaxSpeed, a.cpuMaximumSpeed);
    EXPECT_EQ(bike.maxSpeedFilter.lo0, a.cpuMaximumSpeed);
    EXPECT_EQ(bike.maxSpeedFilter.lo1, 0.0f);
    EXPECT_EQ(bike.bikeAttributes.topSpeed, 13);
    EXPECT_EQ(bike.riderAttributes.stunt, 6);
    EXPECT_EQ(a.corneringPercent, 1.2f);
    EXPECT_EQ(a.jumpSpeedTolerance, 30.0f);
    EXPECT_EQ(a.traction, 2);
    EXPECT_EQ(a.landingSpeedRecoveryWhoops, 1.0f);
    EXPECT_EQ(a.stabilityChangeInVel, 6.0f);
    EXPECT_EQ(bike.speedScale, 1.0f);
}

TEST_F(BikeRide, LevelsBecomePhysicalValues) {
    const struct {
        s32 top, suspension, traction, jumping, cornering, stability, stunt;
        TrackType track;
        f32 maxSpeed, jumps, whoops;
        s32 tractionRow;
        f32 tolerance;
        s32 percent;
        f32 corner, add1, add2, stab, changeInVel, otherBike, stuntScale;
    } cases[] = {
        {1,    1,    1,    1,    1,  1,  1,   TRACKTYPE_OUTDOOR, 72, 0.8f, 0.75f, 0, 8, 60,
         0.4f, 0.4f, 0.6f, 0.9f, 12, 20, 1.2f},
        {11,   2,    2,    3,    4,  3,  3,   TRACKTYPE_INDOOR, 82, 0.9f, 0.85f, 1, 10, 80,
         0.7f, 0.3f, 0.3f, 1.2f, 10, 30, 1.0f},
        {6,    3,    3,    5,    5, 5,  5,   TRACKTYPE_BAJA, 77, 1.0f, 0.95f, 2, 12, 100,
         0.8f, 0.2f, 0.2f, 1.6f, 6, 40, 0.8f},
        {4,    3,    3,    4,    3, 2,  2,   TRACKTYPE_FREESTYLE, 75, 1.0f, 0.95f, 2, 11, 90,
         0.6f, 0.4f, 0.4f, 1.0f, 9, 25, 1.1f},
    };
    for (const auto& c : cases) {
        opts.trackType = c.track;
        bike.bikeAttributes.topSpeed = c.top, bike.bikeAttributes.suspension = c.suspension;
        bike.bikeAttributes.traction = c.traction;
        bike.riderAttributes.jumping = c.jumping, bike.riderAttributes.cornering = c.cornering;
        bike.riderAttributes.stability = c.stability, bike.riderAttributes.stunt = c.stunt;
        bike.setAttributes();
        const Attributes& a = bike.attributes;
        EXPECT_EQ(a.maximumSpeed, c.maxSpeed) << c.top;
        EXPECT_EQ(a.nitroMaximumSpeed, c.maxSpeed + 30) << c.top;
        EXPECT_EQ(bike.filteredMaxSpeed, c.maxSpeed) << c.top;
        EXPECT_EQ(a.landingSpeedRecoveryJumps, c.jumps) << c.top;
        EXPECT_EQ(a.landingSpeedRecoveryWhoops, c.whoops) << c.top;
        EXPECT_EQ(a.traction, c.tractionRow) << c.top;
        EXPECT_EQ(a.jumpSpeedTolerance, c.tolerance) << c.top;
        EXPECT_EQ(a.jumpSpeedPercent, c.percent) << c.top;
        EXPECT_EQ(a.corneringPercent, c.corner) << c.top;
        EXPECT_EQ(a.corneringPercentAdd1, c.add1) << c.top;
        EXPECT_EQ(a.corneringPercentAdd2, c.add2) << c.top;
        EXPECT_EQ(a.corneringPercentAdd1Time, 180.0f) << c.top;
        EXPECT_EQ(a.corneringPercentAdd2Time, 240.0f) << c.top;
        EXPECT_EQ(a.stability, c.stab) << c.top;
        EXPECT_EQ(a.stabilityChangeInVel, c.changeInVel) << c.top;
        EXPECT_EQ(a.objectDeltaSpeedTolerance, 30.0f) << c.top;
        EXPECT_EQ(a.otherBikeDeltaSpeedTolerance, c.otherBike) << c.top;
        EXPECT_EQ(a.stuntAdvantageScale, c.stuntScale) << c.top;
    }
}

TEST_F(BikeRide, LevelsWithoutARowKeepTheEarlierValues) {
    bike.attributes.maximumSpeed = 55;
    bike.attributes.traction = 1;
    bike.attributes.corneringPercent = 0.33f;
    bike.attributes.stability = 0.77f;
    for (s32 level : {0, 12, 14}) {
        bike.bikeAttributes.topSpeed = level;
        bike.bikeAttributes.traction = level;
        bike.riderAttributes.cornering = level == 12 ? 7 : level;
        bike.riderAttributes.stability = level;
        bike.setAttributes();
        EXPECT_EQ(bike.attributes.maximumSpeed, 55.0f) << level;
        EXPECT_EQ(bike.attributes.nitroMaximumSpeed, 85.0f) << level;
        EXPECT_EQ(bike.attributes.traction, 1) << level;
        EXPECT_EQ(bike.attributes.corneringPercent, 0.33f) << level;
        EXPECT_EQ(bike.attributes.stability, 0.77f) << level;
    }
}

// ---------------------------------------------------------------- axes

void expectNear(const rqVector3d& a, const Havok::Vector3& b) {
    EXPECT_NEAR(a.x, b.x, 1e-5f);
    EXPECT_NEAR(a.y, b.y, 1e-5f);
    EXPECT_NEAR(a.z, b.z, 1e-5f);
}

TEST_F(BikeRide, AxesAreTheChassisRowsAndTheFlatFrameIsLevel) {
    const f32 s = std::sqrt(0.5f);
    const Havok::Quaternion level(s, 0, 0, s); // a quarter turn about x: the chassis of a level bike
    const Havok::Quaternion pitched = Havok::Quaternion::fromAxisAngle(Havok::Vector3(1, 0, 0), 0.3f) * level;
    const Havok::Quaternion onItsSide(0.5f, 0.5f, 0.5f, 0.5f); // right straight down, forward +z, up +x
    const struct {
        Havok::Quaternion q;
        rqVector3d fRight, fForward;
    } cases[] = {
        {level, {1, 0, 0}, {0, 0, 1}},
        {pitched, {1, 0, 0}, {0, 0, 1}},
        {onItsSide, {0, 0, 0}, {0, 0, 0}},
    };
    for (const auto& c : cases) {
        const rqVector3d oldFlat = bike.fForwardDir;
        chassisBody->setDisplayToWorldTransform(Havok::Transform(Havok::Vector3(1, 2, 3), c.q));
        bike.getBaseVectors();
        const Havok::Vector3 r = c.q.rotate(Havok::Vector3(1, 0, 0)), f = c.q.rotate(Havok::Vector3(0, 1, 0)),
                             u = c.q.rotate(Havok::Vector3(0, 0, 1));
        expectNear(bike.rightDir, r);
        expectNear(bike.forwardDir, f);
        expectNear(bike.upDir, u);
        EXPECT_EQ(bike.lastFForwardDir.z, oldFlat.z);
        EXPECT_EQ(bike.fUpDir.y, -1.0f);
        EXPECT_NEAR(bike.fRightDir.x, c.fRight.x, 1e-5f);
        EXPECT_EQ(bike.fRightDir.y, 0.0f);
        EXPECT_NEAR(bike.fForwardDir.z, c.fForward.z, 1e-5f);
        EXPECT_NEAR(bike.fForwardDir.x, c.fForward.x, 1e-5f);
    }
}

// ---------------------------------------------------------------- jump assist

struct Approach {
    const char* what;
    u8 cpu;
    u32 bits;
    f32 speed;  // kit units per second
    f32 expect; // chassis speed afterwards
    u8 assist;
};

TEST_F(BikeRide, TheRampSetsTheApproachSpeed) {
    track();
    const f32 M = 82, target = M / 2.16f;
    const Approach cases[] = {
        {"between the floor and the target: raised", 0, bit(BIKEACTION_ACCEL), 30, target, 1},
        {"above the target: lowered", 0, bit(BIKEACTION_ACCEL), 45, target, 1},
        {"below both: left alone", 0, bit(BIKEACTION_ACCEL), 20, 20, 0},
        {"a human without throttle", 0, 0, 30, 30, 0},
        {"a computer racer without throttle", 1, 0, 30, target, 1},
    };
    for (const auto& c : cases) {
        bike.isCPU = c.cpu;
        bike.bikePacket = c.bits;
        bike.attributes.maximumSpeed = M;
        bike.attributes.jumpSpeedTolerance = 12; // floor 62 / 2.16
        bike.attributes.jumpSpeedPercent = 1000; // the chance always rolls
        bike.terrainType = CTerrainType::jump_skill2, bike.lastTerrainType = CTerrainType::hardpack;
        bike.framesInAir = 0;
        bike.jumpAssist = 0;
        bike.changeInVelCounter = 0;
        setVelocity(c.speed, 0, 0);
        bike.jumpSpeed();
        EXPECT_NEAR(chassisSpeed(), c.expect, 1e-4f) << c.what;
        EXPECT_EQ(bike.jumpAssist, c.assist) << c.what;
        EXPECT_EQ(bike.changeInVelCounter, c.assist ? 2 : 0) << c.what;
        if (c.assist) { EXPECT_EQ(bike.rampPair, &getRampsPtr()->jumpRampPairSets[0]) << c.what; }
        if (c.assist) { EXPECT_EQ(bike.jumpAssistType, 1) << c.what; }
    }
}

TEST_F(BikeRide, NoAssistOnRoughTracksBackwardsOrWithoutAChance) {
    track();
    const struct {
        const char* what;
        TrackType track;
        f32 forwardX;
        s32 percent;
        u32 lastType;
        f32 expect;
        u8 assist;
        s32 pendingCounter; // a pending assist of 9 steps afterwards
    } cases[] = {
        {"baja", TRACKTYPE_BAJA, 1, 1000, CTerrainType::hardpack, 30, 0, 9},
        {"freestyle", TRACKTYPE_FREESTYLE, 1, 1000, CTerrainType::hardpack, 30, 0, 9},
        {"entered backwards", TRACKTYPE_OUTDOOR, -1, 1000, CTerrainType::hardpack, 30, 0, 0},
        {"still backwards on the ramp", TRACKTYPE_OUTDOOR, -1, 1000, CTerrainType::preload3, 30, 0, 0},
        {"no chance: four short of the top", TRACKTYPE_INDOOR, 1, -1, CTerrainType::hardpack, 78 / 2.16f, 1,
         9},
    };
    for (const auto& c : cases) {
        opts.trackType = c.track;
        bike.forwardDir = rqVector3d(c.forwardX, 0, 0);
        bike.bikePacket = bit(BIKEACTION_ACCEL);
        bike.attributes.maximumSpeed = 82, bike.attributes.jumpSpeedTolerance = 12;
        bike.attributes.jumpSpeedPercent = c.percent;
        bike.terrainType = CTerrainType::preload3, bike.lastTerrainType = c.lastType;
        bike.jumpAssist = 0;
        bike.jumpConsistencyPending = 1, bike.jumpConsistencyPendingCounter = 9;
        setVelocity(30, 0, 0);
        bike.jumpSpeed();
        EXPECT_NEAR(chassisSpeed(), c.expect, 1e-4f) << c.what;
        EXPECT_EQ(bike.jumpAssist, c.assist) << c.what;
        EXPECT_EQ(bike.jumpConsistencyPendingCounter, c.pendingCounter) << c.what;
        EXPECT_EQ(bike.jumpConsistencyPending, c.pendingCounter ? (c.assist ? 0 : 1) : 0) << c.what;
        if (!c.assist) {
            EXPECT_EQ(bike.jumpSpeedRightWay, c.track == TRACKTYPE_OUTDOOR ? -1.0f : 0.0f) << c.what;
        }
    }
    EXPECT_EQ(bike.jumpAssistType, 0);
    EXPECT_EQ(bike.jumpSpeedConsistencyChance, 0);
}

TEST_F(BikeRide, LeavingTheRampPairsTheRampKindWithThePreload) {
    track();
    const f32 M = 82;
    const struct {
        u8 chance;
        s32 type;
        u32 report;
        f32 speed;
        u8 pending;
        f32 expect;
    } cases[] = {
        {1, 1, 0, 45, 1, (M - 5) / 2.16f},  // jump-skill ramp without a preload: corrected in the air
        {1, 0, 1, 45, 1, (M - 5) / 2.16f},  // preload ramp after a good preload: corrected too
        {1, 1, 1, 45, 0, (M - 15) / 2.16f}, // jump-skill ramp with a preload: only held down
        {1, 0, 0, 45, 0, (M - 15) / 2.16f}, // preload ramp without one
        {1, 0, 0, 30, 0, 30},               // already slower than that
        {1, 1, 0, 20, 0, 20},               // below the floor and the target: nothing
        {0, 1, 1, 45, 0, 64 / 2.16f},       // no chance, a good preload: at most 64
        {0, 1, 0, 45, 0, (M - 10) / 2.16f}, // no chance, no preload
    };
    for (const auto& c : cases) {
        bike.bikePacket = bit(BIKEACTION_ACCEL);
        bike.attributes.maximumSpeed = M, bike.attributes.jumpSpeedTolerance = 12;
        bike.terrainType = bike.lastTerrainType = CTerrainType::hardpack;
        bike.framesInAir = 1;
        bike.rampPair = &getRampsPtr()->jumpRampPairSets[0];
        bike.jumpSpeedRightWay = 1;
        bike.jumpAssist = 1;
        bike.jumpSpeedConsistencyChance = c.chance;
        bike.jumpAssistType = c.type;
        bike.preLoadReportState = c.report;
        bike.jumpConsistencyPending = 0, bike.jumpConsistencyPendingCounter = 0;
        setVelocity(c.speed, 0, 0);
        bike.jumpSpeed();
        EXPECT_EQ(bike.jumpAssist, 0);
        EXPECT_EQ(bike.jumpConsistencyPending, c.pending) << int(c.chance) << c.type << c.report << c.speed;
        EXPECT_EQ(bike.jumpConsistencyPendingCounter, c.pending ? 60 : 0);
        EXPECT_NEAR(chassisSpeed(), c.expect, 1e-4f) << int(c.chance) << c.type << c.report << c.speed;
        if (c.chance && c.speed == 45) {
            EXPECT_NEAR(bike.jumpConsistencyDir.x, 1, 1e-6f); // level, take-off to landing
            EXPECT_EQ(bike.jumpConsistencyDir.y, 0.0f);
        }
    }
    // A later step off the ramp changes nothing more.
    setVelocity(45, 0, 0);
    bike.jumpSpeed();
    EXPECT_EQ(chassisSpeed(), 45.0f);
}

TEST_F(BikeRide, AChassisAtRestStaysAtRestWhenGivenASpeed) {
    track();
    bike.bikePacket = bit(BIKEACTION_ACCEL);
    bike.attributes.maximumSpeed = 82, bike.attributes.jumpSpeedTolerance = 80; // floor below 0
    bike.attributes.jumpSpeedPercent = 1000;
    bike.terrainType = CTerrainType::jumpLand, bike.lastTerrainType = CTerrainType::hardpack;
    setVelocity(0, 0, 0);
    bike.jumpSpeed();
    EXPECT_EQ(bike.jumpAssist, 1);
    EXPECT_EQ(chassisSpeed(), 0.0f);
    EXPECT_FALSE(std::isnan(chassisBody->m_linearVelocity.x));
}

TEST_F(BikeRide, TheInAirCorrectionBringsTheBikeDownOnTheLanding) {
    track();
    const f32 g = 15.1074f;
    const struct {
        u8 cpu;
        f32 landingY; // world units, y down
        f32 vx, vy;   // kit units per second, vy up
        f32 expect;
    } cases[] = {
        {0, 200, 10, 0, 2 * 2.0f / (1.0f) - g}, // 10 units of range at 10: t 1, height 2
        {0, 200, 10, 5, 2 * (2.0f + 5) - g},    // rising: more pull
        {0, 200, 100, 30, 3 * g},               // clamped: three times gravity down for a human
        {1, 200, 100, 30, 6 * g},               // six for a computer racer
        {0, -9000, 30, -20, -6 * g},            // the landing high above: clamped upward
    };
    for (const auto& c : cases) {
        bike.isCPU = c.cpu;
        getRampsPtr()->jumpRampPairSets[0].landing = rqVector3d(3950, c.landingY, 5000);
        bike.rampPair = &getRampsPtr()->jumpRampPairSets[0];
        bike.bikePos = rqVector3d(2950, 0, 5000);
        bike.jumpConsistencyDir = rqVector3d(1, 0, 0);
        bike.jumpConsistencyPending = 1, bike.jumpConsistencyPendingCounter = 50;
        bike.jumpConsistencyAssist = 0;
        bike.jumpAssistType = 1, bike.preLoadReportState = 0;
        bike.framesInAir = 11;
        bike.inAir = 1;
        bike.linearVelocity = rqVector3d(c.vx, -c.vy, 0);
        bike.inAirAdjust();
        EXPECT_EQ(bike.jumpConsistencyAssist, 1);
        EXPECT_EQ(bike.jumpConsistencyPending, 0);
        EXPECT_NEAR(bike.timeToLand, 10.0f / c.vx, 1e-5f);
        EXPECT_NEAR(bike.jumpConsistencyExtraGravity, c.expect, 1e-3f) << c.landingY << " " << c.vx;
    }
    // Touch-down ends the correction.
    bike.wheelInfo[1].m_isInContact = true;
    bike.inAirAdjust();
    EXPECT_EQ(bike.jumpConsistencyAssist, 0);
    EXPECT_EQ(bike.jumpConsistencyExtraGravity, 0.0f);
}

TEST_F(BikeRide, APendingCorrectionNeedsTheRightPairingAndLapses) {
    // A good preload on a jump-skill ramp: no correction.
    bike.jumpConsistencyPending = 1, bike.jumpConsistencyPendingCounter = 60;
    bike.jumpAssistType = 1, bike.preLoadReportState = 1;
    bike.framesInAir = 2;
    bike.inAirAdjust();
    EXPECT_EQ(bike.jumpConsistencyPending, 0);
    EXPECT_EQ(bike.jumpConsistencyAssist, 0);
    EXPECT_EQ(bike.jumpConsistencyPendingCounter, 59);
    // Still at the lip: the pending assist waits, and lapses with its counter.
    bike.jumpConsistencyPending = 1, bike.jumpConsistencyPendingCounter = 2;
    bike.framesInAir = 1;
    bike.inAirAdjust();
    EXPECT_EQ(bike.jumpConsistencyPending, 1);
    bike.inAirAdjust();
    EXPECT_EQ(bike.jumpConsistencyPending, 0);
    EXPECT_EQ(bike.jumpConsistencyPendingCounter, 0);
}

TEST_F(BikeRide, TimeToLandWithoutTheCorrection) {
    bike.inAir = 1;
    bike.fUpDir = rqVector3d(0, -1, 0);
    bike.linearVelocity = rqVector3d(0, -15.1074f, 0); // rising: one second to the top
    bike.distToGround[0] = 200 * 15.1074f;             // and one second of the fall the formula counts
    bike.inAirAdjust();
    EXPECT_NEAR(bike.timeToLand, 2.0f, 1e-5f);
    EXPECT_NEAR(bike.getTimeToLand(), 2.0f, 1e-5f);
}

TEST_F(BikeRide, TimeToLandOnTheGroundComesFromTheNextRamp) {
    EXPECT_EQ(bike.getTimeToLand(), 0.0f); // no ramps
    track();
    bike.bikePos = rqVector3d(2950, 0, 5000);
    bike.linearVelocity = rqVector3d(10, 0, 0);
    EXPECT_NEAR(bike.getTimeToLand(), 1050.0f / 1000.0f, 1e-5f);
    bike.linearVelocity = rqVector3d(0, 0, 3); // across the track
    EXPECT_EQ(bike.getTimeToLand(), 0.0f);
    bike.linearVelocity = rqVector3d(10, 0, 0);
    bike.bikePos = rqVector3d(2950, -1000, 5000); // the take-off 1000 away
    EXPECT_EQ(bike.getTimeToLand(), 0.0f);
}

TEST_F(BikeRide, LandingKeepsAShareOfTheSpeed) {
    const struct {
        u32 frames;
        f32 share;
    } cases[] = {{20, 0.75f}, {21, 0.8f}};
    for (const auto& c : cases) {
        bike.attributes.landingSpeedRecoveryJumps = 0.8f;
        bike.attributes.landingSpeedRecoveryWhoops = 0.75f;
        bike.landingSpeedCounter = 6;
        bike.inAir = 1;
        bike.framesInAir = c.frames;
        bike.wheelInfo[0].m_isInContact = true;
        setVelocity(20, 0, 0);
        bike.landSpeed(); // the touch-down step: still in the air
        EXPECT_EQ(bike.landingSpeedCounter, 1);
        EXPECT_EQ(bike.landingSpeedMag, 20.0f);
        EXPECT_EQ(bike.landingSpeedScale, c.share);
        EXPECT_EQ(chassisSpeed(), 20.0f);
        bike.inAir = 0;
        for (int step = 1; step < 5; ++step) {
            setVelocity(25, 0, 0);
            bike.landSpeed();
            EXPECT_NEAR(chassisSpeed(), 20 * c.share, 1e-4f) << step;
        }
        setVelocity(25, 0, 0);
        bike.landSpeed();
        EXPECT_EQ(chassisSpeed(), 25.0f);
    }
    // A nitro switches it off.
    bike.nitroState = RAMP_UP_NITRO;
    bike.landingSpeedCounter = 0;
    bike.landSpeed();
    EXPECT_EQ(bike.landingSpeedCounter, 0);
}

// ---------------------------------------------------------------- preload

// Holds the preload for `held` steps on flat ground at speed, then releases it.
struct Hold {
    s32 held;
    PreLoadState stateAfterHold;
    u32 reportAfterRelease;
    s32 waitAfterRelease;
};

TEST_F(BikeRide, PreloadTimingOfAHuman) {
    const Hold cases[] = {
        {12, PRELOAD_PRE_WINDOW, 2, 60},
        {13, PRELOAD_DURING_WINDOW, 0, 0},
        {120, PRELOAD_DURING_WINDOW, 0, 0},
    };
    for (const auto& c : cases) {
        bike.cancelPreLoad();
        bike.preLoadPressedCounter = 0;
        bike.wheelInfo[0].m_isInContact = bike.wheelInfo[1].m_isInContact = true;
        for (s32 i = 0; i < c.held; ++i) {
            bike.flags = 0;
            bike.bikePacket = bit(BIKEACTION_PRELOAD);
            bike.preLoad();
            EXPECT_NE(bike.flags & flag(BIKE_PRELOAD), 0u) << c.held << " " << i;
        }
        EXPECT_EQ(bike.preLoadJumpState, c.stateAfterHold) << c.held;
        EXPECT_EQ(bike.preLoadPressedCounter, c.held);
        bike.bikePacket = 0;
        bike.preLoad();
        EXPECT_EQ(bike.preLoadReportState, c.reportAfterRelease) << c.held;
        EXPECT_EQ(bike.preLoadWaitDelay, c.waitAfterRelease) << c.held;
        EXPECT_EQ(bike.preLoadPressedCounter, 0);
    }
    // The 121st held step fails.
    bike.bikePacket = bit(BIKEACTION_PRELOAD);
    bike.preLoadPressedCounter = 120;
    bike.preLoadWaitDelay = 0;
    bike.preLoad();
    EXPECT_EQ(bike.preLoadReportState, 2u);
    EXPECT_EQ(bike.preLoadWaitDelay, 60);
    EXPECT_EQ(bike.preLoadJumpState, PRELOAD_NO_ATTEMPT_PENDING);
}

TEST_F(BikeRide, TheWindowClosesAfterItsStepsOrInTheAir) {
    const struct {
        u8 cpu;
        u32 framesInAir;
        s32 stepsToFail; // released steps until the attempt fails
    } cases[] = {{0, 0, 47}, {1, 0, 182}, {0, 2, 1}, {1, 11, 1}};
    for (const auto& c : cases) {
        bike.cancelPreLoad();
        bike.isCPU = c.cpu;
        bike.framesInAir = c.framesInAir;
        bike.wheelInfo[0].m_isInContact = bike.wheelInfo[1].m_isInContact = true;
        bike.preLoadJumpState = PRELOAD_DURING_WINDOW;
        bike.bikePacket = 0;
        s32 steps = 0;
        while (bike.preLoadReportState == 0 && steps < 500) {
            bike.preLoad();
            ++steps;
        }
        EXPECT_EQ(steps, c.stepsToFail) << int(c.cpu) << " " << c.framesInAir;
        EXPECT_EQ(bike.preLoadReportState, 2u);
    }
}

TEST_F(BikeRide, AGoodPreloadThrowsTheNoseUpAndLifts) {
    track();
    opts.trackType = TRACKTYPE_BAJA; // no track tangent
    bike.preLoadJumpState = PRELOAD_DURING_WINDOW;
    bike.bikePacket = 0;
    bike.wheelInfo[0].m_isInContact = false, bike.wheelInfo[1].m_isInContact = true;
    bike.terrainPitch[0] = 5, bike.terrainPitch[1] = 16; // the lip
    bike.fForwardDir = rqVector3d(0, 0, 1);
    bike.fRightDir = rqVector3d(1, 0, 0);
    bike.linearVelocityMag = 30 / 2.16f;
    bike.preLoad();
    EXPECT_EQ(bike.preLoadReportState, 1u);
    EXPECT_EQ(bike.preLoadWaitDelay, 120);
    EXPECT_EQ(bike.preLoadForceCounter, 20);
    EXPECT_EQ(bike.preLoadJumpState, PRELOAD_NO_ATTEMPT_PENDING);
    EXPECT_EQ(chassisBody->m_torqueAccum.x, 45000.0f);
    EXPECT_EQ(bike.preLoadSplineTangent.z, 1.0f);

    // Then 20 steps of lift growing from nothing, along the tangent and up, and 120 steps of waiting.
    setVelocity(0, 0, 0);
    f32 lastGain = -1;
    for (int step = 0; step < 120; ++step) {
        const Havok::Vector3 before = chassisBody->m_linearVelocity;
        bike.preLoad();
        const Havok::Vector3 gain = chassisBody->m_linearVelocity - before;
        EXPECT_EQ(bike.preLoadExtraGravity, -0.3f);
        EXPECT_EQ(bike.preLoadReportState, 1u);
        if (step == 0) { EXPECT_EQ(gain.length(), 0.0f); }
        if (step > 0 && step < 20) {
            EXPECT_GT(gain.length(), lastGain) << step;
            EXPECT_LT(gain.y, 0.0f);
            EXPECT_NEAR(gain.z / -gain.y, 0.9f, 1e-4f);
        }
        if (step >= 20) { EXPECT_EQ(gain.length(), 0.0f) << step; }
        lastGain = gain.length();
    }
    EXPECT_EQ(bike.preLoadWaitDelay, 0);
    bike.preLoad();
    EXPECT_EQ(bike.preLoadReportState, 0u);
    EXPECT_EQ(bike.preLoadExtraGravity, 0.0f);
}

TEST_F(BikeRide, APreloadOnTheTrackLiftsAlongTheTrack) {
    track();
    bike.forwardDir = rqVector3d(0.9f, 0, 0.43589f); // 26 degrees off the line
    bike.preLoadJumpState = PRELOAD_DURING_WINDOW;
    bike.framesInAir = 1; // at the lip
    bike.linearVelocityMag = 20;
    bike.preLoad();
    EXPECT_EQ(bike.preLoadReportState, 1u);
    EXPECT_NEAR(bike.preLoadSplineTangent.x, 1, 1e-5f);
    EXPECT_EQ(bike.preLoadSplineTangent.y, 0.0f);
}

TEST_F(BikeRide, AComputerRacerUnderMoonGravityNeverPreloads) {
    bike.isCPU = 1;
    bike.cheats.moonGravity = 1;
    bike.preLoadExtraGravity = 0.5f;
    bike.bikePacket = bit(BIKEACTION_PRELOAD);
    bike.preLoad();
    EXPECT_EQ(bike.preLoadJumpState, PRELOAD_NO_ATTEMPT_PENDING);
    EXPECT_EQ(bike.preLoadExtraGravity, 0.5f);
    EXPECT_EQ(bike.flags, 0u);
}

// ---------------------------------------------------------------- surfaces

TEST(BikeSurfaces, TypesFallIntoEightClasses) {
    const struct {
        u32 type, cls;
    } cases[] = {{0, 0},  {4, 4},   {7, 7},   {8, 0},   {29, 0},  {30, 0},  {34, 4},  {36, 6},  {37, 0},
                 {58, 0}, {59, 0},  {63, 4},  {65, 6},  {66, 7},  {67, 0},  {87, 0},  {88, 0},  {94, 6},
                 {95, 0}, {107, 0}, {111, 0}, {123, 0}, {127, 0}, {128, 0}, {255, 0}, {1000, 0}};
    for (const auto& c : cases) {
        EXPECT_EQ(getTerrainFrictionType(c.type), c.cls) << c.type;
        EXPECT_EQ(getTerrainParticleType(c.type), c.cls) << c.type;
    }
}

class BikeSurface : public BikeRide {
  protected:
    // Surface strips along x at z 0..1000 of the map, 1000 units each, from x 0.
    void SetUp() override {
        BikeRide::SetUp();
        const u8 strips[] = {CTerrainType::hardpack,         CTerrainType::sand, CTerrainType::wetSand,
                             CTerrainType::offSand,          CTerrainType::oil,  CTerrainType::jump_skill3,
                             CTerrainType::offwetGravel + 13};
        for (size_t i = 0; i < sizeof strips; ++i)
            map.paint(i * 1000.0f, 0, i * 1000.0f + 1000, 1000, strips[i]);
        map.install();
    }
    void on(int strip) {
        bike.bikePos = rqVector3d(strip * 1000.0f + 500, 0, 500);
        bike.getTerrainType();
    }
    TerrainMap map{50};
};

TEST_F(BikeSurface, SurfacesSelectGripDriveAndPenalty) {
    const struct {
        int strip;
        s32 traction;
        u32 type, cls;
        f32 grip; // tFriction.turn.normal of the grip row
        f32 penalty;
    } cases[] = {
        {0, 0, CTerrainType::hardpack, 0, 1.0f, 0},            // grip 6 at every traction
        {0, 2, CTerrainType::hardpack, 0, 1.0f, 0},            //
        {1, 0, CTerrainType::sand, 4, 0.35f, 0.2f},            // sand at traction 0: grip 3
        {1, 1, CTerrainType::sand, 4, 0.25f, 0.4f},            // grip 4
        {2, 0, CTerrainType::wetSand, 4, 0.35f, 0.6f},         // wet sand grips like sand
        {3, 0, CTerrainType::offSand, 4, 0.25f, 15},           // off the track: grip 4, penalty 15
        {4, 2, CTerrainType::oil, 7, 1.0f, 15.2f},             // oil at traction 2: grip 6, penalty 35
        {5, 0, CTerrainType::jump_skill3, 0, 1.0f, 0},         // a marker grips like hardpack
        {6, 0, CTerrainType::offwetGravel + 13, 0, 0.25f, 15}, // every type up to 107 is off the track
    };
    for (const auto& c : cases) {
        bike.attributes.traction = c.traction;
        const u32 before = bike.terrainType;
        on(c.strip);
        EXPECT_EQ(bike.lastTerrainType, before);
        EXPECT_EQ(bike.terrainType, c.type) << c.strip;
        EXPECT_EQ(bike.lastValidTerrainType, c.cls) << c.strip;
        EXPECT_EQ(bike.tFriction.turn.normal, c.grip) << c.strip;
        EXPECT_EQ(bike.tFriction.drive.torque, 1.0f) << c.strip; // the drive row is always 6
        EXPECT_NEAR(bike.terrainMaxSpeedPenalty, c.penalty, 1e-4f) << c.strip;
    }
}

TEST_F(BikeSurface, GripRowsByLevel) {
    const struct {
        int strip;
        s32 traction;
        f32 turn, fromStopAng, slideForce, psAng, psbAng, pseNormal;
    } cases[] = {
        {1, 0, 0.35f, 0.5f, 0.4f, 0.65f, 0.5f, 0.4f},   // grip 3
        {1, 1, 0.25f, 0.67f, 0.7f, 0.65f, 0.5f, 0.5f},  // grip 4
        {1, 2, 0.5f, 0.85f, 0.9f, 0.75f, 0.75f, 0.75f}, // grip 5
        {0, 1, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f},     // grip 6 (7 taken as 6)
    };
    for (const auto& c : cases) {
        bike.attributes.traction = c.traction;
        on(c.strip);
        EXPECT_EQ(bike.tFriction.turn.normal, c.turn) << c.traction;
        EXPECT_EQ(bike.tFriction.fromStop.ang, c.fromStopAng) << c.traction;
        EXPECT_EQ(bike.tFriction.slide.force, c.slideForce) << c.traction;
        EXPECT_EQ(bike.tFriction.ps.ang, c.psAng) << c.traction;
        EXPECT_EQ(bike.tFriction.psb.ang, c.psbAng) << c.traction;
        EXPECT_EQ(bike.tFriction.pse.normal, c.pseNormal) << c.traction;
        EXPECT_EQ(bike.tFriction.drive.accel, 1.0f);
    }
}

TEST_F(BikeSurface, ThePenaltyEasesOnAndDropsAtOnce) {
    on(1);
    int steps = 1;
    while (bike.terrainMaxSpeedPenalty < 20 && steps < 200) on(1), ++steps;
    EXPECT_NEAR(steps, 100, 1);
    on(1);
    EXPECT_EQ(bike.terrainMaxSpeedPenalty, 20.0f);
    on(0);
    EXPECT_EQ(bike.terrainMaxSpeedPenalty, 0.0f);
    bike.isCPU = 1;
    on(1);
    EXPECT_EQ(bike.terrainMaxSpeedPenalty, 0.0f);
    on(3);
    EXPECT_EQ(bike.terrainMaxSpeedPenalty, 15.0f); // off the track for computer racers too
}

TEST_F(BikeSurface, OffTheTrackCancelsTheJumpAssistAndThePreload) {
    for (u8 cpu : {0, 1}) {
        bike.isCPU = cpu;
        bike.jumpAssist = 1, bike.jumpConsistencyAssist = 1, bike.jumpConsistencyPending = 1;
        bike.jumpConsistencyPendingCounter = 30, bike.jumpConsistencyExtraGravity = 2,
        bike.jumpSpeedRightWay = 1;
        bike.preLoadJumpState = PRELOAD_DURING_WINDOW, bike.preLoadWaitDelay = 5, bike.preLoadJump = 1;
        bike.preLoadJumpCounter = 3, bike.preLoadReportState = 1, bike.preLoadExtraGravity = -0.3f;
        on(0);
        EXPECT_EQ(bike.jumpAssist, 1);
        EXPECT_EQ(bike.preLoadWaitDelay, 5);
        on(3);
        EXPECT_EQ(bike.jumpAssist + bike.jumpConsistencyAssist + bike.jumpConsistencyPending, 0);
        EXPECT_EQ(bike.jumpConsistencyPendingCounter, 0);
        EXPECT_EQ(bike.jumpConsistencyExtraGravity + bike.jumpSpeedRightWay, 0.0f);
        EXPECT_EQ(bike.preLoadJumpState, PRELOAD_NO_ATTEMPT_PENDING);
        EXPECT_EQ(bike.preLoadWaitDelay + bike.preLoadJump + bike.preLoadJumpCounter, 0);
        EXPECT_EQ(bike.preLoadReportState, 0u);
        EXPECT_EQ(bike.preLoadExtraGravity, 0.0f);
    }
}

// ---------------------------------------------------------------- objects, damping, sway

TEST_F(BikeRide, RidingOverObjectsKeepsTheSpeed) {
    bike.drivingOnObject = 1;
    bike.movingForward = 1;
    bike.bikePacket = bit(BIKEACTION_ACCEL);
    bike.forwardDir = rqVector3d(1, 0, 0);
    for (TrackType t : {TRACKTYPE_INDOOR, TRACKTYPE_OUTDOOR}) {
        opts.trackType = t;
        bike.drivingOnObjectVelMag = 0;
        bike.drivingOnObjectCounter = 1;
        bike.lastLinearVelocityMag = 20;
        setVelocity(15, 0, 0);
        bike.drivingOnObjects();
        EXPECT_NEAR(chassisSpeed(), t == TRACKTYPE_INDOOR ? 15.0f : 20.0f, 1e-5f) << t;
        bike.drivingOnObjectCounter = 2;
        bike.lastLinearVelocityMag = 18;
        setVelocity(15, 0, 0);
        bike.drivingOnObjects();
        EXPECT_NEAR(chassisSpeed(), t == TRACKTYPE_INDOOR ? 15.0f : 20.0f, 1e-5f) << t;
        EXPECT_EQ(bike.drivingOnObjectVelMag, t == TRACKTYPE_INDOOR ? 0.0f : 20.0f) << t;
    }
    // Slow and not gaining: a push along forwardDir.
    bike.lastLinearVelocityMag = 5;
    setVelocity(5, 0, 0);
    bike.drivingOnObjects();
    EXPECT_EQ(bike.drivingOnObjectVelMag, 0.0f);
    EXPECT_NEAR(chassisBody->m_linearVelocity.x, 6.0f, 1e-6f);
}

TEST_F(BikeRide, SpinIsClampedThenDampedByTheWheelsOnTheGround) {
    const f32 lim = 10 / 2.16f;
    bike.upDir = rqVector3d(0, -1, 0), bike.forwardDir = rqVector3d(0, 0, 1),
    bike.rightDir = rqVector3d(1, 0, 0);
    const struct {
        bool front, back;
        TrackType track;
        u8 onObject;
        f32 up, forward, right; // factors
    } cases[] = {
        {false, false, TRACKTYPE_OUTDOOR, 0, 0.75f, 0.75f, 0.75f},
        {false, true, TRACKTYPE_OUTDOOR, 0, 0.95f, 1.0f, 0.95f},
        {true, false, TRACKTYPE_OUTDOOR, 0, 0.95f, 1.0f, 1.0f},
        {true, true, TRACKTYPE_OUTDOOR, 0, 0.95f, 1.0f, 0.95f},
        {true, true, TRACKTYPE_FREESTYLE, 1, 1.0f, 1.0f, 1.0f},
        {true, true, TRACKTYPE_OUTDOOR, 1, 0.95f, 1.0f, 0.95f},
    };
    for (const auto& c : cases) {
        opts.trackType = c.track;
        bike.drivingOnObject = c.onObject;
        bike.wheelInfo[0].m_isInContact = c.front, bike.wheelInfo[1].m_isInContact = c.back;
        bike.linearVelocityMag = 5;
        // About up (-y) at -8, about forward (+z) at 1, about right (+x) at 9.
        chassisBody->m_angularVelocity = Havok::Vector3(9, 8, 1);
        bike.dampenAngularVelocity();
        const Havok::Vector3 w = chassisBody->m_angularVelocity;
        EXPECT_NEAR(w.y, lim * c.up, 1e-5f) << c.front << c.back << c.track;
        EXPECT_NEAR(w.z, 1 * c.forward, 1e-5f) << c.front << c.back << c.track;
        EXPECT_NEAR(w.x, lim * c.right, 1e-5f) << c.front << c.back << c.track;
    }
    bike.linearVelocityMag = 2 / 2.16f; // not above the threshold: the spin is kept
    chassisBody->m_angularVelocity = Havok::Vector3(9, 8, 1);
    bike.dampenAngularVelocity();
    EXPECT_EQ(chassisBody->m_angularVelocity.x, 9.0f);
}

TEST_F(BikeRide, TheRiderSwaysWithinHisBox) {
    bike.upDir = rqVector3d(0, -1, 0), bike.forwardDir = rqVector3d(0, 0, 1),
    bike.rightDir = rqVector3d(1, 0, 0);
    // Hard braking, then a landing, then sideways jolts, with pauses between.
    const rqVector3d jolts[] = {{0, 0, -3}, {0, 0, 0},  {0, 0, 0}, {0, 6, 0}, {0, -6, 0},
                                {2, 0, 0},  {-4, 0, 0}, {0, 0, 5}, {0, 0, 0}, {0, 0, 0}};
    rqVector3d v(0, 0, 0);
    f32 maxZ = 0;
    for (int step = 0; step < 300; ++step) {
        bike.lastLinearVelocity = v;
        const rqVector3d& j = jolts[(step / 7) % 10];
        v = v + j;
        bike.linearVelocity = v;
        bike.riderDisplacement();
        const rqVector3d d = bike.getRiderDisplacement();
        ASSERT_TRUE(d.x >= -2.0f && d.x <= 2.0f) << step;
        ASSERT_TRUE(d.y >= -18.0f && d.y <= 5.0f) << step;
        ASSERT_TRUE(d.z >= 0.0f && d.z <= 10.0f) << step;
        ASSERT_FALSE(std::isnan(d.x + d.y + d.z)) << step;
        if (d.z > maxZ) maxZ = d.z;
    }
    EXPECT_GT(maxZ, 0.5f); // braking threw him forward
    // At rest he settles back.
    for (int step = 0; step < 500; ++step) {
        bike.lastLinearVelocity = bike.linearVelocity;
        bike.riderDisplacement();
    }
    EXPECT_NEAR(bike.riderDelta.x, 0, 0.05f);
    EXPECT_NEAR(bike.riderDelta.y, 0, 0.05f);
    EXPECT_NEAR(bike.riderDelta.z, 0, 0.05f);
}

TEST_F(BikeRide, AComputerRiderSwaysOnlyInTheDemo) {
    bike.isCPU = 1;
    bike.riderDelta = rqVector3d(1, 1, 1);
    bike.lastLinearVelocity = rqVector3d(0, 0, 0);
    bike.linearVelocity = rqVector3d(0, 0, -3);
    bike.forwardDir = rqVector3d(0, 0, 1);
    bike.riderDisplacement();
    EXPECT_EQ(bike.riderDelta.x + bike.riderDelta.y + bike.riderDelta.z, 0.0f);
    opts.demoMode = 1;
    bike.riderDisplacement();
    EXPECT_GT(bike.riderDelta.z, 0.0f);
}

} // namespace
