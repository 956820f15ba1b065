// The rider's packets and ratings, the bike's axes, the jump and landing assists, the preload, the
// surface grip and the rider's sway, on a bike whose fields the tests set (no kit world; the chassis and
// crash bodies are free bodies of the test).
#include "GameOptions.h"
#include "Models/BikeDriverInput.h"
#include "Models/BikeEngine.h"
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

// Calls single step methods of one bike and reads the result from the bike's fields or straight
// from its rigid bodies; no simulation runs in between, so a test plays the part of the physics by
// writing velocities and wheel contacts itself. Two unit systems meet here: velocities are in kit
// units per second, 100 world units to one, while speed ratings are 2.16 times the kit value.
// World y points down, so up is (0, -1, 0) and a rising bike has a negative y velocity. The base
// fixture wires the bodies, engine and input, and two derived fixtures add strips of terrain and a
// speed limit filter that settles in two calls. Many tables reuse one bike for all their cases, so
// state carried from case to case is sometimes part of the expectation.
constexpr u32 bit(bikeActions a) { return 1u << a; }
constexpr u32 flag(BikeFlags f) { return 1u << f; }

// Owns the parts and hands the bike plain pointers to them. TearDown clears those pointers before
// the owners are destroyed, and puts back the shared options, the racer table, the ramps and the
// spline manager.
class BikeRide : public ::testing::Test {
  protected:
    void SetUp() override {
        savedOptions = CRqGame::gameOptions;
        CRqGame::gameOptions = &opts;
        opts.trackType = TRACKTYPE_OUTDOOR;
        chassisBody = std::make_unique<Havok::RigidBody>();
        crashBody = std::make_unique<Havok::RigidBody>();
        // Both bodies weigh 1500, so an impulse of 1500 changes their speed by 1 unit. The nitro
        // test relies on this.
        chassisBody->setMass(1500);
        crashBody->setMass(1500);
        bike.chassis = chassisBody.get();
        bike.crashBike = crashBody.get();
        engine = std::make_unique<Havok::CBikeEngine>(Havok::hkDefaultEngineBP{}, new CPowerBands,
                                                      new CSpeedBands);
        input = std::make_unique<Havok::CBikeDriverInput>(Havok::hkDriverInputComponentBP{});
        bike.m_engine = engine.get();
        bike.m_input = input.get();
        // The bike and the engine share the same band objects, so what the bike changes in them is
        // what the engine sees.
        bike.bikePowerBand = engine->powerBand;
        bike.bikeSpeedBand = engine->speedBand;
    }
    void TearDown() override {
        bike.chassis = bike.crashBike = nullptr;
        bike.m_engine = nullptr;
        bike.m_input = nullptr;
        bike.bikePowerBand = nullptr;
        bike.bikeSpeedBand = nullptr;
        CRqGame::splitScreen = 0;
        CRqGame::whosIt = -1;
        for (HavokBike*& b : CRqGame::bike) b = nullptr;
        CRqGame::gameOptions = savedOptions;
        // The ramp pairs live in a global instance. A pair left over from track() would spoil the
        // later check that the time to land is 0 without ramps.
        delete CRamps::instance;
        CSplineManager::cleanUp();
    }

    // Missing amounts are filled with 0 up to ten bytes. Going by the cases below, bytes 0 and 1
    // are the leans forward and back, 2 and 3 the left and right turn, 4 the throttle, 5 the
    // brake, 8 the stunt and 9 its reversal.
    void packet(u32 bits, std::vector<u8> parms = {}) {
        parms.resize(10);
        bike.doAction(CPacket(0, PKT_ACTION, static_cast<int>(bits), parms.data()), 0);
    }
    // Writes the body's velocity together with the bike's own copy and magnitude. The methods read
    // from either place, so setting just one would give them a contradictory state.
    void setVelocity(f32 x, f32 y, f32 z) {
        chassisBody->m_linearVelocity = Havok::Vector3(x, y, z);
        bike.linearVelocity = rqVector3d(x, y, z);
        bike.linearVelocityMag = std::sqrt(x * x + y * y + z * z);
    }
    // Reads the body and not the bike's copy, so it shows what a method really did to the chassis.
    f32 chassisSpeed() const { return chassisBody->m_linearVelocity.length(); }

    // A straight way-point line along +x at world z 5000 (way time = distance from x 1000), and one jump
    // pair taking off around x 3000 (way time 2000) and landing at x 4000.
    void track() {
        std::vector<StoredLine> lines(9);
        lines[0] = straightLine(10, 20, 10, 795);
        block = splineBlock(lines);
        // The checker returns the number of bytes it accepted; anything but the full size means
        // the block was built wrongly, and the test stops there.
        ASSERT_EQ(CSplineManager::checkSplineBlock(block.data(), u32(block.size())), block.size());
        CSplineManager::getSplineManager()->loadSplines(block.data(), 50, 16);
        RampPair p{};
        p.takeoff = rqVector3d(3000, 0, 5000);
        p.landing = rqVector3d(4000, 200, 5000);
        p.wayTime = 2000;
        // The corners span x 2900 to 3100 and z 4800 to 5200, in the order far, far, near, near
        // along the track. The bike at x 2950 therefore stands inside the take-off area.
        for (int i = 0; i < 4; ++i)
            p.cornerX[i] = i < 2 ? 3100.0f : 2900.0f, p.cornerZ[i] = i & 1 ? 5200.0f : 4800.0f;
        getRampsPtr()->jumpRampPairSets.assign(1, p);
        bike.bikePos = rqVector3d(2950, 0, 5000);
        // Must agree with the position: x 2950 is 1950 along a line that starts at x 1000, just
        // short of the pair's way time of 2000.
        bike.curWayTime = 1950;
        bike.forwardDir = bike.fForwardDir = rqVector3d(1, 0, 0);
        bike.fUpDir = rqVector3d(0, -1, 0);
        bike.fRightDir = rqVector3d(0, 0, -1);
    }

    CGameOptions opts;
    CGameOptions* savedOptions = nullptr;
    std::unique_ptr<Havok::RigidBody> chassisBody, crashBody;
    std::unique_ptr<Havok::CBikeEngine> engine;
    std::unique_ptr<Havok::CBikeDriverInput> input;
    // Kept as a member so that the bytes stay alive after track() returns.
    std::vector<u8> block;
    // Declared last and so destroyed first, while the bodies, engine and input still exist.
    HavokBike bike;
};

// ---------------------------------------------------------------- packets

TEST_F(BikeRide, PacketsBecomeActionBitsAndAmounts) {
    const u32 L = bit(BIKEACTION_LEFT_TURN), R = bit(BIKEACTION_RIGHT_TURN), A = bit(BIKEACTION_ACCEL),
              B = bit(BIKEACTION_BRAKE);
    // The first number of an amount is the action's slot, so 5 is the left turn and 1 the
    // throttle. A turn byte of 50 is swallowed, bit and all, while 51 comes through with an amount
    // of 91.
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
        // The fill value 7 marks slots that a packet leaves alone. With left and right turn sent
        // together, slot 6 still holds 7, which proves that the right turn was not processed.
        for (s32& p : bike.pressed) p = 7;
        bike.isCPU = c.cpu;
        packet(c.bits, c.parms);
        EXPECT_EQ(bike.bikePacket, c.packet) << c.what;
        for (auto [slot, v] : c.amount) EXPECT_EQ(bike.pressed[slot], v) << c.what << " slot " << slot;
        EXPECT_FLOAT_EQ(bike.throttleZero, c.throttleZero) << c.what;
        EXPECT_FLOAT_EQ(bike.lastThrottleZero, c.throttleZero) << c.what;
        // This follows the bit that was sent, not the one that was kept: when braking removes the
        // throttle from bikePacket, accelPressed is still 1.
        EXPECT_EQ(bike.accelPressed, (c.bits & A) ? 1 : 0) << c.what;
    }
}

TEST_F(BikeRide, TurnBytesBecomeTheStrengthOfATurn) {
    // Byte 51 is stored as the amount 91, and 91 / 244 is 0.3729508. For 255 the same quotient
    // would be about 1.045, but the strength stops at 1.
    const struct {
        u8 byte;
        f32 percent;
    } cases[] = {{255, 1.0f}, {51, 0.3729508f}};
    for (const auto& c : cases) {
        packet(bit(BIKEACTION_LEFT_TURN), {0, 0, c.byte});
        // The current speed and the speed at the start of the event are set alike, so no change in
        // speed plays a part in the choice of state.
        bike.linearVelocityMag = bike.eventStartVelocityMag = 20;
        BikeControlValues cv{};
        cv.onGround = 1;
        bike.chooseBikeState(cv);
        EXPECT_EQ(bike.bikeState, 3u) << int(c.byte);
        EXPECT_NEAR(cv.pressedPercent, c.percent, 1e-6f) << int(c.byte);
    }
}

