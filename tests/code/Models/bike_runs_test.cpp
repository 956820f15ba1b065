// The whole bike on the sample disc's "o01.bin" through the physics kit, as a race runs it: held at the
// start, full throttle down the start straight, turns both ways, a jump over a jump-skill ramp pair and a
// pose the kit throws far away; then the determinism of the scripted runs.
#include "Bases/MODEL/model.h"
#include "Models/BikeDriverInput.h"
#include "Models/BikeSuspension.h"
#include "Models/BikeAerodynamics.h"
#include "Models/BikeTransmission.h"
#include "Models/HavokBike.h"
#include "Models/Ramps.h"
#include "Physics/TerrainType.h"
#include "RqGame.h"
#include "tests/support/child_hash.h"
#include "tests/support/hal_fixture.h"
#include "tests/support/racers.h"
#include "world/SplineManager.h"

#include <cmath>
#include <cstring>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <string>
#include <vector>

namespace {

bool has(u32 word, int bit) { return (word >> bit) & 1u; }
bool finite(const rqVector3d& v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }

// Way time whose line point lies nearest to p (horizontally), searched over the whole line (which starts
// after way time 0).
float wayTimeNear(const rqVector3d& p) {
    CSplineManager* sm = CSplineManager::getSplineManager();
    float best = 1, bestD = 1e30f;
    rqVector3d q, d;
    for (float t = 1; sm->getPoint(t, WayPoint, q, d); t += 20) {
        const float dx = q.x - p.x, dz = q.z - p.z, dd = dx * dx + dz * dz;
        if (dd < bestD) bestD = dd, best = t;
    }
    return best;
}

struct HalTestAccess : HalTest {
    using HalTest::consoleOf;
};

class BikeRuns : public HalTest {
  protected:
    RaceTrack* track = nullptr;
    HavokBike* bike = nullptr;

