// The riding bike's crash tests: abrupt changes of speed or spin, the stuck and sunk tests, the ground
// attitude, impact and skid factors, the pitch limits in the air, and leaving the playable area. Each test
// compares its factors against the rider's stability and asks startCrash for a crash of its kind.
// World units, y down (up = (0, -1, 0)); kit units per second; attitude angles in degrees.
#include "GameOptions.h"
#include "Models/BikeSuspension.h"
#include "Models/HavokBike.h"
#include "Models/HavokBikeCrash.h"
#include "Physics/TerrainType.h"
#include "RqGame.h"
#include "base/x_math.h"
#include "world/SubtileModel.h"
#include "world/WorldModel.h"

#include <cstring>

namespace {

bool hasBit(u32 word, int bit) { return (word >> bit) & 1u; }

TrackType trackType() { return CRqGame::gameOptions ? CRqGame::gameOptions->trackType : TRACKTYPE_BAJA; }

rqVector3d unit(rqVector3d v) {
    rqMathVectorNormalize(&v);
    return v;
}

rqVector3d flatUnit(rqVector3d v) {
    v.y = 0;
    return unit(v);
}

// The rider's stability of this step: the rating, a computer rider's scale, less under nitro.
f32 stabilityOf(const HavokBike* b) {
    // Factors crash the bike when they reach this value, so a smaller one crashes sooner.
    // Stability 1 with a computer scale of 1.5 under nitro gives 1.2.
    f32 S = b->attributes.stability;
    if (b->isCPU) S *= b->cpuCrashScale;
    if (b->nitroState != NO_NITRO) S *= 0.8f;
    return S;
}

} // namespace

// The result is abruptVelocityChangeCounter: it grows by one a call and falls to 0 on an abrupt
// change of speed or spin, so a small value means a recent jolt. No crash is requested here.
void HavokBike::checkForAbruptVelocityChange() {
    if (crashState != 0) return;
    abruptVelocityChangeCounter += 1;
    f32 r = x_fabs(bikeRoll) / 55.0f;
    if (r > 1) r = 1;
    // Lean lowers the tolerated change: at 22 degrees the scale is 0.6, which a human bike uses
    // and a computer bike raises to its floor of 0.75.
    f32 leanStabilityScale = 1 - r;
    const f32 floor = isCPU ? 0.75f : 0.4f;
    if (leanStabilityScale < floor) leanStabilityScale = floor;

    const rqVector3d N = unit(linearVelocity);
    const f32 v = linearVelocity * N;
    f32 d = 0;
    for (const rqVector3d& last : lastVelocity) {
        // Stored velocities are measured along the present direction, so a turn counts too: 20
        // forward now against 20 sideways earlier is a change of 20.
        const f32 change = x_fabs(last * N - v);
        if (change > d) d = change;
    }
    if (hasBit(flags, BIKE_POWERSLIDE_LEFT) || hasBit(flags, BIKE_POWERSLIDE_RIGHT))
        d += 16.203703f; // 17.5 / 1.08
    else if (linearVelocityMag < 0.9259259f)
        d += 2.3148148f; // 2.5 / 1.08
    if (d >= attributes.objectDeltaSpeedTolerance * leanStabilityScale / 2.16f)
        abruptVelocityChangeCounter = 0;

    if (!chassis) return;
    const Havok::Vector3& w = chassis->m_angularVelocity;
    f32 spin = 0;
    for (const rqVector3d& last : lastAngVelocity) {
        const f32 s = x_fabs(w.x - last.x) + x_fabs(w.y - last.y) + x_fabs(w.z - last.z);
        if (s > spin) spin = s;
    }
    if (spin >= 13.888888f) abruptVelocityChangeCounter = 0; // 15 / 1.08
}