TEST_F(BikeRide, AccelerateMovesTheStartBoostState) {
    // The throttle turns 1 into 2 and 0 into 3, while 3 and 4 stay as they are. Without the
    // throttle, 1 stays 1.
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
    // The live amounts are written as well as the parked ones; just the action bits are held back,
    // which is why checkMessage answers false.
    EXPECT_EQ(bike.pressed[BIKEACTION_LEFT_TURN], 255);
    EXPECT_EQ(bike.suspendedPressed[BIKEACTION_LEFT_TURN], 255);
    EXPECT_EQ(bike.suspendedPressed[BIKEACTION_ACCEL], 128);
    EXPECT_FALSE(bike.checkMessage(BIKEACTION_ACCEL));
}

TEST_F(BikeRide, MessagesOutsideTheActionsAreFalse) {
    // With all 32 bits set, a plain bit test would find bit 31 and report true. The false answers
    // must therefore come from a range check, and 19 is the first number past the actions.
    // Shifting by -1 would be undefined in C++.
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
    // The ground limit of a computer racer is 1.6 times its maximum, 81 * 1.6 = 129.6. In the air
    // it falls back to the plain 81, and a nitro adds 30 to that.
    EXPECT_FLOAT_EQ(a.cpuMaximumSpeed, 129.6f);
    EXPECT_EQ(a.nitroMaximumSpeed, 111.0f);
    EXPECT_EQ(a.cpuMaximumSpeedInAir, 81.0f);
    EXPECT_EQ(a.baseMaximumSpeed, 81.0f);
    // The filter starts at the ground limit, so the racer does not have to climb towards it from
    // some earlier value.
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
    // In these rows the top speed is 71 plus its level, so level 1 gives 72 and level 11 gives 82.
    // The jump tolerance is 7 plus the jumping level, and the percentage is 50 plus ten times that
    // level: level 3 gives 10 and 80. Traction levels 1 to 3 become rows 0 to 2.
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
        // The nitro limit is worked out from the maximum speed just chosen, 30 above it.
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
    // The starting values are ones that appear in none of the level tables here, so finding them
    // again proves that no row was applied.
    bike.attributes.maximumSpeed = 55;
    bike.attributes.traction = 1;
    bike.attributes.corneringPercent = 0.33f;
    bike.attributes.stability = 0.77f;
    // These levels lie outside the tables. 13 is left out of the list because it does have a row,
    // the one a computer racer uses. Cornering is given 7 in place of 12.
    for (s32 level : {0, 12, 14}) {
        bike.bikeAttributes.topSpeed = level;
        bike.bikeAttributes.traction = level;
        bike.riderAttributes.cornering = level == 12 ? 7 : level;
        bike.riderAttributes.stability = level;
        bike.setAttributes();
        EXPECT_EQ(bike.attributes.maximumSpeed, 55.0f) << level;
        // Still calculated when the level has no row: 55 + 30 = 85.
        EXPECT_EQ(bike.attributes.nitroMaximumSpeed, 85.0f) << level;
        EXPECT_EQ(bike.attributes.traction, 1) << level;
        EXPECT_EQ(bike.attributes.corneringPercent, 0.33f) << level;
        EXPECT_EQ(bike.attributes.stability, 0.77f) << level;
    }
}

TEST_F(BikeRide, AccelerationLevelsAppendTurboRanges) {
    // The level decides which of the three speed ranges gets the scale 2: the low one at level 1,
    // the middle one at 2, the high one at 3. Levels 0 and 4 add no range.
    const struct {
        s32 level;
        std::vector<f32> scales;
    } cases[] = {{1, {2.0f, 1.0f, 0.5f}}, {2, {1.0f, 2.0f, 1.0f}}, {3, {1.0f, 0.5f, 2.0f}}, {4, {}}, {0, {}}};
    for (const auto& c : cases) {
        // setAttributes appends to the list without clearing it, so each case has to begin with an
        // empty one.
        bike.bikeSpeedBand->clearTurbo();
        bike.bikeAttributes.acceleration = c.level;
        bike.setAttributes();
        const auto& t = bike.bikeSpeedBand->turboBands;
        ASSERT_EQ(t.size(), c.scales.size()) << c.level;
        // Each row is the lowest, the highest and the best speed of a range. Neighbouring ranges
        // share their border, as at 40 and 65.
        const u32 ranges[3][3] = {{0, 40, 20}, {40, 65, 52}, {65, 75, 70}};
        for (size_t i = 0; i < t.size(); ++i) {
            EXPECT_EQ(t[i].minVel, ranges[i][0]);
            EXPECT_EQ(t[i].maxVel, ranges[i][1]);
            EXPECT_EQ(t[i].optVel, ranges[i][2]);
            EXPECT_EQ(t[i].scale, c.scales[i]) << c.level << " " << i;
        }
    }
    // A computer racer's level 6; a second run appends the same ranges again and boosts the same.
    bike.bikeSpeedBand->clearTurbo();
    bike.bikeSpeedBand->setBoost(0, 3.0f);
    bike.bikeSpeedBand->setBoost(100, 1.0f);
    bike.isCPU = 1;
    bike.setAttributes();
    ASSERT_EQ(bike.bikeSpeedBand->turboBands.size(), 3u);
    EXPECT_EQ(bike.bikeSpeedBand->turboBands[1].scale, 2.0f);
    const f32 boost = bike.bikeSpeedBand->getBoost(30);
    bike.setAttributes();
    EXPECT_EQ(bike.bikeSpeedBand->turboBands.size(), 6u);
    // Six ranges now cover the speeds twice, yet the boost at 30 is what it was with three, so
    // duplicates do not add up.
    EXPECT_EQ(bike.bikeSpeedBand->getBoost(30), boost);
}

// ---------------------------------------------------------------- axes

void expectNear(const rqVector3d& a, const Havok::Vector3& b) {
    EXPECT_NEAR(a.x, b.x, 1e-5f);
    EXPECT_NEAR(a.y, b.y, 1e-5f);
    EXPECT_NEAR(a.z, b.z, 1e-5f);
}

TEST_F(BikeRide, AxesAreTheChassisRowsAndTheFlatFrameIsLevel) {
    const f32 s = std::sqrt(0.5f);
    // The arguments are x, y, z and then the scalar. This turn takes the chassis y axis to world
    // +z and its z axis to world -y, which is why forward is the chassis y, up is its z and right
    // is its x.
    const Havok::Quaternion level(s, 0, 0, s); // a quarter turn about x: the chassis of a level bike
    const Havok::Quaternion pitched = Havok::Quaternion::fromAxisAngle(Havok::Vector3(1, 0, 0), 0.3f) * level;
    const Havok::Quaternion onItsSide(0.5f, 0.5f, 0.5f, 0.5f); // right straight down, forward +z, up +x
    // fRight and fForward are the expected flat axes. On its side the bike's right axis points
    // straight down and has no level part to build a frame from, so both flat axes come out as
    // zero vectors and not as NaN.
    const struct {
        Havok::Quaternion q;
        rqVector3d fRight, fForward;
    } cases[] = {
        {level, {1, 0, 0}, {0, 0, 1}},
        {pitched, {1, 0, 0}, {0, 0, 1}},
        {onItsSide, {0, 0, 0}, {0, 0, 0}},
    };
    for (const auto& c : cases) {
        // Taken before the call, since getBaseVectors has to move the old flat forward into
        // lastFForwardDir before it overwrites it.
        const rqVector3d oldFlat = bike.fForwardDir;
        chassisBody->setDisplayToWorldTransform(Havok::Transform(Havok::Vector3(1, 2, 3), c.q));
        bike.getBaseVectors();
        const Havok::Vector3 r = c.q.rotate(Havok::Vector3(1, 0, 0)), f = c.q.rotate(Havok::Vector3(0, 1, 0)),
                             u = c.q.rotate(Havok::Vector3(0, 0, 1));
        expectNear(bike.rightDir, r);
        expectNear(bike.forwardDir, f);
        expectNear(bike.upDir, u);
        EXPECT_EQ(bike.lastFForwardDir.z, oldFlat.z);
        // The flat up axis does not follow the chassis: it is straight up even for the bike on its
        // side.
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
    // 82 / 2.16 is about 37.96 kit units per second and the floor 62 / 2.16 about 28.7. A speed of
    // 30 lies between them and is raised, 45 is lowered, and 20 is below the floor and left alone.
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
        // The step onto the ramp is recognised by the change of ground, from hardpack to a ramp
        // marker, so both types have to be set for each case.
        bike.terrainType = CTerrainType::jump_skill2, bike.lastTerrainType = CTerrainType::hardpack;
        bike.framesInAir = 0;
        bike.jumpAssist = 0;
        bike.changeInVelCounter = 0;
        setVelocity(c.speed, 0, 0);
        bike.jumpSpeed();
        EXPECT_NEAR(chassisSpeed(), c.expect, 1e-4f) << c.what;
        EXPECT_EQ(bike.jumpAssist, c.assist) << c.what;
        EXPECT_EQ(bike.changeInVelCounter, c.assist ? 2 : 0) << c.what;
        // The bike points straight into the global ramp list, so replacing the list would leave
        // this pointer stale.
        if (c.assist) { EXPECT_EQ(bike.rampPair, &getRampsPtr()->jumpRampPairSets[0]) << c.what; }
        if (c.assist) { EXPECT_EQ(bike.jumpAssistType, 1) << c.what; }
    }
}

