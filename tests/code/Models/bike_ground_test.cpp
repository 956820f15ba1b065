// Ground sensing on a hand-made world: clearances of the two wheels (touching, on an object, tiny mode,
// off the world), the attitude of bike and terrain on planes and valleys, the crash box on its side and
// upright, and the crash-zone pair a reset will use.
#include "Physics/TerrainType.h"
#include "tests/code/Models/bike_world.h"

#include <cmath>

namespace {

using BikeGround = BikeWorld;

// Contact and height are set independently of each other. A touching wheel above the terrain must
// be standing on something else, so its clearance reads 0, while a wheel sunk into the ground
// keeps its negative value.
TEST_F(BikeGround, WheelClearancesAndObjectRiding) {
    const struct {
        const char* name;
        float frontAbove, backAbove;
        bool frontTouch, backTouch, tiny;
        // The levels are signed, but minDist is the smaller of the two clearances after clamping
        // at 0. With -4 and 20 the lowest level is -4 and minDist is 0.
        float level0, level1, minLevel, maxLevel, minDist;
        // Contact 40 above the terrain sets just the first flag, contact 80 above sets both.
        // Without contact neither is set, however high the wheel hangs.
        u8 maybe, onObject;
    } cases[] = {
        {"resting 3 in the ground", -3, -3, true, true, false, -3, -3, -3, -3, 0, 0, 0},
        {"touching 40 up (a box)", 40, 0, true, true, false, 0, 0, 0, 0, 0, 1, 0},
        {"touching 80 up", 80, 0, true, true, false, 0, 0, 0, 0, 0, 1, 1},
        {"touching 80 up, the other hanging", 80, 30, true, false, false, 0, 30, 0, 30, 0, 1, 1},
        {"in the air", 50, 20, false, false, false, 50, 20, 20, 50, 20, 0, 0},
        {"in the air, front in the ground", -4, 20, false, false, false, -4, 20, -4, 20, 0, 0, 0},
        {"hanging 40 up is no object", 40, 40, false, false, false, 40, 40, 40, 40, 40, 0, 0},
        {"tiny mode: 23 more", 10, 10, false, false, true, 33, 33, 33, 33, 33, 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        options._cheatList = c.tiny ? 1u << CHEAT_TINY : 0u;
        placeWheels(3000, 3000, c.frontAbove, c.backAbove);
        bike.wheelInfo[0].m_isInContact = c.frontTouch;
        bike.wheelInfo[1].m_isInContact = c.backTouch;
        setAxes(rqVector3d(0, 0, 1), rqVector3d(0, -1, 0), rqVector3d(1, 0, 0));
        bike.bikeTerrainInfo();
        EXPECT_NEAR(bike.distToGroundLevel[0], c.level0, 1e-3f);
        EXPECT_NEAR(bike.distToGroundLevel[1], c.level1, 1e-3f);
        EXPECT_NEAR(bike.distToGround[0], std::max(c.level0, 0.0f), 1e-3f);
        EXPECT_NEAR(bike.distToGround[1], std::max(c.level1, 0.0f), 1e-3f);
        EXPECT_NEAR(bike.minDistToGroundLevel, c.minLevel, 1e-3f);
        EXPECT_NEAR(bike.maxDistToGroundLevel, c.maxLevel, 1e-3f);
        EXPECT_NEAR(bike.minDistToGround, c.minDist, 1e-3f);
        EXPECT_EQ(bike.drivingOnObjectMaybe, c.maybe);
        EXPECT_EQ(bike.drivingOnObject, c.onObject);
        // With y pointing down, adding 23 lowers the ground seen by the wheel, which is why a
        // clearance of 10 becomes 33 in tiny mode.
        EXPECT_NEAR(bike.heightAtWheel[1], kGroundY + (c.tiny ? 23 : 0), 1e-3f);

        // The crash update's wheel distances agree, and touch no normal, height or object flag.
        const float level0 = bike.distToGroundLevel[0], level1 = bike.distToGroundLevel[1];
        // Values the ground query would not produce, planted so that any write by the next call
        // shows up.
        bike.wheelNormVec[0] = rqVector3d(7, 7, 7);
        bike.heightAtWheel[0] = 5;
        bike.findDistancesToGround();
        EXPECT_EQ(bike.distToGroundLevel[0], level0);
        EXPECT_EQ(bike.distToGroundLevel[1], level1);
        EXPECT_EQ(bike.wheelNormVec[0].x, 7.0f);
        EXPECT_EQ(bike.heightAtWheel[0], 5.0f);
        EXPECT_EQ(bike.drivingOnObject, c.onObject);
    }
}

TEST_F(BikeGround, RidingOnAnObjectCountsWhileAccelerating) {
    placeWheels(3000, 3000, 80, 80);
    bike.wheelInfo[0].m_isInContact = bike.wheelInfo[1].m_isInContact = true;
    setAxes(rqVector3d(0, 0, 1), rqVector3d(0, -1, 0), rqVector3d(1, 0, 0));
    // The counter goes up by one per call while the accelerate bit is set, so two calls give 2.
    // One call without that bit puts it back to 0, although both wheels still stand 80 up.
    bike.bikePacket = 1u << BIKEACTION_ACCEL;
    bike.bikeTerrainInfo();
    bike.bikeTerrainInfo();
    EXPECT_EQ(bike.drivingOnObjectCounter, 2);
    bike.bikePacket = 1u << BIKEACTION_BRAKE;
    bike.bikeTerrainInfo();
    EXPECT_EQ(bike.drivingOnObjectCounter, 0);
}

TEST_F(BikeGround, OffTheWorldTheGroundIsZeroAndTheNormalStays) {
    // A negative x lies outside the world. The rear wheel's y is then set by hand, because its
    // clearance is now measured from y = 0: 200 up less the 36 to the bottom of the wheel gives
    // 164.
    placeWheels(-500, 3000, 0, 0);
    bike.wheelPos[1].y = -200; // 164 above y = 0
    // A unit normal leaning to the right, as on ground that falls to that side. Its angle from
    // straight up is atan(0.6 / 0.8) = 36.87 degrees, and falling to the right counts as negative
    // roll.
    bike.wheelNormVec[1] = rqVector3d(0.6f, -0.8f, 0);
    setAxes(rqVector3d(0, 0, 1), rqVector3d(0, -1, 0), rqVector3d(1, 0, 0));
    bike.bikeTerrainInfo();
    EXPECT_NEAR(bike.distToGroundLevel[1], 164.0f, 1e-3f);
    EXPECT_EQ(bike.heightAtWheel[1], 0.0f);
    EXPECT_EQ(bike.wheelNormVec[1].x, 0.6f);
    EXPECT_NEAR(bike.terrainRoll, -36.87f, 0.02f); // from the kept normal
}

// Each row pairs a ground shape with a bike attitude. Terrain angles come from the ground alone
// and bike angles from the axes alone, so a row that tilts one expects 0 for the other.
TEST_F(BikeGround, AttitudeOfBikeAndTerrain) {
    const float s20 = std::sin(20 / kDeg), c20 = std::cos(20 / kDeg), s30 = 0.5f, c30 = std::sqrt(0.75f);
    const float s60 = std::sqrt(0.75f), c60 = 0.5f;
    const rqVector3d f0(0, 0, 1), u0(0, -1, 0), r0(1, 0, 0);
    // Ground shapes: rise per 50-unit cell forward (along z) before and after z = 3100, and sideways.
    const struct {
        const char* name;
        // A rise of 8.8 per 50 is atan(0.176), about 10 degrees; 5.3 gives about 6 and 18.2 about
        // 20.
        float riseBack, riseFront, riseSide;
        rqVector3d f, u, r;
        // Index 0 is the front wheel and 1 the rear. Slopes of the same sign are averaged, (10 +
        // 6) / 2 = 8, but in the valley the rear slope of -6 is taken instead of the mean of 2.
        // Roll is positive when the right side is higher, for terrain and bike alike.
        float pitch0, pitch1, avg, roll, bikePitch, bikeRoll;
        // These flags describe the terrain, not the bike: they stay 1 with the nose up 60 or
        // upside down. A slope of 10 degrees still counts as level and one of 20 does not.
        u8 levelPitch, levelRoll;
    } cases[] = {
        {"level on flat ground", 0, 0, 0, f0, u0, r0, 0, 0, 0, 0, 0, 0, 1, 1},
        {"uphill", 8.8f, 8.8f, 0, f0, u0, r0, slopeDeg(8.8f), slopeDeg(8.8f), slopeDeg(8.8f), 0, 0, 0, 1, 1},
        {"valley: +10 front, -6 rear gives the rear", -5.3f, 8.8f, 0, f0, u0, r0, slopeDeg(8.8f),
         -slopeDeg(5.3f), -slopeDeg(5.3f), 0, 0, 0, 1, 1},
        {"+10 and +6 give their mean", 5.3f, 8.8f, 0, f0, u0, r0, slopeDeg(8.8f), slopeDeg(5.3f),
         (slopeDeg(8.8f) + slopeDeg(5.3f)) / 2, 0, 0, 0, 1, 1},
        {"steep uphill", 18.2f, 18.2f, 0, f0, u0, r0, slopeDeg(18.2f), slopeDeg(18.2f), slopeDeg(18.2f), 0, 0,
         0, 0, 1},
        {"side slope rising to the right", 0, 0, 18.2f, f0, u0, r0, 0, 0, 0, slopeDeg(18.2f), 0, 0, 1, 0},
        {"nose up 20", 0, 0, 0, rqVector3d(0, -s20, c20), rqVector3d(0, -c20, -s20), r0, 0, 0, 0, 0, 20, 0, 1,
         1},
        {"nose down 20", 0, 0, 0, rqVector3d(0, s20, c20), rqVector3d(0, -c20, s20), r0, 0, 0, 0, 0, -20, 0,
         1, 1},
        {"nose up 60: heading from the up axis", 0, 0, 0, rqVector3d(0, -s60, c60), rqVector3d(0, -c60, -s60),
         r0, 0, 0, 0, 0, 60, 0, 1, 1},
        {"rolled 30", 0, 0, 0, f0, rqVector3d(-s30, -c30, 0), rqVector3d(c30, -s30, 0), 0, 0, 0, 0, 0, 30, 1,
         1},
        {"upside down", 0, 0, 0, f0, rqVector3d(0, 1, 0), rqVector3d(-1, 0, 0), 0, 0, 0, 0, -180, 0, 1, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        setGround([&](float x, float z) {
            const float dz = (z - 3100) / 50, dx = (x - 3000) / 50;
            // The rises are subtracted because higher ground has a smaller y. The forward slope
            // changes at z = 3100, where both halves meet at kGroundY, so there is a bend but no
            // step.
            return kGroundY - (dz < 0 ? c.riseBack : c.riseFront) * dz - c.riseSide * dx;
        });
        placeWheels(3025, 3025, 0, 0);
        setAxes(c.f, c.u, c.r);
        bike.bikeTerrainInfo();
        EXPECT_NEAR(bike.terrainPitch[0], c.pitch0, 0.02f);
        EXPECT_NEAR(bike.terrainPitch[1], c.pitch1, 0.02f);
        EXPECT_NEAR(bike.terrainPitchAvg, c.avg, 0.02f);
        EXPECT_NEAR(bike.terrainRoll, c.roll, 0.02f);
        EXPECT_NEAR(bike.bikePitch, c.bikePitch, 0.02f);
        EXPECT_NEAR(bike.bikeRoll, c.bikeRoll, 0.02f);
        // A plain difference, terrain minus bike, with no wrapping: the upside-down row has 0 -
        // (-180) = 180.
        EXPECT_NEAR(bike.bikeRelativePitch, c.avg - c.bikePitch, 0.03f);
        EXPECT_NEAR(bike.bikeRelativeRoll, c.roll - c.bikeRoll, 0.03f);
        EXPECT_EQ(bike.levelPitch, c.levelPitch);
        EXPECT_EQ(bike.levelRoll, c.levelRoll);
        EXPECT_EQ(bike.levelGround, c.levelPitch && c.levelRoll);
        EXPECT_FALSE(std::isnan(bike.bikePitch) || std::isnan(bike.terrainPitchAvg));
    }
}

TEST_F(BikeGround, TheAngleHistoriesKeepFive) {
    placeWheels(3025, 3025, 0, 0);
    // Six samples for five slots, so the first one, 0, must have dropped out by the end.
    const float pitches[6] = {0, 10, 20, 30, 40, 50};
    for (float p : pitches) {
        const float s = std::sin(p / kDeg), c = std::cos(p / kDeg);
        setAxes(rqVector3d(0, -s, c), rqVector3d(0, -c, -s), rqVector3d(1, 0, 0));
        bike.bikeTerrainInfo();
    }
    // Slot 0 holds the newest sample: 50, 40, 30, 20, 10. On flat ground the relative pitch is the
    // same with the sign turned.
    for (int i = 0; i < 5; ++i) {
        EXPECT_NEAR(bike.lastBikePitch[i], 50.0f - 10 * i, 0.02f) << i;
        EXPECT_NEAR(bike.lastBikeRelativePitch[i], -(50.0f - 10 * i), 0.02f) << i;
        EXPECT_NEAR(bike.lastBikeRoll[i], 0.0f, 0.02f) << i;
    }
}

// Each pose is sampled twice. The first call measures and sorts the eight corners by distance, and
// the second turns the distances left by the first into ground flags, so the order of the calls
// matters.
TEST_F(BikeGround, TheCrashBoxOnItsSideAndUpright) {
    bike.wheelBase = 168;
    bike.bikeLength = 240;
    bike.crashState = 3;
    const struct {
        const char* name;
        rqVector3d u, r;
        // y grows downwards, so this is positive: the half width 29 when lying on the side, the
        // half height 60 when standing.
        float lowest; // lowest corner's y offset from the box centre
        // Corners 0 to 3 are the upper ones and 4 to 7 the lower; 0, 1, 4 and 5 are on the right.
        // Lying on the right side brings those four down, standing upright brings down 4 to 7.
        int nearest[4];
        u8 valid;
    } cases[] = {
        {"flat on its right side", rqVector3d(1, 0, 0), rqVector3d(0, 1, 0), 29, {0, 1, 4, 5}, 1},
        {"standing upright", rqVector3d(0, -1, 0), rqVector3d(1, 0, 0), 60, {4, 5, 6, 7}, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        setAxes(rqVector3d(0, 0, 1), c.u, c.r);
        // Box centre: 5 below the ground with its lowest corners.
        const rqVector3d centre(3000, kGroundY - c.lowest + 5, 3000);
        // The box centre lies 84 - 10 = 74 ahead of bikePos and 30 above it along the bike's own
        // axes, so bikePos is worked back from the wanted centre.
        bike.bikePos = centre - bike.forwardDir * (0.5f * 168 - 10) - bike.upDir * 30;
        // Zero is not below the ground, so the first sample must flag no corner, even though four
        // are 5 deep by then. Distances left from the previous pose would set flags here.
        for (float& d : bike.crashCornerDistToGround) d = 0;
        bike.crashOnGroundCounter = 0;
        bike.linearVelocityMag = 0.5f;
        bike.crashFindDistancesToGround();

        EXPECT_EQ(bike.validCrashRestPos, c.valid);
        EXPECT_NEAR(bike.crashDistToGround, -5.0f, 1e-3f);
        EXPECT_EQ(bike.crashOnGround, 1);
        EXPECT_EQ(bike.crashMoving, 0);
        EXPECT_EQ(bike.crashOnGroundCounter, 1);
        for (int k = 0; k < 8; ++k) {
            // The slots are sorted nearest first, so a slot number says nothing about which corner
            // it holds.
            if (k) { EXPECT_LE(bike.crashCornerDistToGround[k - 1], bike.crashCornerDistToGround[k]); }
            EXPECT_EQ(bike.crashCornerOnGround[k], 0) << k; // from the previous sample
            EXPECT_NEAR(bike.crashCornerDistToGround[k], kGroundY - bike.crashCorner[k].y, 1e-3f);
        }
        // The four nearest slots hold the expected corners (any order among equals).
        for (int m = 0; m < 4; ++m) {
            bool found = false;
            for (int k : c.nearest) {
                // Positions are compared instead of indexes, since the four lowest corners are
                // equally deep and may come in any order. The signs rebuild corner k from the half
                // sizes 60, 110 and 29.
                const rqVector3d& want = bike.crashCorner[m];
                const float sUp = k < 4 ? 1.0f : -1.0f,
                            sF = (k == 0 || k == 3 || k == 4 || k == 7) ? 1.0f : -1.0f,
                            sR = (k == 0 || k == 1 || k == 4 || k == 5) ? 1.0f : -1.0f;
                const rqVector3d at = centre + bike.upDir * (60 * sUp) + bike.forwardDir * (110 * sF) +
                                      bike.rightDir * (29 * sR);
                found |=
                    std::fabs(at.x - want.x) + std::fabs(at.y - want.y) + std::fabs(at.z - want.z) < 1e-2f;
            }
            EXPECT_TRUE(found) << "slot " << m;
        }

        // The next sample flags the slots that were below the ground; moving fast counts as moving.
        bike.linearVelocityMag = 2.0f;
        bike.crashFindDistancesToGround();
        // Slots 0 to 3 were at -5 in the first sample and are flagged now; the last slot was above
        // the ground and stays clear.
        for (int m = 0; m < 4; ++m) EXPECT_EQ(bike.crashCornerOnGround[m], 1) << m;
        EXPECT_EQ(bike.crashCornerOnGround[7], 0);
        EXPECT_EQ(bike.crashOnGroundCounter, 2);
        EXPECT_EQ(bike.crashMoving, 1);
    }
    // High above the ground the counter starts again; riding (and the world-edge throw) clears the flags.
    bike.bikePos.y -= 1000;
    bike.crashFindDistancesToGround();
    EXPECT_EQ(bike.crashOnGroundCounter, 0);
    EXPECT_EQ(bike.crashOnGround, 0);
    // In these two states nothing is measured: the planted distance of 12 survives, while the
    // flags and the counter are cleared.
    for (u32 state : {0u, 1u}) {
        bike.crashState = state;
        bike.crashOnGround = bike.crashMoving = 1;
        bike.crashOnGroundCounter = 7;
        bike.crashDistToGround = 12;
        bike.crashFindDistancesToGround();
        EXPECT_EQ(bike.crashOnGround, 0);
        EXPECT_EQ(bike.crashMoving, 0);
        EXPECT_EQ(bike.crashOnGroundCounter, 0);
        EXPECT_EQ(bike.crashDistToGround, 12.0f);
    }
}

// A pair is picked up at the start of a zone and dropped near its end or well past it. The rows
// check each limit from both sides, starting with and without a held pair.
TEST_F(BikeGround, TheCrashZonePairIsHeldAcrossTheZone) {
    CRamps* ramps = getRampsPtr();
    RampPair near{}, far{};
    // The bike stands about 224 from this takeoff and more than 11000 from the other, so this is
    // the pair to be picked.
    near.takeoff = rqVector3d(1000, 0, 1000), near.wayTime = 10000, near.wayTime2 = 20000;
    far.takeoff = rqVector3d(9000, 0, 9000), far.wayTime = 50000, far.wayTime2 = 60000;
    ramps->crashRampPairSets = {near, far};
    // Points into the set itself, so the set is filled first and left alone afterwards. The checks
    // compare addresses: picking the other pair would fail.
    RampPair* held = &ramps->crashRampPairSets[0];
    bike.bikePos = rqVector3d(1200, 0, 1100);
    const struct {
        const char* name;
        TrackType track;
        u32 terrain;
        // At a zone start it is compared with the pair's wayTime: 13900 is 3900 from 10000 and
        // accepted, 14100 is 4100 away and refused. At a zone end it is compared with wayTime2:
        // 16100 is 3900 short of 20000 and drops the pair, 15900 is 4100 short and keeps it.
        float wayTime;
        bool heldBefore, heldAfter;
    } cases[] = {
        {"zone begin: the nearest pair", TRACKTYPE_INDOOR, CTerrainType::crash_begin, 11000, false, true},
        {"zone begin outdoors", TRACKTYPE_OUTDOOR, CTerrainType::crash_begin, 13900, false, true},
        {"zone begin far from its way time", TRACKTYPE_INDOOR, CTerrainType::crash_begin, 14100, false,
         false},
        {"zone begin, held", TRACKTYPE_INDOOR, CTerrainType::crash_begin, 12000, true, true},
        {"zone end near its way time: dropped", TRACKTYPE_INDOOR, CTerrainType::crash_end, 16100, true,
         false},
        {"zone end early: held", TRACKTYPE_INDOOR, CTerrainType::crash_end, 15900, true, true},
        {"ground up to 2000 past the end: held", TRACKTYPE_INDOOR, CTerrainType::hardpack, 22000, true, true},
        {"ground past that: dropped", TRACKTYPE_INDOOR, CTerrainType::hardpack, 22001, true, false},
        {"Baja: never changed", TRACKTYPE_BAJA, CTerrainType::crash_begin, 11000, false, false},
        {"Baja: never dropped", TRACKTYPE_BAJA, CTerrainType::hardpack, 99000, true, true},
        {"freestyle: never changed", TRACKTYPE_FREESTYLE, CTerrainType::crash_begin, 11000, false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        options.trackType = c.track;
        bike.crashTerrainType = c.terrain;
        bike.curWayTime = c.wayTime;
        // Set anew for each row, so that no result carries over from the row before.
        bike.crashRampPair = c.heldBefore ? held : nullptr;
        bike.crashResetPoints();
        EXPECT_EQ(bike.crashRampPair, c.heldAfter ? held : nullptr);
    }
}

} // namespace