// Requests types 5 and 6, which startCrash accepts despite the invincible cheat. If the first
// request is accepted, the second returns early there, since crashState is no longer 0.
void HavokBike::alwaysCrash() {
    const f32 s = attributes.stabilityScale * (nitroState != NO_NITRO ? 1.1f : 1.0f);

    bool stuck = static_cast<u32>(notAbleToMove) > static_cast<u32>(60.0f * (4.0f * s));
    if (isCPU && sameWayTimeCounter >= static_cast<s32>(60.0f * (5.0f * s))) stuck = true;
    const f32 R = 100.0f * (m_wheels ? m_wheels->m_wheelsRadius[1] : 0.0f);
    // With a rear radius of 0.3, R is 30: one wheel at -54 or lower, or both at -25 or lower,
    // count as stuck at once. Shallower sinking, below -18, has to last 180 calls in a row.
    const f32 deep = -1.5f * R / 0.833335f;
    if (distToGroundLevel[0] <= deep || distToGroundLevel[1] <= deep ||
        (distToGroundLevel[0] <= -0.833335f * R && distToGroundLevel[1] <= -0.833335f * R))
        stuck = true;
    if (distToGroundLevel[0] < -17.999964f || distToGroundLevel[1] < -17.999964f)
        undergroundCounter += 1;
    else
        undergroundCounter = 0;
    if (undergroundCounter >= 180) stuck = true;
    if (stuck) startCrash(5);

    if (terrainType == CTerrainType::autoCrash && wheelInfo[0].m_isInContact && wheelInfo[1].m_isInContact)
        startCrash(6);
}