TEST_F(BikeRide, NoAssistOnRoughTracksBackwardsOrWithoutAChance) {
    track();
    // The rough tracks return before anything is touched, so the pending counter keeps its 9.
    // Riding backwards drops the pending assist and its counter together. A normal entry clears
    // the flag but leaves the counter, and with a percentage of -1 the chance cannot come up,
    // which gives 82 - 4 = 78.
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
        // In the fourth case the previous ground is already the ramp, so the bike is not entering
        // it in this step and must still be recognised as going the wrong way.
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
            // jumpSpeedRightWay is not reset between cases. The 0 on the rough tracks holds
            // because they come first in the table, before an outdoor case has stored -1.
            EXPECT_EQ(bike.jumpSpeedRightWay, c.track == TRACKTYPE_OUTDOOR ? -1.0f : 0.0f) << c.what;
        }
    }
    // The preload marker stores type 0, where the jump-skill marker in the previous test stored 1.
    // TheRampKind pairing in the next test builds on these two values.
    EXPECT_EQ(bike.jumpAssistType, 0);
    EXPECT_EQ(bike.jumpSpeedConsistencyChance, 0);
}

TEST_F(BikeRide, LeavingTheRampPairsTheRampKindWithThePreload) {
    track();
    const f32 M = 82;
    // A correction is earned when the ramp kind and the report differ: type 1 without a good
    // preload, or type 0 after one. The speed is then capped at 77 / 2.16, about 35.6. Matching
    // values cap it at 67 / 2.16, about 31.0, which is why a speed of 30 stays as it is.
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
        // One frame in the air on plain ground, with jumpAssist still set, is the moment of
        // leaving the ramp.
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
        // The correction does not start here. It waits for up to 60 steps and inAirAdjust picks it
        // up.
        EXPECT_EQ(bike.jumpConsistencyPendingCounter, c.pending ? 60 : 0);
        EXPECT_NEAR(chassisSpeed(), c.expect, 1e-4f) << int(c.chance) << c.type << c.report << c.speed;
        if (c.chance && c.speed == 45) {
            // The landing is 200 lower and 1000 further along x. The height difference is dropped
            // before normalising, which leaves (1, 0, 0).
            EXPECT_NEAR(bike.jumpConsistencyDir.x, 1, 1e-6f); // level, take-off to landing
            EXPECT_EQ(bike.jumpConsistencyDir.y, 0.0f);
        }
    }
    // A later step off the ramp changes nothing more.
    setVelocity(45, 0, 0);
    // The call before cleared jumpAssist, so 45 survives although it is above every cap in the
    // table.
    bike.jumpSpeed();
    EXPECT_EQ(chassisSpeed(), 45.0f);
}

TEST_F(BikeRide, AChassisAtRestStaysAtRestWhenGivenASpeed) {
    track();
    bike.bikePacket = bit(BIKEACTION_ACCEL);
    // A tolerance of 80 puts the floor under 0, so even a standing bike passes the speed check and
    // the code reaches the scaling of its velocity.
    bike.attributes.maximumSpeed = 82, bike.attributes.jumpSpeedTolerance = 80; // floor below 0
    bike.attributes.jumpSpeedPercent = 1000;
    bike.terrainType = CTerrainType::jumpLand, bike.lastTerrainType = CTerrainType::hardpack;
    setVelocity(0, 0, 0);
    bike.jumpSpeed();
    EXPECT_EQ(bike.jumpAssist, 1);
    // A zero velocity has no direction to scale. Dividing it by its length would give NaN, so the
    // speed has to stay 0 although the assist is recorded.
    EXPECT_EQ(chassisSpeed(), 0.0f);
    EXPECT_FALSE(std::isnan(chassisBody->m_linearVelocity.x));
}

TEST_F(BikeRide, TheInAirCorrectionBringsTheBikeDownOnTheLanding) {
    track();
    // Gravity in kit units per second squared. The correction is the extra pull on top of it, so a
    // negative result means that the bike should fall more slowly.
    const f32 g = 15.1074f;
    // The needed pull is 2 * (h + vy * t) / t^2 less gravity, with h the drop to the landing and t
    // the range divided by vx. In the first row 1000 world units are 10 kit units, so t is 1, h is
    // 2 and the result is 4 - 15.1 = -11.1. In the third row t is 0.1 and the pull would be near
    // 985, so it is clamped.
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
        // A jump-skill ramp without a preload is a pairing that allows the correction. With report
        // 1 it would be dropped, as the next test shows.
        bike.jumpAssistType = 1, bike.preLoadReportState = 0;
        bike.framesInAir = 11;
        bike.inAir = 1;
        // The table gives vy upwards while world y points down, hence the minus sign.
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
    // The counter runs down in the same step that drops the pending assist, from 60 to 59.
    bike.inAirAdjust();
    EXPECT_EQ(bike.jumpConsistencyPending, 0);
    EXPECT_EQ(bike.jumpConsistencyAssist, 0);
    EXPECT_EQ(bike.jumpConsistencyPendingCounter, 59);
    // Still at the lip: the pending assist waits, and lapses with its counter.
    bike.jumpConsistencyPending = 1, bike.jumpConsistencyPendingCounter = 2;
    bike.framesInAir = 1;
    // At one frame in the air the correction may not start yet. The counter goes from 2 to 1 here
    // and to 0 on the next call, which also clears the flag.
    bike.inAirAdjust();
    EXPECT_EQ(bike.jumpConsistencyPending, 1);
    bike.inAirAdjust();
    EXPECT_EQ(bike.jumpConsistencyPending, 0);
    EXPECT_EQ(bike.jumpConsistencyPendingCounter, 0);
}

// With no correction running, the time is the climb plus the fall, 1 + 1 = 2 seconds. In the air
// getTimeToLand gives the value that inAirAdjust stored.
TEST_F(BikeRide, TimeToLandWithoutTheCorrection) {
    bike.inAir = 1;
    bike.fUpDir = rqVector3d(0, -1, 0);
    bike.linearVelocity = rqVector3d(0, -15.1074f, 0); // rising: one second to the top
    // The distance is in world units and the velocity in kit units, hence the factor of 100 hidden
    // in the 200.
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
    // The landing at x 4000 is 1050 world units ahead, and 10 kit units per second are 1000 world
    // units per second, so the time is 1.05 seconds.
    EXPECT_NEAR(bike.getTimeToLand(), 1050.0f / 1000.0f, 1e-5f);
    // Moving across the track brings the bike no closer to the landing. The answer is 0 and not a
    // division by a speed of zero.
    bike.linearVelocity = rqVector3d(0, 0, 3); // across the track
    EXPECT_EQ(bike.getTimeToLand(), 0.0f);
    bike.linearVelocity = rqVector3d(10, 0, 0);
    bike.bikePos = rqVector3d(2950, -1000, 5000); // the take-off 1000 away
    EXPECT_EQ(bike.getTimeToLand(), 0.0f);
}

