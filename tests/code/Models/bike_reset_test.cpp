// Reset pose and placement on a hand-made world: the pose standing on the ground at a position and a
// direction (every heading on level ground, slopes, no direction, off the world), the own-trail search
// by crash kind with auto-crash ground skipped, the search back along the way-point line with the
// sideways step out of other bikes' way, and the riding variables a reset restores.
#include "Physics/TerrainType.h"
#include "tests/code/Models/bike_world.h"
#include "tests/code/world/spline_block.h"
#include "tests/code/world/terrain_map.h"
#include "world/SplineManager.h"

#include <cmath>
#include <memory>

namespace {

// Puts one bike on a hand-made ground, fills in its crash fields, calls a single reset method and
// compares the position and direction it picks. The own trail is laid out so that the x of a
// direction equals its index, which lets a test tell from crashResetDir alone which entry was
// taken. The searches read shared statics as well as the bike: the world width, the racer table,
// the terrain map and the way-point line. SetUp and TearDown therefore bracket every test, and a
// test that needs the line calls loadLine before it asks for points.
class BikeReset : public BikeWorld {
  protected:
    // Slot 0 of the racer table is the bike under test, so others[i] goes to slot i + 1 and
    // otherBikesAt can take at most eight positions.
    HavokBike others[8];

    // The base fixture is set up first. The width of 22400 is what makes the middle of the world
    // (11200, 0, 11200) in the cases below.
    void SetUp() override {
        BikeWorld::SetUp();
        CWorldModel::worldWidth = 22400;
        CRqGame::numOfTotalRacers = 1;
        CRqGame::bike[0] = &bike;
        resetTrail();
    }
    // Trail entry k at z 15000 - 400 k, its direction's x = k.
    void resetTrail() {
        for (int k = 0; k < 30; ++k) {
            // Entry 0 counts as the newest. The spacing of 400 decides which entry first lies past
            // a distance of 2000 from a crash, so changing it moves the expected indices in the
            // tests.
            bike.safePos[k] = rqVector3d(5000, kGroundY - 45, 15000 - 400.0f * k);
            // Apart from entry 0 these vectors are not unit length. The tests compare them with
            // tolerance 0, so the search has to hand a direction over as it is, without
            // normalising it.
            bike.safeDir[k] = rqVector3d(static_cast<float>(k), 0, 1);
        }
    }
    void TearDown() override {
        // The table holds addresses of bikes owned by the fixture, which would dangle once it is
        // destroyed.
        for (HavokBike*& b : CRqGame::bike) b = nullptr;
        CRqGame::numOfTotalRacers = 0;
        CWorldModel::worldWidth = 0;
        CSplineManager::cleanUp();
        BikeWorld::TearDown();
    }
    // Ground rising and falling 35 degrees along x, cell by cell, where `steep` says so; else level.
    void setSteep(const std::function<bool(float, float)>& steep) {
        setGround([&](float x, float z) {
            if (!steep(x, z)) return kGroundY;
            // The heights over four cells run 0, 35, 70, 35 and then start again, so neighbouring
            // cells differ by 35 everywhere, and 35 over a cell of 50 is a slope of 35 degrees.
            // World y points down, hence the subtraction.
            const int cell = static_cast<int>(x / 50) % 4;
            return kGroundY - 35.0f * static_cast<float>(cell <= 2 ? cell : 1);
        });
    }
    // Other racers' bikes standing at the given positions.
    void otherBikesAt(const std::vector<rqVector3d>& at) {
        // The count includes the bike under test, so one other bike makes two racers.
        CRqGame::numOfTotalRacers = static_cast<u32>(1 + at.size());
        for (size_t i = 0; i < at.size(); ++i) {
            others[i].position = at[i];
            CRqGame::bike[i + 1] = &others[i];
        }
    }
    // A straight way-point line along +x at world z 12350, from x 1000 to 21000.
    void loadLine() {
        const std::vector<u8> block = splineBlock({straightLine(21, 20, 20, 200)});
        CSplineManager::getSplineManager()->loadSplines(const_cast<u8*>(block.data()), 50.0f, 4);
    }
    // Expected positions are read back from the loaded line instead of being worked out by hand,
    // so they follow the manager's own mapping from way time to position.
    static rqVector3d linePoint(float t) {
        rqVector3d p, d;
        EXPECT_TRUE(CSplineManager::getSplineManager()->getPoint(t, WayPoint, p, d)) << t;
        return p;
    }
};

// A tolerance of 0 asks for the exact value and is used where a position or direction should be
// copied rather than calculated.
void expectNear(const rqVector3d& a, const rqVector3d& b, float tol, const char* what) {
    EXPECT_NEAR(a.x, b.x, tol) << what;
    EXPECT_NEAR(a.y, b.y, tol) << what;
    EXPECT_NEAR(a.z, b.z, tol) << what;
}

// Turns +z, the forward axis of an unrotated bike, by q. Comparing this vector avoids comparing
// quaternions, where q and -q mean the same rotation.
rqVector3d forwardOf(const rqQuaternion& q) {
    const _vector3d z{0, 0, 1};
    _vector3d f;
    Q_TransformVect(&q, &f, &z);
    return rqVector3d(f.x, f.y, f.z);
}

TEST_F(BikeReset, EveryHeadingOnLevelGroundStandsLevel) {
    // Headings a tenth of a degree apart: on level ground the pitch's cosine rounds above 1 for many.
    for (int i = 0; i < 3600; ++i) {
        const float a = static_cast<float>(i) * 0.1f / kDeg;
        const rqVector3d dir(std::sin(a), 0, std::cos(a));
        // The direction has length 5, which must not influence the pose. The height passed in is
        // not kept either, as the check after the loop expects one derived from the ground.
        bike.getLastValidPosOrient(rqVector3d(6000, -3000, 7000), dir * 5.0f);
        const rqQuaternion& q = bike.qOrientation;
        // An arc cosine of a value above 1 is NaN and would spread through the quaternion.
        // Asserting here stops at the first bad heading and names it.
        ASSERT_TRUE(std::isfinite(q.S) && std::isfinite(q.Axis.x) && std::isfinite(q.Axis.y) &&
                    std::isfinite(q.Axis.z))
            << "heading " << i * 0.1f;
        const rqVector3d f = forwardOf(q);
        ASSERT_NEAR(f.y, 0.0f, 1e-5f) << i;
        ASSERT_NEAR(f.x, dir.x, 3e-3f) << i;
        ASSERT_NEAR(f.z, dir.z, 3e-3f) << i;
        // Both signs of a quaternion give the same rotation, so this pins the one with a
        // non-negative scalar part.
        ASSERT_GE(q.S, 0.0f) << i;
    }
    expectNear(bike.position, rqVector3d(6000, kGroundY - 45, 7000), 1e-3f, "placed 45 above the ground");
    expectNear(bike.lastValidPos, bike.position, 0, "the last valid position");
    EXPECT_EQ(bike.lastValidRqOrient.S, bike.qOrientation.S);
    EXPECT_EQ(bike.lastValidRqOrient.Axis.y, bike.qOrientation.Axis.y);
}

TEST_F(BikeReset, ThePoseFollowsTheSlopeAhead) {
    const float p10 = std::atan(8.8f / 50); // 10 degrees
    // World y points down, so an uphill forward has a negative y. The second direction has length
    // 2 and must give the same pose as a unit one.
    const struct {
        const char* name;
        float riseX, riseZ; // ground rise per cell along x and z
        rqVector3d at, dir;
        rqVector3d forward;
    } cases[] = {
        {"uphill along +z", 0, 8.8f, rqVector3d(5000, 0, 5000), rqVector3d(0, 0, 1),
         rqVector3d(0, -std::sin(p10), std::cos(p10))},
        {"uphill along -z", 0, -8.8f, rqVector3d(5000, 0, 5000), rqVector3d(0, 0, -2),
         rqVector3d(0, -std::sin(p10), -std::cos(p10))},
        {"downhill along +x", -8.8f, 0, rqVector3d(5000, 0, 5000), rqVector3d(1, 0, 0),
         rqVector3d(std::cos(p10), std::sin(p10), 0)},
        {"no direction faces +z", 0, 0, rqVector3d(5000, 0, 5000), rqVector3d(0, 0, 0), rqVector3d(0, 0, 1)},
        {"off the world: ground 0", 0, 0, rqVector3d(-400, 0, 5000), rqVector3d(0, 0, 1),
         rqVector3d(0, 0, 1)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto groundY = [&](float x, float z) {
            // A plane through y -3000 at x and z 3000. With a rise of 8.8 along z, z 5000 is 40
            // cells on and 352 higher, at -3352, so the bike is expected at -3397.
            return -3000 - c.riseX * (x - 3000) / 50 - c.riseZ * (z - 3000) / 50;
        };
        setGround(groundY);
        bike.getLastValidPosOrient(c.at, c.dir);
        expectNear(forwardOf(bike.qOrientation), c.forward, 3e-3f, "forward");
        const float below = c.at.x < 0 ? 0 : groundY(c.at.x, c.at.z); // off the world: 0
        expectNear(bike.position, rqVector3d(c.at.x, below - 45, c.at.z), 0.05f, "position");
        const float len = std::sqrt(bike.qOrientation.S * bike.qOrientation.S +
                                    bike.qOrientation.Axis.x * bike.qOrientation.Axis.x +
                                    bike.qOrientation.Axis.y * bike.qOrientation.Axis.y +
                                    bike.qOrientation.Axis.z * bike.qOrientation.Axis.z);
        EXPECT_NEAR(len, 1.0f, 1e-5f);
    }
}

TEST_F(BikeReset, TheOwnTrailSearchByCrashKind) {
    const rqVector3d middle(11200, 0, 11200);
    // The y of -7 matches neither the ground nor the trail, so a result that carries it can only
    // come from the bike's own position. The x of 17000 falls in the steep part set up below, and
    // a negative x is off the world.
    const rqVector3d level(3000, -7, 3000), steep(17000, -7, 3000), offWorld(-300, -7, 3000);
    // In the collision case the crash lies at entry 0, so entry 5 is exactly 2000 away and is
    // passed over, while entry 6 at 2400 is taken. In the stuck case the crash is at z 13000:
    // entries 0 and 10 are both 2000 away, and entry 11 at z 10600 is the first one past.
    const struct {
        const char* name;
        u32 crashType;
        TrackType track;
        u8 onObject;
        rqVector3d bikePos, crashPos;
        int entry; // trail entry taken; -1 the bike position, -2 the world's middle
    } cases[] = {
        {"off the edge", 4, TRACKTYPE_INDOOR, 0, level, level, -2},
        {"ground crash on an object", 0, TRACKTYPE_INDOOR, 1, level, level, 1},
        {"air crash on steep ground", 1, TRACKTYPE_INDOOR, 0, steep, level, 0},
        {"ground crash off the world", 0, TRACKTYPE_INDOOR, 0, offWorld, level, 0},
        {"ground crash on level ground: where it lies", 0, TRACKTYPE_INDOOR, 0, level, level, -1},
        {"auto-crash ground", 6, TRACKTYPE_INDOOR, 0, level, level, 10},
        {"auto-crash ground in freestyle", 6, TRACKTYPE_FREESTYLE, 0, level, level, -2},
        {"collision: the first entry past 2000", 2, TRACKTYPE_BAJA, 0, level, rqVector3d(5000, -145, 15000),
         6},
        {"stuck: the first entry past 2000", 5, TRACKTYPE_BAJA, 0, level, rqVector3d(5000, -145, 13000), 11},
    };
    setSteep([](float x, float) { return x > 15000; });
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A reset to the middle overwrites the whole trail, so it has to be rebuilt before the
        // next case.
        resetTrail();
        options.trackType = c.track;
        bike.crashType = c.crashType;
        bike.drivingOnObjectMaybe = c.onObject;
        bike.bikePos = c.bikePos;
        bike.crashPos = c.crashPos;
        bike.crashResetDir = rqVector3d(0.6f, 0, -0.8f); // the throw's, kept by the middle reset
        bike.findNonSplineCrashResetPos();
        if (c.entry == -2) {
            expectNear(bike.crashResetPos, middle, 0, "the middle");
            expectNear(bike.bikePos, middle, 0, "the bike too");
            expectNear(bike.crashResetDir, rqVector3d(0.6f, 0, -0.8f), 0, "the caller's direction");
            // The middle reset also rewrites the 30 trail entries, so a later search along the
            // trail cannot lead back to where the bike was before.
            for (int k = 0; k < 30; ++k) {
                expectNear(bike.safePos[k], middle, 0, "trail");
                expectNear(bike.safeDir[k], rqVector3d(0, 0, 1), 0, "trail");
            }
        } else if (c.entry == -1) {
            expectNear(bike.crashResetPos, c.bikePos, 0, "bike position");
            expectNear(bike.crashResetDir, bike.safeDir[0], 0, "newest direction");
        } else {
            expectNear(bike.crashResetPos, bike.safePos[c.entry], 0, "trail entry");
            expectNear(bike.crashResetDir, bike.safeDir[c.entry], 0, "trail entry");
        }
    }
    // No entry farther than 2000 from the crash: the oldest.
    for (rqVector3d& p : bike.safePos) p = rqVector3d(5000, -145, 9000);
    bike.crashType = 3;
    bike.crashPos = rqVector3d(5000, -145, 9500);
    bike.findNonSplineCrashResetPos();
    EXPECT_EQ(bike.crashResetDir.x, 29.0f);
}

TEST_F(BikeReset, AutoCrashGroundIsPassedOverAlongTheTrail) {
    // The map is read as a 16-tile world stretched onto this 4-tile one: world units x 2.
    TerrainMap map(50);
    map.paint(2 * 4800, 2 * 12100, 2 * 5200, 2 * 12700, CTerrainType::autoCrash); // entries 6 and 7
    map.install();
    // These three checks confirm the doubled map coordinates: entries 6 and 7 at z 12600 and 12200
    // are painted, and entry 8 at z 11800 is not.
    ASSERT_EQ(getTerrainTypePtr()->getTypeAtPoint(5000, 12600), CTerrainType::autoCrash);
    ASSERT_EQ(getTerrainTypePtr()->getTypeAtPoint(5000, 12200), CTerrainType::autoCrash);
    ASSERT_NE(getTerrainTypePtr()->getTypeAtPoint(5000, 11800), CTerrainType::autoCrash);
    options.trackType = TRACKTYPE_BAJA;
    bike.crashType = 2;
    bike.crashPos = rqVector3d(5000, -145, 15000); // entry 6 is the first past 2000
    bike.findNonSplineCrashResetPos();
    EXPECT_EQ(bike.crashResetDir.x, 8.0f);
    expectNear(bike.crashResetPos, bike.safePos[8], 0, "entry 8");

    // Every entry on auto-crash ground: the pose the crash kind chose stays.
    map.paint(0, 0, 2 * 22400, 2 * 22400, CTerrainType::autoCrash);
    map.install();
    bike.findNonSplineCrashResetPos();
    EXPECT_EQ(bike.crashResetDir.x, 6.0f);
}

TEST_F(BikeReset, TheLineSearchGoesBackToLevelGround) {
    loadLine();
    const rqVector3d p10 = linePoint(10000), p9 = linePoint(9000), p8 = linePoint(8000);
    // Guards the steep ranges in the table, whose margins of 200 must cover one sampled point
    // without reaching the next.
    ASSERT_GT(p10.x - p8.x, 1500.0f);
    const struct {
        const char* name;
        float wayTime;
        float steepFrom, steepTo; // x range of steep ground
        bool fromTrail;
        rqVector3d want;
    } cases[] = {
        {"level: the point itself", 10000, 0, 0, false, p10},
        {"steep there and 1000 back: 2000 back", 10000, p9.x - 200, p10.x + 200, false, p8},
        {"past the line's end: the newest trail entry", 900000, 0, 0, true, bike.safePos[0]},
        {"steep back to the line's start: the newest trail entry", 10000, 0, p10.x + 200, true,
         bike.safePos[0]},
    };
    options.trackType = TRACKTYPE_OUTDOOR;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        setSteep([&](float x, float) { return x > c.steepFrom && x < c.steepTo; });
        bike.curWayTime = c.wayTime;
        bike.findSplineCrashResetPos();
        expectNear(bike.crashResetPos, c.want, 1e-3f, "position");
        if (c.fromTrail) {
            expectNear(bike.crashResetDir, bike.safeDir[0], 0, "direction");
        } else {
            EXPECT_NEAR(bike.crashResetDir.x, 1.0f, 1e-3f);
            // The product of two vectors is the dot product, so this checks for unit length.
            EXPECT_NEAR(bike.crashResetDir * bike.crashResetDir, 1.0f, 1e-5f);
        }
        // The search steps back in way time but must leave the bike's own progress as it was.
        EXPECT_EQ(bike.curWayTime, c.wayTime);
    }
}

