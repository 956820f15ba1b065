// Ground sensing: the bike reads the terrain itself (never the kit) under its wheels and under the
// corners of its crash box, and turns the samples into clearances, normals, angles and flags. World
// units, y down: the ground lies d below a point when ground y - point y = d > 0. Angles in degrees.
#include "GameOptions.h"
#include "Models/GroundSample.h"
#include "Models/HavokBike.h"
#include "Models/Ramps.h"
#include "Physics/TerrainType.h"
#include "RqGame.h"
#include "base/x_math.h"

namespace {

const rqVector3d kWorldUp(0.0f, -1.0f, 0.0f);
constexpr f32 kDegrees = 57.29578f;
constexpr f32 kQuarterTurn = 1.570796f;

bool tinyMode() { return CRqGame::gameOptions && (CRqGame::gameOptions->_cheatList & (1u << CHEAT_TINY)); }

// Ground height under wheel i (lifted 23 in tiny mode) and the distance from the wheel's lowest point
// down to it. The normal is written only where the loaded world has ground.
f32 wheelClearance(HavokBike* bike, int i, f32* height, rqVector3d* normal) {
    getGroundSample(bike->wheelPos[i].x, bike->wheelPos[i].z, height, normal);
    if (tinyMode()) *height += 23.0f;
    const f32 radius = bike->m_wheels ? bike->m_wheels->getRadius(i) : 0.0f; // kit units
    return *height - (bike->wheelPos[i].y + 100.0f * radius);
}

// A touching wheel never reports clearance above 0.
void storeClearance(HavokBike* bike, int i, f32 d) {
    f32 level = d;
    if (bike->wheelInfo[i].m_isInContact && d > 0.0f) level = 0.0f;
    bike->distToGroundLevel[i] = level;
    bike->distToGround[i] = level < 0.0f ? 0.0f : level;
}

void storeExtremes(HavokBike* bike) {
    const bool frontLower = bike->distToGroundLevel[0] < bike->distToGroundLevel[1]; // rear on a tie
    bike->minDistToGroundLevel = bike->distToGroundLevel[frontLower ? 0 : 1];
    bike->maxDistToGroundLevel = bike->distToGroundLevel[frontLower ? 1 : 0];
    if (bike->wheelInfo[0].m_isInContact || bike->wheelInfo[1].m_isInContact)
        bike->minDistToGround = 0.0f;
    else
        bike->minDistToGround =
            bike->distToGround[0] < bike->distToGround[1] ? bike->distToGround[0] : bike->distToGround[1];
}

// The slope angle whose sine is c, by the quarter-turn form, signed opposite to c.
f32 slopeAngle(f32 c) {
    const f32 a = 90.0f - kDegrees * (kQuarterTurn - x_asin(x_fabs(c)));
    return c > 0.0f ? -a : a;
}

void normalize(rqVector3d& v) { rqMathVectorNormalize(&v); }

void pushHistory(f32* history, f32 value) {
    for (int i = 4; i > 0; --i) history[i] = history[i - 1];
    history[0] = value;
}

bool onRaceTrack() {
    const CGameOptions* options = CRqGame::gameOptions;
    return options && (options->trackType == TRACKTYPE_INDOOR || options->trackType == TRACKTYPE_OUTDOOR);
}

} // namespace

void HavokBike::findDistancesToGround() {
    for (int i = 0; i < 2; ++i) {
        f32 h;
        storeClearance(this, i, wheelClearance(this, i, &h, nullptr));
    }
    storeExtremes(this);
}

void HavokBike::bikeTerrainInfo() {
    drivingOnObject = 0;
    drivingOnObjectMaybe = 0;
    for (int i = 0; i < 2; ++i) {
        f32 h;
        const f32 d = wheelClearance(this, i, &h, &wheelNormVec[i]); // off the world: the old normal stays
        heightAtWheel[i] = h;
        if (wheelInfo[i].m_isInContact) {
            if (d > 25.0f) drivingOnObjectMaybe = 1;
            if (d > 75.0f) drivingOnObject = 1;
        }
        storeClearance(this, i, d);
    }
    storeExtremes(this);
    if (drivingOnObject && checkMessage(BIKEACTION_ACCEL))
        drivingOnObjectCounter += 1;
    else
        drivingOnObjectCounter = 0;

    // Flat heading: the forward axis while it lies within 30 degrees of level, else the up axis (which
    // then points along the ground), turned to face the way the bike goes.
    const rqVector3d& f = forwardDir;
    const rqVector3d& u = upDir;
    rqVector3d F;
    if (x_fabs(f * kWorldUp) < 0.5f)
        F = u.y < 0.0f ? f : f * -1.0f;
    else
        F = f.y < 0.0f ? u * -1.0f : u;
    const f32 s = f.y < 0.0f ? 1.0f : -1.0f; // nose up
    F.y = 0.0f;
    normalize(F);
    rqVector3d R = rightDir;
    R.y = 0.0f;
    normalize(R);

    terrainRoll = slopeAngle(wheelNormVec[1] * R);
    terrainPitch[1] = slopeAngle(wheelNormVec[1] * F);
    terrainPitch[0] = slopeAngle(wheelNormVec[0] * F);
    const bool sameSign = (terrainPitch[0] < 0.0f) == (terrainPitch[1] < 0.0f);
    if (sameSign || terrainPitch[0] == 0.0f || terrainPitch[1] == 0.0f)
        terrainPitchAvg = (terrainPitch[0] + terrainPitch[1]) / 2.0f;
    else
        terrainPitchAvg = terrainPitch[1];

    bikeRoll = 90.0f - kDegrees * (kQuarterTurn - x_asin(rightDir * kWorldUp));
    bikePitch = s * kDegrees * (kQuarterTurn - x_asin(F * f));
    bikeRelativeRoll = terrainRoll - bikeRoll;
    bikeRelativePitch = terrainPitchAvg - bikePitch;
    pushHistory(lastBikePitch, bikePitch);
    pushHistory(lastBikeRoll, bikeRoll);
    pushHistory(lastBikeRelativePitch, bikeRelativePitch);
    pushHistory(lastBikeRelativeRoll, bikeRelativeRoll);

    levelPitch = x_fabs(terrainPitch[0]) < 15.0f && x_fabs(terrainPitch[1]) < 15.0f;
    levelRoll = x_fabs(terrainRoll) < 15.0f;
    levelGround = levelPitch && levelRoll;
}