TEST_F(BikeRide, LandingKeepsAShareOfTheSpeed) {
    // The number of frames in the air separates the two shares: up to 20 the landing counts as a
    // whoop and keeps 0.75, from 21 on it counts as a jump and keeps 0.8.
    const struct {
        u32 frames;
        f32 share;
    } cases[] = {{20, 0.75f}, {21, 0.8f}};
    for (const auto& c : cases) {
        bike.attributes.landingSpeedRecoveryJumps = 0.8f;
        bike.attributes.landingSpeedRecoveryWhoops = 0.75f;
        // At 6 an earlier landing is over, so a new touch-down may start the count again at 1.
        bike.landingSpeedCounter = 6;
        bike.inAir = 1;
        bike.framesInAir = c.frames;
        bike.wheelInfo[0].m_isInContact = true;
        setVelocity(20, 0, 0);
        // This step just records the speed of 20 and the share. The chassis keeps its speed until
        // the next call.
        bike.landSpeed(); // the touch-down step: still in the air
        EXPECT_EQ(bike.landingSpeedCounter, 1);
        EXPECT_EQ(bike.landingSpeedMag, 20.0f);
        EXPECT_EQ(bike.landingSpeedScale, c.share);
        EXPECT_EQ(chassisSpeed(), 20.0f);
        bike.inAir = 0;
        for (int step = 1; step < 5; ++step) {
            // The velocity is set back to 25 before each step, as if the physics had sped the bike
            // up. For four steps it is pulled to the recorded 20 times the share, and the fifth
            // step leaves it alone.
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
    // A counter of 0 would otherwise advance through the holding steps, so staying at 0 shows that
    // the method did nothing.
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
        // Cases share one bike, so the state and the wait left by an early release have to go
        // before the next hold is counted.
        bike.cancelPreLoad();
        bike.preLoadPressedCounter = 0;
        bike.wheelInfo[0].m_isInContact = bike.wheelInfo[1].m_isInContact = true;
        for (s32 i = 0; i < c.held; ++i) {
            // Cleared on every step, so the check below shows that the flag is raised anew each
            // time and not left over from the first step.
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
    // Starts at the limit so that one more held step crosses it, without 120 calls first.
    bike.preLoadPressedCounter = 120;
    bike.preLoadWaitDelay = 0;
    bike.preLoad();
    EXPECT_EQ(bike.preLoadReportState, 2u);
    EXPECT_EQ(bike.preLoadWaitDelay, 60);
    EXPECT_EQ(bike.preLoadJumpState, PRELOAD_NO_ATTEMPT_PENDING);
}

TEST_F(BikeRide, TheWindowClosesAfterItsStepsOrInTheAir) {
    // On the ground the window stays open for 46 released steps for a human and 181 for a computer
    // racer, and the following step fails. In the air the attempt fails at once, shown here for a
    // human at 2 frames and a computer racer at 11.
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
        // The bound of 500 ends the loop if the attempt does not fail, so a mistake shows up as a
        // wrong count and not as a hang.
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
    // The front wheel is off the ground and the rear wheel still on it, with the pitch behind
    // steeper than the pitch in front. Together with the open window this makes the preload a good
    // one.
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
    // The torque lies on the x axis, which is the bike's flat right axis here, so it turns the
    // nose up or down and not sideways.
    EXPECT_EQ(chassisBody->m_torqueAccum.x, 45000.0f);
    // Without a tangent from the track the flat forward axis is used, and that is +z.
    EXPECT_EQ(bike.preLoadSplineTangent.z, 1.0f);

    // Then 20 steps of lift growing from nothing, along the tangent and up, and 120 steps of waiting.
    setVelocity(0, 0, 0);
    f32 lastGain = -1;
    // The lift counter starts at 20. Step 0 adds nothing, steps 1 to 19 each add more than the one
    // before, and from step 20 the bike just waits while the report and the reduced gravity stay
    // in force.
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
            // The push along the tangent is 0.9 times the push upwards. The y is negated because
            // up is negative.
            EXPECT_NEAR(gain.z / -gain.y, 0.9f, 1e-4f);
        }
        if (step >= 20) { EXPECT_EQ(gain.length(), 0.0f) << step; }
        lastGain = gain.length();
    }
    EXPECT_EQ(bike.preLoadWaitDelay, 0);
    // The wait ran out in the step before, so this call clears the report and gives the normal
    // gravity back.
    bike.preLoad();
    EXPECT_EQ(bike.preLoadReportState, 0u);
    EXPECT_EQ(bike.preLoadExtraGravity, 0.0f);
}

TEST_F(BikeRide, APreloadOnTheTrackLiftsAlongTheTrack) {
    track();
    // A unit vector at about 26 degrees to the line. The tangent expected below is the line's own
    // (1, 0, 0), so the lift follows the track and not the bike.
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
    // A value that preLoad itself does not produce in these tests. Finding it unchanged shows that
    // the method returned before its bookkeeping.
    bike.preLoadExtraGravity = 0.5f;
    bike.bikePacket = bit(BIKEACTION_PRELOAD);
    bike.preLoad();
    EXPECT_EQ(bike.preLoadJumpState, PRELOAD_NO_ATTEMPT_PENDING);
    EXPECT_EQ(bike.preLoadExtraGravity, 0.5f);
    EXPECT_EQ(bike.flags, 0u);
}

// ---------------------------------------------------------------- surfaces

TEST(BikeSurfaces, TypesFallIntoEightClasses) {
    // Beyond the first eight types, the same classes come back from 30, 59 and 88: 34 is 30 + 4,
    // 63 is 59 + 4 and 94 is 88 + 6. The eighth place is not uniform, as 66 gives 7 while 37 and
    // 95 give 0. Types past these blocks, even those too large for a byte, fall back to class 0.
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

// Adds a terrain map on which a strip's number picks the surface, so a test can put the bike on a
// surface by index.
class BikeSurface : public BikeRide {
  protected:
    // Surface strips along x at z 0..1000 of the map, 1000 units each, from x 0.
    void SetUp() override {
        BikeRide::SetUp();
        // The order of this list is the strip number used in the tests, so a new surface belongs
        // at the end.
        const u8 strips[] = {CTerrainType::hardpack,         CTerrainType::sand, CTerrainType::wetSand,
                             CTerrainType::offSand,          CTerrainType::oil,  CTerrainType::jump_skill3,
                             CTerrainType::offwetGravel + 13};
        for (size_t i = 0; i < sizeof strips; ++i)
            map.paint(i * 1000.0f, 0, i * 1000.0f + 1000, 1000, strips[i]);
        map.install();
    }
    // Stands the bike in the middle of the strip, 500 from its borders. Each call is also one step
    // of getTerrainType, so calling it repeatedly lets the speed penalty build up.
    void on(int strip) {
        bike.bikePos = rqVector3d(strip * 1000.0f + 500, 0, 500);
        bike.getTerrainType();
    }
    TerrainMap map{50};
};

TEST_F(BikeSurface, SurfacesSelectGripDriveAndPenalty) {
    // The penalty carries over from row to row. Sand adds 0.2 per step, so the three sand rows
    // read 0.2, 0.4 and 0.6, leaving the track sets 15 at once, and oil then eases on from there
    // to 15.2. Reordering the rows changes these numbers.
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
        // Read before the step, because getTerrainType moves the current type into
        // lastTerrainType.
        const u32 before = bike.terrainType;
        on(c.strip);
        EXPECT_EQ(bike.lastTerrainType, before);
        EXPECT_EQ(bike.terrainType, c.type) << c.strip;
        // Despite its name this field holds the surface class from 0 to 7, not the type.
        EXPECT_EQ(bike.lastValidTerrainType, c.cls) << c.strip;
        EXPECT_EQ(bike.tFriction.turn.normal, c.grip) << c.strip;
        EXPECT_EQ(bike.tFriction.drive.torque, 1.0f) << c.strip; // the drive row is always 6
        EXPECT_NEAR(bike.terrainMaxSpeedPenalty, c.penalty, 1e-4f) << c.strip;
    }
}

TEST_F(BikeSurface, TheDriveRowSetsTheLowRevTorque) {
    for (int strip : {0, 1, 3, 4}) {
        on(strip);
        // One entry after each of the four calls on the same bike: the low-rev torque is replaced
        // and not appended.
        ASSERT_EQ(bike.bikePowerBand->powerBands.size(), 1u) << strip;
        EXPECT_EQ(bike.bikePowerBand->powerBands[0].rpm, 1000u);
        EXPECT_EQ(bike.bikePowerBand->powerBands[0].torque, 3000u);
    }
}

TEST_F(BikeSurface, GripRowsByLevel) {
    // On sand, a better traction level selects a better grip row, yet the turn value falls from
    // 0.35 to 0.25 between the first two rows. The columns do not all rise together, so each one
    // is checked by itself.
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
    // Counts from 1 because the call above was already the first step on the sand.
    int steps = 1;
    while (bike.terrainMaxSpeedPenalty < 20 && steps < 200) on(1), ++steps;
    // At 0.2 per step the full 20 takes 100 steps. The tolerance of one allows for rounding in the
    // repeated addition.
    EXPECT_NEAR(steps, 100, 1);
    on(1);
    EXPECT_EQ(bike.terrainMaxSpeedPenalty, 20.0f);
    // Back on hardpack the penalty is gone in a single step, with no easing on the way down.
    on(0);
    EXPECT_EQ(bike.terrainMaxSpeedPenalty, 0.0f);
    bike.isCPU = 1;
    // The sand penalty is for humans alone; a computer racer stays at 0 here.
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
        // On the track the same call must leave a running assist and a preload alone. This shows
        // that the clearing below comes from the ground and not from the call itself.
        on(0);
        EXPECT_EQ(bike.jumpAssist, 1);
        EXPECT_EQ(bike.preLoadWaitDelay, 5);
        on(3);
        // Flags of 0 or 1 cannot cancel each other out, so a sum of 0 means that all three are
        // off.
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
    // Indoors the speed lost on the object stays lost. Outdoors the first step on it stores the
    // previous speed of 20 and lifts the chassis from 15 back to it.
    for (TrackType t : {TRACKTYPE_INDOOR, TRACKTYPE_OUTDOOR}) {
        opts.trackType = t;
        bike.drivingOnObjectVelMag = 0;
        bike.drivingOnObjectCounter = 1;
        bike.lastLinearVelocityMag = 20;
        setVelocity(15, 0, 0);
        bike.drivingOnObjects();
        EXPECT_NEAR(chassisSpeed(), t == TRACKTYPE_INDOOR ? 15.0f : 20.0f, 1e-5f) << t;
        bike.drivingOnObjectCounter = 2;
        // The previous speed is now lower than the stored one. The chassis must still come back to
        // 20, so the stored value is what counts from the second step on.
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
    // A speed of 5 is too slow to be worth holding, so the stored value is dropped and the bike
    // gets 1 unit along its forward axis instead, from 5 to 6.
    EXPECT_EQ(bike.drivingOnObjectVelMag, 0.0f);
    EXPECT_NEAR(chassisBody->m_linearVelocity.x, 6.0f, 1e-6f);
}

TEST_F(BikeRide, SpinIsClampedThenDampedByTheWheelsOnTheGround) {
    // About 4.63, the largest spin allowed about one axis. Each component is clamped to it first
    // and then multiplied by the factor for the wheels in contact.
    const f32 lim = 10 / 2.16f;
    bike.upDir = rqVector3d(0, -1, 0), bike.forwardDir = rqVector3d(0, 0, 1),
    bike.rightDir = rqVector3d(1, 0, 0);
    // In the air the spin about all three axes drops to 0.75. On the ground the roll about forward
    // is kept, the turn about up drops to 0.95, and the pitch about right is damped once the rear
    // wheel touches. In freestyle on an object just the clamp remains.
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
    // Exactly on the threshold, which does not count as above it, so not even the clamp is
    // applied.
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
        // The sway comes from the change in velocity between two steps, so the old value has to be
        // stored before the jolt is added.
        bike.lastLinearVelocity = v;
        // Each jolt is repeated for seven steps and the list starts over after 70, so 300 steps go
        // through it more than four times.
        const rqVector3d& j = jolts[(step / 7) % 10];
        v = v + j;
        bike.linearVelocity = v;
        bike.riderDisplacement();
        const rqVector3d d = bike.getRiderDisplacement();
        // Every step is checked and not just the last, because an overshoot would be hidden once
        // the rider had settled again. The box is lopsided: he can move far more along negative y
        // than positive, and not behind his rest point in z.
        ASSERT_TRUE(d.x >= -2.0f && d.x <= 2.0f) << step;
        ASSERT_TRUE(d.y >= -18.0f && d.y <= 5.0f) << step;
        ASSERT_TRUE(d.z >= 0.0f && d.z <= 10.0f) << step;
        ASSERT_FALSE(std::isnan(d.x + d.y + d.z)) << step;
        if (d.z > maxZ) maxZ = d.z;
    }
    EXPECT_GT(maxZ, 0.5f); // braking threw him forward
    // At rest he settles back.
    for (int step = 0; step < 500; ++step) {
        // Equal velocities mean no jolt, so the displacement has just its own return to rest to
        // follow.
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
    // The displacement set above is cleared in a single call, not eased back.
    bike.riderDisplacement();
    EXPECT_EQ(bike.riderDelta.x + bike.riderDelta.y + bike.riderDelta.z, 0.0f);
    // With the demo on, the same braking sways the computer rider just as it would a human.
    opts.demoMode = 1;
    bike.riderDisplacement();
    EXPECT_GT(bike.riderDelta.z, 0.0f);
}

// ---------------------------------------------------------------- speed limit

class BikeLimit : public BikeRide {
  protected:
    void SetUp() override {
        BikeRide::SetUp();
        bike.attributes.maximumSpeed = bike.attributes.baseMaximumSpeed = 82;
        bike.attributes.cpuMaximumSpeed = 82 * 1.6f;
        bike.attributes.cpuMaximumSpeedInAir = 82;
        bike.attributes.nitroMaximumSpeed = 112;
        bike.maxSpeedFilter.loCoefficient = 1; // the second call reaches the target
        settle(82);
        bike.movingForward = 1;
        bike.forwardDir = rqVector3d(1, 0, 0);
    }
    // The two filter values and the resulting limit belong together. Setting just the limit would
    // let the filter pull it back to the previous case's value on the next call.
    void settle(f32 limit) {
        bike.maxSpeedFilter.lo0 = limit;
        bike.maxSpeedFilter.lo1 = 0;
        bike.filteredMaxSpeed = limit;
    }
    // The limit after two calls.
    f32 target() {
        bike.limitMaximumSpeed();
        bike.limitMaximumSpeed();
        return bike.filteredMaxSpeed;
    }
};

TEST_F(BikeLimit, TheTargetByRacerGroundAndBonus) {
    // The ground penalty of 20 is not taken off in the air or after a crash. A slide earns 10 when
    // it has been over for 7 steps, but not at 5 or 55, and it needs 46 counted steps, as 45 are
    // too few. A nitro replaces the racer's own limit, so the computer racer in the air gets 112.
    const struct {
        const char* what;
        u8 cpu, inAir;
        u32 crashState;
        NitroState nitro;
        u32 bits;
        f32 downSpeedAdd;
        s32 slideCounter, slideAdds; // state 6
        f32 expect;
    } cases[] = {
        {"human on sand", 0, 0, 0, NO_NITRO, 0, 0, 0, 0, 82 - 20},
        {"human in the air", 0, 1, 0, NO_NITRO, 0, 0, 0, 0, 82},
        {"crashed", 0, 0, 3, NO_NITRO, 0, 0, 0, 0, 82},
        {"computer on the ground", 1, 0, 0, NO_NITRO, 0, 0, 0, 0, 82 * 1.6f - 20},
        {"computer in the air", 1, 1, 0, NO_NITRO, 0, 0, 0, 0, 82},
        {"downhill bonus with throttle", 0, 1, 0, NO_NITRO, bit(BIKEACTION_ACCEL), 10, 0, 0, 82 + 10.0125f},
        {"downhill bonus without", 0, 1, 0, NO_NITRO, 0, 10, 0, 0, 82},
        {"after a right slide", 0, 0, 0, NO_NITRO, 0, 0, -7, 46, 82 - 20 + 10},
        {"too soon after it", 0, 0, 0, NO_NITRO, 0, 0, -5, 46, 82 - 20},
        {"too long after it", 0, 0, 0, NO_NITRO, 0, 0, -55, 46, 82 - 20},
        {"a short slide", 0, 0, 0, NO_NITRO, 0, 0, -7, 45, 82 - 20},
        {"nitro on the ground", 0, 0, 0, MID_NITRO, 0, 0, 0, 0, 112 - 20},
        {"nitro in the air", 1, 1, 0, RAMP_DOWN_NITRO, 0, 0, 0, 0, 112},
    };
    for (const auto& c : cases) {
        settle(82);
        bike.isCPU = c.cpu, bike.inAir = c.inAir, bike.crashState = c.crashState, bike.nitroState = c.nitro;
        bike.bikePacket = c.bits;
        bike.downSpeedAdd = c.downSpeedAdd;
        // Rising adds 0.0125 to the downhill bonus per call. The limit lags one call behind, so it
        // shows the 10.0125 of the first call.
        bike.linearVelocity = rqVector3d(0, -1, 0); // rising
        bike.terrainMaxSpeedPenalty = 20;
        bike.powerSlideAccelBoostEligible = 1;
        // A negative state counter counts the steps since the state was left, so -7 means that the
        // slide ended seven steps ago.
        bike.bikeStateCounter[6] = c.slideCounter, bike.powerSlideRightAccelAddCounter = c.slideAdds;
        EXPECT_NEAR(target(), c.expect, 1e-4f) << c.what;
    }
}

TEST_F(BikeLimit, FasterThanTheLimitIsCutToIt) {
    // The limit is 82 / 2.16, about 37.96. A speed equal to it is kept, 50 is cut, and crash state
    // 1 is exempt.
    const struct {
        u32 crashState;
        f32 speed, expect;
    } cases[] = {
        {0, 82 / 2.16f, 82 / 2.16f}, {0, 50, 82 / 2.16f}, {0, 30, 30}, {3, 50, 82 / 2.16f}, {1, 50, 50}};
    for (const auto& c : cases) {
        settle(82);
        bike.crashState = c.crashState;
        // After a crash the crash body carries the motion and the chassis is the idle one, so the
        // limit has to act on the other body.
        Havok::RigidBody* active = c.crashState ? crashBody.get() : chassisBody.get();
        Havok::RigidBody* inactive = c.crashState ? chassisBody.get() : crashBody.get();
        // The factors 0.6 and 0.8 make a unit direction, so the body moves at exactly c.speed, and
        // cutting the speed must keep this direction.
        active->m_linearVelocity = Havok::Vector3(c.speed * 0.6f, 0, c.speed * 0.8f);
        inactive->m_linearVelocity = Havok::Vector3(1, 2, 3);
        inactive->m_angularVelocity = Havok::Vector3(1, 2, 3);
        bike.linearVelocityMag = c.speed;
        bike.forwardVelocityMag = 7;
        bike.limitMaximumSpeed();
        EXPECT_NEAR(active->m_linearVelocity.length(), c.expect, 1e-4f) << c.crashState << " " << c.speed;
        EXPECT_EQ(bike.linearVelocityMag, c.speed > 82 / 2.16f ? active->m_linearVelocity.length() : c.speed);
        if (c.speed > 82 / 2.16f && c.crashState != 1) {
            EXPECT_NEAR(bike.linearVelocity.z, c.expect * 0.8f, 1e-4f);
            EXPECT_NEAR(bike.forwardVelocityMag, c.expect * 0.6f, 1e-4f); // along x
        }
        // The idle body is brought to a stop, linear and angular. In crash state 1 it is left
        // alone, and both vectors (1, 2, 3) keep their length of the square root of 14.
        EXPECT_EQ(inactive->m_linearVelocity.length() + inactive->m_angularVelocity.length(),
                  c.crashState == 1 ? 2 * std::sqrt(14.0f) : 0.0f)
            << c.crashState;
    }
}

TEST_F(BikeLimit, TheDownhillBonusStaysWithinItsRange) {
    // On the ground the pitch divided by 90 is the share: -45 gives 0.5 and adds 0.5 * 0.25 =
    // 0.125, while uphill the same share takes off half as much, 0.0625. On the flat the bonus
    // fades by 0.0125 per call. Rolling backwards swaps the sign of the pitch, and the result is
    // held between 0 and 20.
    const struct {
        u8 inAir, movingForward;
        f32 pitch, vy, before, after;
    } cases[] = {
        {0, 1, -45, 0, 5, 5.125f},  // downhill: half share
        {0, 1, -99, 0, 19.95f, 20}, // steeper than 90: full share, held at 20
        {0, 0, -45, 0, 5, 4.9875f}, // rolling backwards downhill: no share
        {0, 0, 45, 0, 5, 5.125f},   // backwards up a hill is downhill
        {0, 1, 45, 0, 5, 4.9375f},  // uphill
        {0, 1, 8, 0, 5, 4.9875f},   // less than a tenth of 90: flat
        {0, 1, 0, 0, 0.01f, 0},     // flat: never below 0
        {1, 1, 0, -1, 5, 5.0125f},  // rising
        {1, 1, -45, 1, 5, 4.9875f}, // falling
    };
    for (const auto& c : cases) {
        bike.inAir = c.inAir, bike.movingForward = c.movingForward;
        bike.terrainPitchAvg = c.pitch;
        bike.linearVelocity = rqVector3d(0, c.vy, 0);
        bike.downSpeedAdd = c.before;
        bike.limitMaximumSpeed();
        EXPECT_NEAR(bike.downSpeedAdd, c.after, 1e-5f) << c.pitch << " " << c.before;
    }
}

TEST_F(BikeLimit, TheHumanBehindInSplitScreenCatchesUp) {
    HavokBike other;
    CRqGame::splitScreen = 1;
    CRqGame::bike[1] = &other;
    // For small gaps the help grows evenly: 0.05 of a lap gives 1.5 more speed and a boost of
    // 1.25, and 0.1 gives twice that gain. At a quarter of a lap it is at 15 and 3, and two laps
    // behind brings no more.
    const struct {
        f32 behind; // in laps (no way-point line: progress is the lap count alone)
        f32 add, boost;
    } cases[] = {{-0.3f, 0, 1}, {0, 0, 1}, {0.05f, 1.5f, 1.25f}, {0.1f, 3, 1.5f}, {0.25f, 15, 3}, {2, 15, 3}};
    for (const auto& c : cases) {
        bike.wayPointTimeLap = 0;
        other.wayPointTimeLap = c.behind;
        // The boost stays in the engine from the case before, so it is put back to 1 before each
        // call.
        engine->setEngineBoost(1);
        bike.limitMaximumSpeed();
        EXPECT_NEAR(bike.attributes.maximumSpeed, 82 + c.add, 1e-4f) << c.behind;
        EXPECT_NEAR(engine->engineBoost, c.boost, 1e-5f) << c.behind;
    }
    // A way time that went back counts a lap; a computer racer gets no catch-up.
    bike.curWayTime = 10, bike.lastWayTime = 50;
    other.wayPointTimeLap = 0.25f;
    bike.limitMaximumSpeed();
    EXPECT_EQ(bike.wayPointTimeLap, 1.0f);
    EXPECT_EQ(bike.attributes.maximumSpeed, 82.0f);
    bike.isCPU = 1;
    // For a computer racer the method does not even restore the base speed, so the 90 stays.
    bike.attributes.maximumSpeed = 90;
    bike.limitMaximumSpeed();
    EXPECT_EQ(bike.attributes.maximumSpeed, 90.0f);
    // Without the partner's bike there is nothing to catch up with.
    bike.isCPU = 0;
    // An empty slot must be tolerated. The limit then returns from 90 to the base of 82.
    CRqGame::bike[1] = nullptr;
    bike.limitMaximumSpeed();
    EXPECT_EQ(bike.attributes.maximumSpeed, 82.0f);
}

TEST_F(BikeLimit, TagModeSlowsTheBikeThatIsIt) {
    opts.tagMode = 1;
    // The bike that is it loses 20. When another bike is it, this one gains 10 and half as much
    // engine power again. With nobody it, nothing changes.
    const struct {
        s32 whosIt;
        f32 expect, boost;
    } cases[] = {{0, 82 - 20, 1}, {1, 82 + 10, 1.5f}, {-1, 82, 1}};
    for (const auto& c : cases) {
        CRqGame::whosIt = c.whosIt;
        settle(82);
        engine->setEngineBoost(1);
        bike.inAir = 1;
        bike.limitMaximumSpeed();
        // The engine boost takes effect in the first call, while the limit needs the second one to
        // pass through the filter.
        EXPECT_NEAR(engine->engineBoost, c.boost, 1e-6f) << c.whosIt;
        bike.limitMaximumSpeed();
        EXPECT_NEAR(bike.filteredMaxSpeed, c.expect, 1e-4f) << c.whosIt;
    }
}

// ---------------------------------------------------------------- nitro

TEST_F(BikeLimit, ANitroNeedsAChargeAndTheGround) {
    // A charge is used up just when a nitro starts, which takes contact with the ground. A nitro
    // that is running down can be started again, one in its middle phase cannot, and a refused
    // request costs nothing.
    const struct {
        NitroState before;
        s32 charges;
        u8 inAir;
        NitroState after;
        s32 chargesAfter;
    } cases[] = {
        {NO_NITRO, 2, 0, RAMP_UP_NITRO, 1},
        {NO_NITRO, 0, 0, NO_NITRO, 0},
        {NO_NITRO, 2, 1, NO_NITRO, 2},
        {RAMP_DOWN_NITRO, 2, 0, RAMP_UP_NITRO, 1},
        {RAMP_DOWN_NITRO, 2, 1, RAMP_DOWN_NITRO, 2},
        {MID_NITRO, 2, 0, MID_NITRO, 2},
    };
    for (const auto& c : cases) {
        bike.nitroState = c.before, bike.nitrosAvailable = c.charges, bike.inAir = c.inAir;
        // A leftover count from an earlier nitro. Starting one has to begin its ramp from 0 and
        // not from here.
        bike.nitroCounter = 300;
        bike.bikePacket = bit(BIKEACTION_NITRO);
        bike.flags = 0;
        bike.linearVelocityMag = 50;
        bike.nitroBoost();
        EXPECT_EQ(bike.nitroState, c.after) << c.before << " " << c.charges << " " << int(c.inAir);
        EXPECT_EQ(bike.nitrosAvailable, c.chargesAfter);
        const bool started = c.chargesAfter < c.charges;
        EXPECT_EQ((bike.flags & flag(BIKE_NITRO_BOOST)) != 0, started);
        if (started) {
            EXPECT_EQ(bike.nitroCounter, 2); // the first step's push is 0: the counter of the ramp was 0
        }
    }
}

TEST_F(BikeLimit, ANitroRampsUpHoldsAndBrakesBackToTheLimit) {
    bike.fForwardDir = rqVector3d(1, 0, 0);
    bike.wheelInfo[0].m_isInContact = bike.wheelInfo[1].m_isInContact = true;
    bike.nitrosAvailable = 1;
    bike.bikePacket = bit(BIKEACTION_NITRO);
    // Multiplying an impulse by this gives a change in velocity, so dividing the change by it
    // below recovers the push of each step.
    const f32 inv = chassisBody->m_massInv;
    std::vector<f32> pushes;
    int step = 0, midFrom = -1;
    for (; step < 400 && bike.nitroState != RAMP_DOWN_NITRO; ++step) {
        const f32 before = chassisBody->m_linearVelocity.x;
        bike.nitroBoost();
        pushes.push_back((chassisBody->m_linearVelocity.x - before) / inv);
        if (bike.nitroState == MID_NITRO && midFrom < 0) midFrom = step + 1;
        // The button is pressed for the first step alone, so the rest of the run shows that the
        // nitro carries on by itself.
        bike.bikePacket = 0;
    }
    EXPECT_EQ(midFrom, 60) << "the ramp-up ends on its 60th step";
    EXPECT_EQ(step, 211 + 60) << "the middle phase ends on its 211th step";
    EXPECT_NEAR(pushes[0], 0, 1e-3f);
    // On the ground the ramp count rises by 3 per step and the push is full at 15. The second step
    // gives 1200 * 3 / 15 = 240 and the sixth the full 1200. By step 100 the middle phase runs
    // without any push.
    EXPECT_NEAR(pushes[1], 1200 * 3 / 15.0f, 0.05f);
    EXPECT_NEAR(pushes[5], 1200, 0.05f);
    EXPECT_NEAR(pushes[100], 0, 1e-3f);
    // Braking while faster than the limit, done below it.
    bike.linearVelocityMag = 50;
    chassisBody->m_linearVelocity = Havok::Vector3(50, 0, 0);
    bike.nitroBoost();
    // The brake is an impulse of 1500, which takes 1 unit of speed off this chassis per step. The
    // nitro ends once the speed has dropped below the limit.
    EXPECT_NEAR(chassisBody->m_linearVelocity.x, 50 - 1500 * inv, 1e-4f);
    EXPECT_EQ(bike.nitroState, RAMP_DOWN_NITRO);
    bike.linearVelocityMag = 82 / 2.16f - 0.01f;
    bike.nitroBoost();
    EXPECT_EQ(bike.nitroState, NO_NITRO);
}

TEST_F(BikeLimit, ARampUpInTheAirPushesNothingAndCountsSlower) {
    bike.fForwardDir = rqVector3d(1, 0, 0);
    bike.nitroState = RAMP_UP_NITRO;
    bike.nitroCounter = 30;
    bike.nitroBoost();
    // No wheel touches the ground, so the count rises by 2 instead of 3 and the ramp lasts longer.
    EXPECT_EQ(bike.nitroCounter, 32);
    EXPECT_EQ(chassisBody->m_linearVelocity.x, 0.0f);
}

// ---------------------------------------------------------------- wheelies and creeping

TEST_F(BikeLimit, TheLaunchWheelieWindow) {
    // The speed must lie strictly between 12 / 2.16 and 30 / 2.16, about 5.6 and 13.9. The
    // throttle must have been off for more than 2 steps before, and the window lasts through a
    // counter of 97.
    const struct {
        const char* what;
        u8 cpu;
        u32 bits;
        f32 speed;
        u8 rearOn;
        u32 counter;
        s32 offCounter;
        u8 wheelie;
    } cases[] = {
        {"in the window", 0, bit(BIKEACTION_ACCEL), 8, 1, 0, 5, 1},
        {"its last step", 0, bit(BIKEACTION_ACCEL), 8, 1, 97, 5, 1},
        {"past it", 0, bit(BIKEACTION_ACCEL), 8, 1, 98, 5, 0},
        {"throttle not off long enough", 0, bit(BIKEACTION_ACCEL), 8, 1, 0, 2, 0},
        {"too fast", 0, bit(BIKEACTION_ACCEL), 30 / 2.16f, 1, 0, 5, 0},
        {"too slow", 0, bit(BIKEACTION_ACCEL), 12 / 2.16f, 1, 0, 5, 0},
        {"rear wheel off the ground", 0, bit(BIKEACTION_ACCEL), 8, 0, 0, 5, 0},
        {"braking", 0, bit(BIKEACTION_ACCEL) | bit(BIKEACTION_BRAKE), 8, 1, 0, 5, 0},
        {"a computer racer", 1, bit(BIKEACTION_ACCEL), 8, 1, 0, 5, 0},
    };
    for (const auto& c : cases) {
        bike.isCPU = c.cpu, bike.bikePacket = c.bits, bike.linearVelocityMag = c.speed;
        bike.wheelInfo[1].m_isInContact = c.rearOn;
        bike.throttleWheelieCounter = c.counter, bike.throttleWheelieOffCounter = c.offCounter;
        bike.getWheelieCondition();
        EXPECT_EQ(bike.throttleWheelie, c.wheelie) << c.what;
        // Picks the case with the rear wheel in the air by the first letter of its name, so
        // renaming that case, or adding another that starts with r, changes what is checked.
        // Lifting the rear wheel closes the window for good by moving the counter to 120.
        if (c.what[0] == 'r') { EXPECT_EQ(bike.throttleWheelieCounter, 120u); }
    }
    // Letting go starts the off count again.
    bike.bikePacket = 0;
    bike.throttleWheelieCounter = 40, bike.throttleWheelieOffCounter = 9;
    bike.getWheelieCondition();
    // Releasing the throttle clears the window counter and begins the off count at 1, whatever it
    // was before. It then grows by one per step.
    EXPECT_EQ(bike.throttleWheelieCounter, 0u);
    EXPECT_EQ(bike.throttleWheelieOffCounter, 1);
    bike.getWheelieCondition();
    EXPECT_EQ(bike.throttleWheelieOffCounter, 2);
}

TEST_F(BikeLimit, TheLaunchWindowClosesWhenAWheelieIsAlreadyOn) {
    // Three reasons close the window: a wheelie already flagged, a throttle-up in progress, and
    // invulnerability away from level ground. In each of them the counter jumps to 120, so the
    // window cannot reopen while the throttle stays on.
    const struct {
        u32 flags;
        u8 throttleUpActive, levelPitch;
        s32 invulnerable;
    } closes[] = {{flag(BIKE_WHEELIE), 0, 1, 0}, {0, 1, 1, 0}, {0, 0, 0, 5}};
    for (const auto& c : closes) {
        bike.bikePacket = bit(BIKEACTION_ACCEL), bike.linearVelocityMag = 8;
        bike.wheelInfo[1].m_isInContact = true;
        bike.flags = c.flags, bike.throttleUpActive = c.throttleUpActive, bike.levelPitch = c.levelPitch;
        bike.invulnerabilityCounter = c.invulnerable;
        bike.throttleWheelieCounter = 0, bike.throttleWheelieOffCounter = 5;
        bike.getWheelieCondition();
        EXPECT_EQ(bike.throttleWheelie, 0);
        EXPECT_EQ(bike.throttleWheelieCounter, 120u);
    }
    bike.levelPitch = 1; // invulnerable on level ground keeps the window
    bike.flags = 0;
    bike.throttleWheelieCounter = 0;
    bike.getWheelieCondition();
    EXPECT_EQ(bike.throttleWheelie, 1);
}

TEST_F(BikeLimit, AWheelieIsTheFrontWheelHighOnTheBackWheel) {
    // The front wheel must be more than 36 above the ground, so 36 itself does not count, and the
    // rear wheel must be touching.
    const struct {
        u8 frontOn, rearOn;
        f32 frontHeight;
        u32 crashState;
        u8 condition;
    } cases[] = {{0, 1, 37, 0, 1}, {0, 1, 36, 0, 0}, {1, 1, 37, 0, 0}, {0, 0, 37, 0, 0}, {0, 1, 37, 1, 0}};
    for (const auto& c : cases) {
        bike.bikePacket = 0;
        bike.wheelInfo[0].m_isInContact = c.frontOn, bike.wheelInfo[1].m_isInContact = c.rearOn;
        bike.distToGround[0] = c.frontHeight;
        bike.crashState = c.crashState;
        // Preset to 1, so a 0 afterwards means that the condition was cleared and not merely left
        // unset.
        bike.wheelieCondition = 1;
        bike.throttleWheelieCounter = 7;
        bike.getWheelieCondition();
        EXPECT_EQ(bike.wheelieCondition, c.condition) << int(c.frontOn) << int(c.rearOn) << c.frontHeight;
        // In crash state 1 the method clears the condition but leaves the throttle counter at 7.
        // Otherwise the missing throttle sets it back to 0.
        EXPECT_EQ(bike.throttleWheelieCounter, c.crashState == 1 ? 7u : 0u);
    }
}

TEST_F(BikeLimit, AStandingBikeIsStoppedFromCreeping) {
    bike.forwardDir = rqVector3d(0, 0, 1);
    // With the brake on, a speed of 0.9 is stopped and 1.0 is not. After more than 120 braked
    // steps the threshold is higher, so 2.3 is stopped too. Without the brake the bike must be on
    // level ground, and both wheels have to touch in every case.
    const struct {
        const char* what;
        f32 accel, brake;
        u8 levelPitch, frontOn;
        s32 brakeCounter;
        u32 crashState;
        f32 speed;
        bool stopped;
    } cases[] = {
        {"braked and slow", 0, 1, 0, 1, 0, 0, 0.9f, true},
        {"braked, too fast", 0, 1, 0, 1, 0, 0, 1.0f, false},
        {"braked long: a higher threshold", 0, 1, 0, 1, 121, 0, 2.3f, true},
        {"level ground without the brake", 0, 0, 1, 1, 0, 0, 0.5f, true},
        {"sloped ground without the brake", 0, 0, 0, 1, 0, 0, 0.5f, false},
        {"throttle", 0.2f, 1, 0, 1, 0, 0, 0.5f, false},
        {"a wheel off the ground", 0, 1, 0, 0, 0, 0, 0.5f, false},
        {"crashed", 0, 1, 0, 1, 0, 3, 0.5f, true},
        {"thrown off the edge: the wheels only", 0, 1, 0, 1, 0, 1, 0.5f, true},
    };
    for (const auto& c : cases) {
        input->m_acceleratorPedalInput = c.accel, input->m_brakePedalInput = c.brake;
        bike.levelPitch = c.levelPitch, bike.brakeAppliedCounter = c.brakeCounter,
        bike.crashState = c.crashState;
        bike.wheelInfo[0].m_isInContact = c.frontOn, bike.wheelInfo[1].m_isInContact = true;
        bike.wheelInfo[0].m_spinVelocity = bike.wheelInfo[1].m_spinVelocity = 3;
        // The decision is made on this stored speed. The body's own velocity is 1 in every case,
        // so that a stop can be seen in it.
        bike.linearVelocityMag = c.speed;
        chassisBody->m_linearVelocity = Havok::Vector3(0, 0, 1);
        chassisBody->m_angularVelocity = Havok::Vector3(1, 1, 1);
        crashBody->m_linearVelocity = Havok::Vector3(0, 0, 1);
        bike.zeroVelocity();
        EXPECT_EQ(bike.wheelInfo[0].m_spinVelocity + bike.wheelInfo[1].m_spinVelocity,
                  c.stopped ? 0.0f : 6.0f)
            << c.what;
        const f32 kept = c.brakeCounter > 120 ? 0.98f : 1.0f;
        if (c.crashState == 0) {
            EXPECT_EQ(chassisBody->m_linearVelocity.z, c.stopped ? 0.0f : kept) << c.what;
            const Havok::Vector3 w = chassisBody->m_angularVelocity;
            EXPECT_EQ(w.x + w.y, c.stopped ? 0.0f : 2.0f) << c.what;
            EXPECT_EQ(w.z, 1.0f) << c.what; // the roll about forwardDir stays
        } else {
            // After a crash the crash body is the one to be stopped. In crash state 1 just the
            // wheels stop, so a bike thrown off the edge keeps moving.
            EXPECT_EQ(crashBody->m_linearVelocity.z, c.stopped && c.crashState != 1 ? 0.0f : 1.0f) << c.what;
        }
    }
}

TEST_F(BikeLimit, NoThrottleDropsTheThrottleUp) {
    // With the pedal released the throttle-up stops being active at once, but its amount is
    // cleared only below a speed of 7. The slightest pedal input keeps both, even at walking pace.
    const struct {
        f32 accel, speed;
        f32 throttleUp;
        u8 active;
    } cases[] = {{0, 6.9f, 0, 0}, {0, 7, 0.5f, 0}, {0.1f, 1, 0.5f, 1}};
    for (const auto& c : cases) {
        input->m_acceleratorPedalInput = c.accel;
        bike.linearVelocityMag = c.speed;
        bike.throttleUp = 0.5f, bike.throttleUpActive = 1;
        bike.zeroVelocity();
        EXPECT_EQ(bike.throttleUp, c.throttleUp) << c.accel << " " << c.speed;
        EXPECT_EQ(bike.throttleUpActive, c.active) << c.accel << " " << c.speed;
    }
}

TEST_F(BikeLimit, ForcedStopKeepsOnlyTheRollAndTheVerticalMotion) {
    bike.forwardDir = rqVector3d(0, 0, 1), bike.upDir = rqVector3d(0, -1, 0);
    chassisBody->m_linearVelocity = Havok::Vector3(3, 4, 5);
    chassisBody->m_angularVelocity = Havok::Vector3(6, 7, 8);
    bike.wheelInfo[0].m_spinVelocity = bike.wheelInfo[1].m_spinVelocity = 9;
    // Unlike zeroVelocity this asks for no condition. The vertical speed is left in so that a bike
    // in the air goes on falling, and the spin about the forward axis stays as well.
    bike.forceZeroVelocity();
    EXPECT_EQ(chassisBody->m_linearVelocity.x + chassisBody->m_linearVelocity.z, 0.0f);
    EXPECT_EQ(chassisBody->m_linearVelocity.y, 4.0f);
    EXPECT_EQ(chassisBody->m_angularVelocity.x + chassisBody->m_angularVelocity.y, 0.0f);
    EXPECT_EQ(chassisBody->m_angularVelocity.z, 8.0f);
    EXPECT_EQ(bike.wheelInfo[0].m_spinVelocity + bike.wheelInfo[1].m_spinVelocity, 0.0f);
}

} // namespace