// Fills 17 factors and requests one crash of type 0 when one of them reaches the stability S.
// Graded factors grow with speed or angle, while yes-or-no limits store S itself and so trip
// whatever the rating. Unused factors stay 0, so S has to be above 0.
void HavokBike::groundCrash() {
    const TrackType track = trackType();
    f32 terrainImpactScale = track == TRACKTYPE_BAJA ? 0.8f : track == TRACKTYPE_FREESTYLE ? 0.725f : 1.0f;
    f32 suspensionMax = 900;
    const f32 S = stabilityOf(this);
    f32 s = attributes.stabilityScale;
    f32 inv = attributes.invStabilityScale;
    if (nitroState != NO_NITRO) {
        terrainImpactScale *= 0.7f;
        suspensionMax = 1300;
        s *= 1.2f;
        inv *= 0.8f;
        // Keeps the velocity change test below in its countdown branch, so factor 2 stays 0 under
        // nitro.
        changeInVelCounter = 1;
    }

    const rqVector3d L = unit(lastLinearVelocity), N = unit(linearVelocity);
    const rqVector3d Lf = flatUnit(L), Ff = flatUnit(forwardDir);
    const bool front = wheelInfo[0].m_isInContact, rear = wheelInfo[1].m_isInContact;
    const rqVector3d terrainNorm = rear && !front   ? wheelNormVec[1]
                                   : front && !rear ? wheelNormVec[0]
                                                    : (wheelNormVec[0] + wheelNormVec[1]) * 0.5f;

    f32 minPitch = bikePitch, maxPitch = bikePitch;
    f32 minRelPitch = bikeRelativePitch, maxRelPitch = bikeRelativePitch;
    f32 maxRelRoll = x_fabs(bikeRelativeRoll);
    for (int i = 0; i < 5; ++i) {
        if (lastBikePitch[i] < minPitch) minPitch = lastBikePitch[i];
        if (lastBikePitch[i] > maxPitch) maxPitch = lastBikePitch[i];
        if (lastBikeRelativePitch[i] < minRelPitch) minRelPitch = lastBikeRelativePitch[i];
        if (lastBikeRelativePitch[i] > maxRelPitch) maxRelPitch = lastBikeRelativePitch[i];
        if (x_fabs(lastBikeRelativeRoll[i]) > maxRelRoll) maxRelRoll = x_fabs(lastBikeRelativeRoll[i]);
    }
    const bool straight = !hasBit(bikePacket, BIKEACTION_LEFT_POWERSLIDE_BRAKE) &&
                          !hasBit(bikePacket, BIKEACTION_RIGHT_POWERSLIDE_BRAKE) &&
                          bikeStateCounter[7] < -30 && bikeStateCounter[8] < -30;
    const bool onObject = drivingOnObject != 0;
    const bool cheat = cheats.flubberTires || cheats.extraTorque;
    const bool landed = hasBit(flags, BIKE_LAND);
    const bool both = front && rear;
    // One less the cosine of the angle between flat travel and flat heading: 0 when the bike moves
    // where it points, 1 at 90 degrees, 2 going backwards.
    const f32 skid = 1 - Lf * Ff;

    f32 factor[17] = {};
    landingImpactScale = 0;
    if (!onObject && !cheat && (distToGround[1] <= 0 || distToGround[0] <= 0 || landed)) {
        // The part of the last velocity that ran against the ground normal. On a Baja track
        // without nitro, 16.2 gives factor 1 the value 0.8 * 0.5 = 0.4 and landingImpactScale the
        // unweighted 0.5.
        const f32 v = lastLinearVelocity * (terrainNorm * -1.0f);
        factor[1] = terrainImpactScale * v / 32.407406f; // 35 / 1.08
        f32 impact = v / 32.407406f;
        landingImpactScale = impact < 0 ? 0 : impact > 1 ? 1 : impact;
    }
    if (!crashLand && !landed && !onObject && !cheat) {
        // Once the countdown is over, two velocities of 20 that differ by 60 degrees give 0.5 *
        // 400 / 1157.4 = 0.17, times stabilityChangeInVel.
        if (changeInVelCounter > 0)
            changeInVelCounter -= 1;
        else
            factor[2] = attributes.stabilityChangeInVel * (1 - L * N) * lastLinearVelocityMag *
                        linearVelocityMag / 1157.4073f; // 1250 / 1.08
    }
    if (straight && movingForward) factor[3] = (lastLinearVelocityMag / 23.148148f) * inv * 0.5f * skid;
    if (crashLand && !onObject) {
        f32 speed = lastLinearVelocityMag / 20.833332f;
        if (speed > 1) speed = 1;
        // The roll that fills this factor widens from 60 to 75 degrees with speed: 45 degrees at
        // half of the full speed is 45 / 67.5 = 0.67.
        f32 roll = maxRelRoll / (60 + 15 * speed);
        if (roll > 1) roll = 1;
        factor[4] = inv * roll;
        factor[5] = inv * maxRelPitch / 45;
    }
    // The attitude limits hold on the ground; in the air the wider limits of inAirCrash decide.
    const bool touching = front || rear;
    if (!onObject && touching && (minPitch < -88 * s || (both && minRelPitch < -70 * s))) factor[0] = S;
    if (!onObject && touching && (maxPitch > 88 * s || (both && maxRelPitch > 80 * s))) factor[6] = S;
    if (crashLand && !onObject && straight) {
        if (movingForward) factor[7] = (lastLinearVelocityMag / 18.518518f) * inv * 0.5f * skid;
        if (x_fabs(bikeRelativeRoll) > 50 * s) factor[8] = S;
    }
    if (landed && !onObject) {
        // The same skid weighs more here than in factors 3 and 7: at speed 13.89, 90 degrees and
        // inv 1 those are 0.3 and 0.375, this one 1.
        if (straight && movingForward) factor[9] = (lastLinearVelocityMag / 13.888888f) * inv * skid;
        factor[10] = (linearVelocityMag / 27.777777f) * inv * x_fabs(eventFromStartAngle) / 45;
        if (stuntCrashFlag && lastFramesInAir >= 31) factor[11] = S;
        if (m_suspension && m_suspension->wheelForceActual &&
            m_suspension->wheelForceActual[0] + m_suspension->wheelForceActual[1] > suspensionMax)
            factor[12] = S;
    }

    if (onObject) {
        sideOfSteepHillCounter = 0;
        frontOfSteepHillCounter = 0;
    } else {
        if (minDistToGround < 100 && x_fabs(fRightDir * wheelNormVec[0]) > 0.9f)
            sideOfSteepHillCounter += 1;
        else
            sideOfSteepHillCounter = 0;
        // Between 50 and 60 degrees, times s, the counter holds its value, so a slope wavering
        // around 60 does not restart it.
        if (track != TRACKTYPE_FREESTYLE) {
            if (terrainPitchAvg > 60 * s)
                frontOfSteepHillCounter += 1;
            else if (terrainPitchAvg < 50 * s)
                frontOfSteepHillCounter = 0;
        }
    }
    if (sideOfSteepHillCounter > 10 * s) factor[13] = S;
    if (frontOfSteepHillCounter >= 21) factor[14] = S;
    if (bikeLandCounter < 10 && !levelPitch && !movingForward && linearVelocityMag > 20 * s / 2.16f)
        factor[15] = S;
    if (nitroState == NO_NITRO && !cheat && bikeLandCounter < 10 && linearVelocity * upDir > 25 * s / 2.16f)
        factor[16] = S;

    for (f32 f : factor)
        if (f >= S) {
            startCrash(0);
            return;
        }
}