TEST_F(BikeReset, TheResetStepsSidewaysOutOfOtherBikesWay) {
    loadLine();
    options.trackType = TRACKTYPE_INDOOR;
    const rqVector3d p = linePoint(10000);
    rqVector3d d, side;
    {
        rqVector3d q;
        CSplineManager::getSplineManager()->getPoint(10000, WayPoint, q, d);
        rqMathVectorNormalize(&d);
        // A quarter turn in the level plane. For a line along +x the direction (1, 0, 0) gives (0,
        // 0, 1), so positive offsets lie towards +z.
        side = rqVector3d(-d.z, 0, d.x);
    }
    // A bike at 50 is 50 from the spot and 250 from the offset 300, which blocks both, but 350
    // from -300, which is clear. In the last case every multiple of 300 from -1200 to 1200 has a
    // bike within 150, so the search runs out and keeps -1200.
    const struct {
        const char* name;
        std::vector<float> bikesAt; // offsets along the side direction
        float taken;
    } cases[] = {
        {"nobody near", {2000}, 0},
        {"a bike beside the spot", {-100}, 300},
        {"a bike between the spot and 300 aside", {50}, -300},
        {"the last offset when none is clear", {-1050, -450, 150, 750, 1200}, -1200},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<rqVector3d> at;
        for (float o : c.bikesAt) at.push_back(p + side * o);
        otherBikesAt(at);
        // The bike under test sits in slot 0 exactly on the spot, so a search that did not skip it
        // would step aside in every case.
        bike.position = p; // this bike's own position never blocks
        bike.curWayTime = 10000;
        bike.findSplineCrashResetPos();
        expectNear(bike.crashResetPos, p + side * c.taken, 1e-2f, "position");
        expectNear(bike.crashResetDir, d, 1e-5f, "direction unchanged");
    }
}