void HavokBike::crashFindDistancesToGround() {
    if (crashState == 0 || crashState == 1) { // riding, or thrown off the world's edge
        crashOnGround = 0;
        crashMoving = 0;
        crashOnGroundCounter = 0;
        return;
    }
    // The box: 58 across, bikeLength - 20 long, 120 high, centred over the wheel base.
    const rqVector3d centre = bikePos + forwardDir * (0.5f * wheelBase - 10.0f) + upDir * 30.0f;
    const f32 L = 0.5f * bikeLength - 10.0f, W = 29.0f, H = 60.0f;
    static const s8 kSigns[8][3] = {{1, 1, 1},  {1, -1, 1},  {1, -1, -1},  {1, 1, -1},
                                    {-1, 1, 1}, {-1, -1, 1}, {-1, -1, -1}, {-1, 1, -1}}; // up, forward, right
    rqVector3d corner[8], normal[8];
    f32 dist[8];
    for (int k = 0; k < 8; ++k) {
        corner[k] = centre + upDir * (kSigns[k][0] * H) + forwardDir * (kSigns[k][1] * L) +
                    rightDir * (kSigns[k][2] * W);
        // Off the loaded world the ground is the level plane y = 0, so its normal is up.
        normal[k] = kWorldUp;
        f32 g;
        getGroundSample(corner[k].x, corner[k].z, &g, &normal[k]);
        dist[k] = g - corner[k].y;
    }
    int order[8] = {0, 1, 2, 3, 4, 5, 6, 7};
    for (int i = 0; i < 7; ++i)
        for (int j = i + 1; j < 8; ++j)
            if (dist[order[j]] < dist[order[i]]) {
                const int t = order[i];
                order[i] = order[j];
                order[j] = t;
            }
    crashDistToGround = dist[order[0]];

    // At rest on its side or top: one of the four lowest corners (an upper one, or any while the bike
    // lies on its side) stands on ground that runs along the bike's up axis.
    const bool onSide = x_fabs(rightDir * kWorldUp) > 0.5f;
    validCrashRestPos = 0;
    for (int m = 0; m < 4; ++m) {
        const int k = order[m];
        if ((onSide || k < 4) && x_fabs(normal[k] * upDir) < 0.25f) {
            validCrashRestPos = 1;
            break;
        }
    }
    for (int k = 0; k < 8; ++k) {
        crashCorner[k] = corner[order[k]];
        crashCornerOnGround[k] = crashCornerDistToGround[k] < 0.0f; // the slot's previous sample
        crashCornerDistToGround[k] = dist[order[k]];
    }
    crashOnGround = crashDistToGround < 0.0f;
    if (crashDistToGround < 25.0f)
        crashOnGroundCounter += 1;
    else
        crashOnGroundCounter = 0;
    crashMoving = linearVelocityMag > 0.9259259f;
}

void HavokBike::crashResetPoints() {
    if (!onRaceTrack()) return;
    if (crashTerrainType == CTerrainType::crash_begin) {
        if (!crashRampPair) crashRampPair = getRampsPtr()->getCrashRampPair(bikePos);
        if (crashRampPair && x_fabs(curWayTime - crashRampPair->wayTime) > 4000.0f) crashRampPair = nullptr;
    } else if (crashTerrainType == CTerrainType::crash_end) {
        if (crashRampPair && x_fabs(curWayTime - crashRampPair->wayTime2) < 4000.0f) crashRampPair = nullptr;
    } else if (crashRampPair && curWayTime > crashRampPair->wayTime2 + 2000.0f) {
        crashRampPair = nullptr;
    }
}