void HavokBike::inAirCrash() {
    if (!inAir) return;
    const f32 a = x_fabs(bikeRoll);
    // The limits widen as the bike rolls: with no roll a pitch of 120 crashes, while at 60 degrees
    // of roll the limit is 150 and the same pitch passes.
    const f32 bikeMaxPitch = getSlopePoint(0, 110, 60, 150, 90, 150, a);
    const f32 bikeMinPitch = getSlopePoint(0, 100, 60, 130, 100, 130, a);
    if (bikePitch > bikeMaxPitch || bikePitch < -bikeMinPitch) startCrash(1);
}

void HavokBike::checkForWorldEdgeCrash() {
    if (crashState == 1) {
        worldEdgeThrow();
        return;
    }
    const f32 W = static_cast<f32>(CWorldModel::worldWidthInTiles * 224 * CSubtileModel::gridSize);
    if (crashState == 0 && (bikePos.x < 200 || bikePos.x > W - 200 || bikePos.z < 200 || bikePos.z > W - 200))
        worldEdgeCrash = 1;
    if (crashState != 0 || !worldEdgeCrash) return;
    worldEdgeCrash = 0;

    // The tag goes straight to the other bike of the pair.
    if (bikecrash::dropTag(this))
        if (HavokBike* other = CRqGame::bike[(bikeIndex ^ 1u) & 7u]) {
            // Flipping the lowest index bit pairs 0 with 1 and 2 with 3. dropTag has already set
            // whosIt to -1, so with no other bike the tag stays free. The start time is set now
            // because dropTag later subtracts it.
            other->bikeStats.startTimeIt = globalTime;
            CRqGame::whosIt = static_cast<s32>(other->bikeStats.index);
        }

    const CGameOptions* options = CRqGame::gameOptions;

    const TrackType track = trackType();
    // Without options trackType() answers Baja, so the throw branch below is taken even though
    // this is false.
    const bool throwArena =
        options && track == TRACKTYPE_FREESTYLE &&
        (std::strstr(options->WorldFile, "f03") || std::strstr(options->WorldFile, "f04"));
    if (track == TRACKTYPE_BAJA || throwArena) {
        // State 1 makes startCrash refuse requests and sends the next call of this method to
        // worldEdgeThrow.
        crashState = 1;
        worldEdgeCrashState = 0;
    } else if (track == TRACKTYPE_FREESTYLE) {
        // This branch and the next put the bike back at once, with no throw; the search has to run
        // before crashResetPos is handed to setStartPos.
        crashType = 4;
        crashResetDir = rqVector3d(0, 0, 1);
        findNonSplineCrashResetPos();
        setStartPos(crashResetPos, crashResetDir);
    } else {
        findSplineCrashResetPos();
        setStartPos(crashResetPos, crashResetDir);
    }
}