TEST_F(BikeReset, ACrashZoneResetsAtItsLandingAndTracksChooseTheSearch) {
    loadLine();
    RampPair pair{};
    pair.landing = rqVector3d(7000, -120, 12000);
    pair.dir = rqVector3d(0, 0, -1);
    // The position (1, 2, 3) is a marker written before each call, so finding it afterwards means
    // nothing was placed. The free ride case ends in the middle because crash type 4 sends the
    // own-trail search there.
    const struct {
        const char* name;
        TrackType track;
        u32 cheats;
        u8 cpu;
        bool cleared;
        rqVector3d want;
    } cases[] = {
        {"held pair: its landing", TRACKTYPE_INDOOR, 0, 0, true, pair.landing},
        {"Baja: nothing", TRACKTYPE_BAJA, 0, 0, false, rqVector3d(1, 2, 3)},
        {"free ride: the own trail", TRACKTYPE_INDOOR, 1u << CHEAT_FREE_RIDE, 0, false,
         rqVector3d(11200, 0, 11200)},
        {"free ride is for humans only", TRACKTYPE_INDOOR, 1u << CHEAT_FREE_RIDE, 1, true, pair.landing},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        options.trackType = c.track;
        options._cheatList = c.cheats;
        bike.isCPU = c.cpu;
        bike.crashType = 4;
        bike.crashRampPair = &pair;
        bike.crashResetPos = rqVector3d(1, 2, 3);
        bike.curWayTime = 10000;
        bike.findSplineCrashResetPos();
        expectNear(bike.crashResetPos, c.want, 0, "position");
        // The pair is let go when its landing was used and stays set when another path was taken.
        EXPECT_EQ(bike.crashRampPair, c.cleared ? nullptr : &pair);
    }
}