    void SetUp() override {
        HalTest::SetUp();
        consoleOf([&] { track = new RaceTrack("o01.bin", 1); });
        ASSERT_TRUE(track->ok());
    }
    void TearDown() override {
        consoleOf([&] { delete track; });
        HalTest::TearDown();
    }
    HavokBike* racer(unsigned bikeNum = 11, unsigned riderNum = 0, float t = 1) {
        bike = track->racers->initRacer(0, 0, bikeNum, riderNum);
        track->racers->placeOnSpline(0, t);
        return bike;
    }
    void frame(const Racers::Input& in) { track->racers->frame({in}); }
};

TEST_F(BikeRuns, HeldBeforeTheStartItSettlesOnBothWheels) {
    racer();
    bike->startRace = 0;
    for (int f = 0; f < 100; ++f) {
        frame(Racers::Input::pad(1 << BIKEACTION_ACCEL, 255));
        ASSERT_TRUE(finite(bike->position) && std::isfinite(bike->linearVelocityMag)) << "frame " << f;
        EXPECT_TRUE(has(bike->flags, BIKE_ON_GROUND) && has(bike->lastFlags, BIKE_ON_GROUND))
            << "frame " << f;
    }
    EXPECT_TRUE(bike->wheelInfo[0].m_isInContact);
    EXPECT_TRUE(bike->wheelInfo[1].m_isInContact);
    EXPECT_LT(std::fabs(bike->bikePitch), 2.0f);
    EXPECT_LT(std::fabs(bike->bikeRoll), 2.0f);
    EXPECT_EQ(bike->linearVelocityMag, 0.0f);
    // The centre of mass measured once in the bike frame follows the chassis's.
    EXPECT_EQ(bike->initialized, 1);
    const Havok::Vector3& com = bike->chassis->m_position;
    EXPECT_NEAR(bike->bikeCenterOfMassPos.x, com.x * 100, 1.0f);
    EXPECT_NEAR(bike->bikeCenterOfMassPos.y, com.y * 100, 1.0f);
    EXPECT_NEAR(bike->bikeCenterOfMassPos.z, com.z * 100, 1.0f);
    EXPECT_GT(std::fabs(bike->comPosOff.z) + std::fabs(bike->comPosOff.y), 10.0f);
}

TEST_F(BikeRuns, FullThrottleDownTheStraightReachesTheLimitInFourthGear) {
    racer(11);
    bike->startRace = 1;
    float top = 0, limit = 0;
    bool moving = false;
    int steps = 0;
    for (; steps < 1200; steps += 2) {
        frame(Racers::Input::pad(1 << BIKEACTION_ACCEL, 255));
        limit = bike->filteredMaxSpeed / 2.16f;
        ASSERT_TRUE(finite(bike->position)) << "step " << steps;
        EXPECT_LE(bike->linearVelocityMag, limit * 1.01f) << "step " << steps;
        EXPECT_LT(std::fabs(bike->bikeRoll), 5.0f) << "step " << steps;
        EXPECT_EQ(bike->isOffTrack, 0) << "step " << steps;
        if (moving) { EXPECT_GT(bike->linearVelocityMag, 0.0f) << "a validity reset at step " << steps; }
        moving = moving || bike->linearVelocityMag > 5;
        top = std::fmax(top, bike->linearVelocityMag);
        if (limit > 0 && top >= limit * 0.98f && steps > 200) break;
    }
    EXPECT_GE(top, limit * 0.98f) << "limit " << limit << " after " << steps << " steps";
    EXPECT_EQ(bike->m_transmission->m_currentGear, 3u); // fourth
}

TEST_F(BikeRuns, TurnsAtFortyLeanIntoTheTurnAndNeverTurnTheOtherWay) {
    for (int side = 0; side < 2; ++side) {
        const bool left = side == 0;
        SCOPED_TRACE(left ? "left" : "right");
        if (side == 1) {
            consoleOf([&] { delete track; });
            consoleOf([&] { track = new RaceTrack("o01.bin", 1); });
        }
        racer(11);
        bike->startRace = 1;
        for (int f = 0; f < 400 && bike->linearVelocityMag < 40 / 2.16f; ++f)
            frame(Racers::Input::pad(1 << BIKEACTION_ACCEL, 255));
        ASSERT_GE(bike->linearVelocityMag, 40 / 2.16f);
        const s32 turn = 1 << (left ? BIKEACTION_LEFT_TURN : BIKEACTION_RIGHT_TURN);
        const Racers::Input in =
            Racers::Input::pad((1 << BIKEACTION_ACCEL) | turn, 255, left ? 255 : 0, left ? 0 : 255);
        rqVector3d lastForward = bike->forwardDir;
        bool leaned = false;
        float firstInput = 1;
        for (int f = 0; f < 31; ++f) {
            frame(in);
            const int step = 2 * f + 2;
            EXPECT_EQ(bike->bikeState, left ? 3u : 4u) << "step " << step;
            EXPECT_TRUE(has(bike->flags, left ? BIKE_LEFT_TURN : BIKE_RIGHT_TURN)) << "step " << step;
            // The forward axis never swings toward the other side.
            const float side2 = (bike->forwardDir - lastForward) * bike->rightDir;
            EXPECT_LE(left ? side2 : -side2, 1e-4f) << "step " << step;
            lastForward = bike->forwardDir;
            if (f == 0) firstInput = bike->vehicle->m_driverInput->m_steeringWheelInput;
            if (step <= 20 && (left ? bike->bikeRoll > 0 : bike->bikeRoll < 0)) leaned = true;
        }
        EXPECT_TRUE(leaned);
        EXPECT_NEAR(firstInput, 0.0f, 0.01f);
        EXPECT_NEAR(bike->vehicle->m_driverInput->m_steeringWheelInput, left ? -0.28f : 0.28f, 1e-4f);
    }
}

// Out of the bend before the far straight, leaning into it, the rider reaches the kicker upright; the assist
// sets the speed on the take-off marker, the bike leaves the lip at the kicker's angle and comes down on the
// landing marker.
TEST_F(BikeRuns, AJumpOverAJumpSkillPairTakesOffOnceAndLandsOnTheLandingMarker) {
    CTerrainType* map = getTerrainTypePtr();
    const RampPair* pair = nullptr;
    for (const RampPair& p : getRampsPtr()->jumpRampPairSets) {
        // The kind of a take-off area is read in its middle (the take-off point is its far edge).
        float cx = 0, cz = 0;
        for (int k = 0; k < 4; ++k) cx += p.cornerX[k] / 4, cz += p.cornerZ[k] / 4;
        const u32 type = map->getTypeAtPoint(cx, cz);
        if (type >= CTerrainType::jump_skill4 && type <= CTerrainType::jump_skill2) pair = &p;
    }
    ASSERT_NE(pair, nullptr);
    const float tTake = wayTimeNear(pair->takeoff);
    // A run-up long enough for top speed, on the way-point line; rider 2 jumps at level 5.
    racer(11, 2, tTake > 15001 ? tTake - 15000 : 1);
    bike->startRace = 1;
    int takeOffs = 0, landings = 0, landStep = -1, step = 0;
    bool assisted = false;
    const float past = wayTimeNear(pair->landing) + 1500; // well past the landing area
    for (; step < 3000 && bike->curWayTime < past && (landStep < 0 || step < landStep + 20); step += 2) {
        frame(track->racers->followLine(0, 255));
        for (u32 w : {bike->lastFlags, bike->flags}) {
            takeOffs += has(w, BIKE_TAKEOFF);
            if (has(w, BIKE_LAND)) {
                ++landings;
                landStep = step;
                const u32 type = map->getTypeAtPoint(bike->bikePos.x, bike->bikePos.z);
                EXPECT_TRUE(type == CTerrainType::landingStrip ||
                            (type >= CTerrainType::landing4 && type <= CTerrainType::landing2))
                    << "landed on type " << type;
            }
        }
        if (bike->jumpAssist && !assisted) {
            const u32 type = map->getTypeAtPoint(bike->bikePos.x, bike->bikePos.z);
            EXPECT_TRUE(type >= CTerrainType::jump_skill4 && type <= CTerrainType::jump_skill2)
                << "assisted on type " << type;
            // Leant 29 degrees into the kicker the bike took it at half the pitch and never rose 36 clear.
            EXPECT_LT(std::fabs(bike->bikeRoll), 10.0f) << "leant at the kicker";
            assisted = true;
        }
        if (has(bike->flags, BIKE_TAKEOFF)) { EXPECT_EQ(bike->framesInAir, 5u); }
    }
    EXPECT_TRUE(assisted);
    EXPECT_EQ(takeOffs, 1);
    EXPECT_EQ(landings, 1);
    EXPECT_LT(std::fabs(bike->bikeRoll), 10.0f);
}

TEST_F(BikeRuns, APoseThrownFarAwayPutsTheBikeBackAtItsLastValidPose) {
    racer(11);
    bike->startRace = 1;
    for (int f = 0; f < 12; ++f) frame(Racers::Input::pad(1 << BIKEACTION_ACCEL, 255));
    ASSERT_GT(bike->linearVelocityMag, 1.0f);
    Havok::Transform t = bike->chassis->getDisplayToWorldTransform();
    t.m_translation.x += 60; // 6000 world units
    bike->chassis->setDisplayToWorldTransform(t);
    const rqVector3d valid = bike->lastValidPos;
    bike->updateModelObjectFromHavok();
    EXPECT_EQ(bike->position.x, valid.x);
    EXPECT_EQ(bike->position.z, valid.z);
    EXPECT_EQ(bike->linearVelocityMag, 0.0f);
    EXPECT_EQ(bike->chassis->m_linearVelocity.length(), 0.0f);
    for (int i = 0; i < 30; ++i) {
        EXPECT_EQ(bike->lastVelocityMag[i], 0.0f);
        EXPECT_EQ(bike->lastVelocity[i].x, 0.0f);
        EXPECT_EQ(bike->lastAngVelocity[i].y, 0.0f);
    }
    // A speed that is no number: the kit puts the body back at rest and the bike rides on from there.
    const rqVector3d before = bike->position;
    bike->chassis->m_linearVelocity =
        Havok::Vector3(std::nanf(""), 0, std::numeric_limits<float>::infinity());
    consoleOf([&] { frame(Racers::Input::pad(1 << BIKEACTION_ACCEL, 255)); });
    EXPECT_TRUE(finite(bike->position));
    EXPECT_TRUE(std::isfinite(bike->linearVelocityMag));
    f32 moved = 0;
    rqMathVectorDistance(&moved, &bike->position, const_cast<rqVector3d*>(&before));
    EXPECT_LT(moved, 100.0f);
}

// The straight, turn and jump scripts from a fresh race each; the hash of every body and published member
// after each, folded together.
uint64_t scriptedHash() {
    uint64_t h = 0;
    for (int script = 0; script < 3; ++script) {
        RaceTrack* track = nullptr;
        HalTestAccess::consoleOf([&] { track = new RaceTrack("o01.bin", 1); });
        Racers& r = *track->racers;
        HavokBike* b = r.initRacer(0, 0, 11, 2);
        float t = 1;
        if (script == 2 && !getRampsPtr()->jumpRampPairSets.empty()) {
            const float w = wayTimeNear(getRampsPtr()->jumpRampPairSets[0].takeoff);
            t = w > 3001 ? w - 3000 : 1;
        }
        r.placeOnSpline(0, t);
        b->startRace = 1;
        for (int f = 0; f < 150; ++f) {
            Racers::Input in = Racers::Input::pad(1 << BIKEACTION_ACCEL, 255);
            if (script == 1 && f >= 60)
                in = Racers::Input::pad((1 << BIKEACTION_ACCEL) | (1 << BIKEACTION_LEFT_TURN), 255, 255);
            r.frame({in});
        }
        h = h * 1099511628211ull ^ r.hash();
        HalTestAccess::consoleOf([&] { delete track; });
    }
    return h;
}

TEST_F(BikeRuns, ChildPrintsTheScriptsHash) {
    if (!std::getenv("KV_BIKE_HASH_CHILD"))
        GTEST_SKIP() << "run by TheScriptsHashTheSameInOneProcessAndInAnother";
    std::printf("HASH %016llx\n", static_cast<unsigned long long>(scriptedHash()));
}

TEST_F(BikeRuns, TheScriptsHashTheSameInOneProcessAndInAnother) {
    const uint64_t a = scriptedHash(), b = scriptedHash();
    EXPECT_EQ(a, b);
    uint64_t child = 0;
    ASSERT_TRUE(hashFromChildProcess("BikeRuns.ChildPrintsTheScriptsHash", "KV_BIKE_HASH_CHILD", child));
    EXPECT_EQ(child, a);
}

} // namespace