TEST_F(BikeReset, ResetVarsRestoresTheRidingVariables) {
    // Two different limits, so the filter's starting value shows which one was picked for a human
    // and which for a computer racer.
    bike.attributes.maximumSpeed = 77, bike.attributes.cpuMaximumSpeed = 66;
    bike.bikePitch = 4, bike.bikeRoll = -3, bike.bikeRelativePitch = 2, bike.bikeRelativeRoll = 1;
    bike.curWayTime = 1234;
    bike.throttle = 0.7f, bike.framesInAir = 9, bike.bikeState = 4, bike.bikeStateCounter[16] = 5;
    bike.jumpAssist = 1, bike.nitroState = MID_NITRO, bike.postCrashCounter = 99, bike.linearVelocityMag = 3;
    RampPair pair{};
    bike.crashRampPair = bike.rampPair = &pair;
    bike.linearVelocity = rqVector3d(1, 2, 3);
    for (int i = 0; i < 30; ++i) {
        bike.lastVelocity[i] = bike.lastAngVelocity[i] = rqVector3d(1, 1, 1);
        bike.lastVelocityMag[i] = 5;
    }
    bike.filterSAV.lo0 = bike.leanFilter.lo1 = bike.frictionFilter[1].lo1 = 9;
    // The fields are dirtied once, before the loop. The first pass shows that they are cleared,
    // the second that resetting again gives the same values apart from the speed limit.
    for (u8 cpu : {0, 1}) {
        SCOPED_TRACE(cpu);
        bike.isCPU = cpu;
        bike.resetVars();
        EXPECT_EQ(bike.throttle, 0.0f);
        EXPECT_EQ(bike.framesInAir, 0u);
        EXPECT_EQ(bike.throttleZero, 1.0f);
        EXPECT_EQ(bike.bikeStateCounter[16], -1000);
        EXPECT_EQ(bike.bikeState, 10u);
        // The current and the previous state are set alike, so the first step after a reset does
        // not look like a change of state.
        EXPECT_EQ(bike.lastFrameBikeState, 10u);
        EXPECT_EQ(bike.jumpAssist, 0);
        EXPECT_EQ(bike.nitroState, NO_NITRO);
        EXPECT_EQ(bike.postCrashCounter, 0u);
        EXPECT_EQ(bike.linearVelocityMag, 0.0f);
        EXPECT_EQ(bike.crashRampPair, nullptr);
        EXPECT_EQ(bike.rampPair, nullptr);
        expectNear(bike.linearVelocity, rqVector3d(0, 0, 0), 0, "velocity");
        for (int i = 0; i < 30; ++i) {
            expectNear(bike.lastVelocity[i], rqVector3d(0, 0, 0), 0, "history");
            expectNear(bike.lastAngVelocity[i], rqVector3d(0, 0, 0), 0, "history");
            EXPECT_EQ(bike.lastVelocityMag[i], 0.0f);
        }
        for (int i = 0; i < 5; ++i) {
            // The angle histories are filled with the present angle, not with 0, so comparing old
            // with new gives no jump on the first step.
            EXPECT_EQ(bike.lastBikePitch[i], 4.0f);
            EXPECT_EQ(bike.lastBikeRoll[i], -3.0f);
            EXPECT_EQ(bike.lastBikeRelativePitch[i], 2.0f);
            EXPECT_EQ(bike.lastBikeRelativeRoll[i], 1.0f);
            EXPECT_EQ(bike.lastSuspensionForces[i][1], 100.0f);
        }
        EXPECT_EQ(bike.jumpConsistencyOverHalf, 1);
        EXPECT_EQ(bike.recoverCounter, 1);
        EXPECT_EQ(bike.landingSpeedCounter, 5);
        EXPECT_EQ(bike.throttleWheelieOffCounter, 10);
        EXPECT_EQ(bike.collidedCounter, 40u);
        EXPECT_EQ(bike.bikeLandCounter, 60);
        EXPECT_EQ(bike.abruptVelocityChangeCounter, 300);
        EXPECT_EQ(bike.invulnerabilityCounter, 180);
        EXPECT_EQ(bike.targetRampAngle, 20.0f);
        // The previous way time is brought up to the current one. Had it stayed higher, the next
        // step would look like a drop in way time, which is how a lap is counted.
        EXPECT_EQ(bike.lastWayTime, 1234.0f);
        EXPECT_EQ(bike.filteredMaxSpeed, cpu ? 66.0f : 77.0f);
        EXPECT_EQ(bike.maxSpeedFilter.lo0, bike.filteredMaxSpeed);
        EXPECT_EQ(bike.frictionFilter[1].lo0, 2.0f);
        EXPECT_EQ(bike.frictionFilter[1].lo1, 0.0f);
        EXPECT_EQ(bike.filterSAV.lo0, 0.0f);
        EXPECT_EQ(bike.leanFilter.lo1, 0.0f);
    }
}

// While the bike is crashing, setStartPos must return before it touches anything, so both the
// throttle and the marker position survive.
TEST_F(BikeReset, PuttingACrashingBikeDownChangesNothing) {
    bike.crashing = 1;
    bike.throttle = 0.5f;
    bike.position = rqVector3d(1, 2, 3);
    bike.setStartPos(rqVector3d(5000, 0, 5000), rqVector3d(0, 0, 1));
    EXPECT_EQ(bike.throttle, 0.5f);
    expectNear(bike.position, rqVector3d(1, 2, 3), 0, "position");
}

} // namespace
