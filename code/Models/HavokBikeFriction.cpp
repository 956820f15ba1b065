// The surface under the bike as grip and drive rows and a top-speed penalty, the speed kept while
// riding over world objects, the damping of the chassis spin, and the rider's sway on the bike.
#include "Models/HavokBike.h"

#include "Common/rqmath.h"
#include "GameOptions.h"
#include "Models/PowerBands.h"
#include "Physics/TerrainType.h"
#include "RqGame.h"

#include <cmath>

namespace {

constexpr u32 bit(bikeActions a) { return 1u << a; }

// Per surface class 0..7 (hardpack, cement, loam, clay, sand, grass, gravel, oil).
const f32 terrainMaxSpeedPenaltyTable[8] = {0, 0, 0, 0, 20, 8, 10, 35}; // display units
// Base levels by surface class, added to the bike's traction in getTerrainType to pick rows below.
// Drive starts at 6 on each surface, so only turn grip tells them apart until traction is
// negative.
const struct {
    s32 turn, drive;
} terrainFriction[8] = {{6, 6}, {6, 6}, {6, 6}, {5, 6}, {3, 6}, {4, 6}, {5, 6}, {4, 6}};

// Rows by grip level 0..6.
const TurnFriction turnFriction[7] = {{0.125f, 0, 0}, {0.125f, 0, 0}, {0.2f, 0, 0}, {0.35f, 0, 0},
                                      {0.25f, 0, 0},  {0.5f, 0, 0},   {1, 0, 0}};
// This and the other row tables need exactly seven entries, because gripRow returns 0 to 6 and
// nothing else checks the index.
const TurnFriction fromStopFriction[7] = {{0.25f, 0.25f, 0.0625f},
                                          {0.25f, 0.25f, 0.0625f},
                                          {0.37f, 0.37f, 0.125f},
                                          {0.5f, 0.5f, 0.25f},
                                          {0.62f, 0.67f, 0.5f},
                                          {0.75f, 0.85f, 0.85f},
                                          {1, 1, 1}};
const TurnFriction slideFriction[7] = {
    {0.0625f, 0, 0.125f}, {0.0625f, 0, 0.125f}, {0.125f, 0, 0.25f}, {0.25f, 0, 0.4f},
    {0.35f, 0, 0.7f},     {0.5f, 0, 0.9f},      {1, 0, 1}};
const TurnFriction psFriction[7] = {{0.0625f, 0.65f, 0.125f},
                                    {0.0625f, 0.65f, 0.125f},
                                    {0.125f, 0.65f, 0.25f},
                                    {0.25f, 0.65f, 0.4f},
                                    {0.35f, 0.65f, 0.7f},
                                    {0.25f, 0.75f, 0.9f},
                                    {1, 1, 1}};
const TurnFriction psbFriction[7] = {{0.0625f, 0.5f, 0.125f},
                                     {0.0625f, 0.5f, 0.125f},
                                     {0.125f, 0.5f, 0.25f},
                                     {0.25f, 0.5f, 0.4f},
                                     {0.25f, 0.5f, 0.4f},
                                     {0.25f, 0.75f, 0.9f},
                                     {1, 1, 1}};
const TurnFriction pseFriction[7] = {{0.125f, 1, 0}, {0.125f, 1, 0}, {0.25f, 1, 0}, {0.4f, 1, 0},
                                     {0.5f, 1, 0},   {0.75f, 1, 0},  {1, 1, 0}};
const DriveFriction driveFriction[7] = {{0.0325f, 0.0625f, 0.0325f, 0.0325f},
                                        {0.0625f, 0.0625f, 0.0325f, 0.0625f},
                                        {0.125f, 0.125f, 0.0625f, 0.125f},
                                        {0.25f, 0.25f, 0.125f, 0.25f},
                                        {0.5f, 0.5f, 0.33f, 0.5f},
                                        {0.75f, 0.75f, 0.66f, 0.75f},
                                        {1, 1, 1, 1}};

// The grip row of a sum of levels; 7 or more (as unsigned, so a negative sum too) is the top row.
u32 gripRow(s32 level) { return static_cast<u32>(level) >= 7u ? 6u : static_cast<u32>(level); }

f32 clampf(f32 v, f32 lo, f32 hi) { return v < lo ? lo : (v > hi ? hi : v); }

Havok::Vector3 toKit(const rqVector3d& v) { return Havok::Vector3(v.x, v.y, v.z); }

f32 length(rqVector3d v) {
    f32 l = 0.0f;
    rqMathVectorLength(&l, &v);
    return l;
}

} // namespace

// Folds the dry, wet and two off ranges onto one set of classes by subtracting each range's first
// value, so the ranges must list their surfaces in the same order. A type outside the four ranges
// counts as class 0.
unsigned int getTerrainFrictionType(unsigned int terrainType) {
    if (terrainType <= CTerrainType::oil) return terrainType;
    if (terrainType >= CTerrainType::wetHardpack && terrainType <= CTerrainType::wetGravel)
        return terrainType - CTerrainType::wetHardpack;
    if (terrainType >= CTerrainType::offHardpack && terrainType <= CTerrainType::offOil)
        return terrainType - CTerrainType::offHardpack;
    if (terrainType >= CTerrainType::offwetHardpack && terrainType <= CTerrainType::offwetGravel)
        return terrainType - CTerrainType::offwetHardpack;
    return 0;
}

unsigned int getTerrainParticleType(unsigned int terrainType) { return getTerrainFrictionType(terrainType); }

void HavokBike::getTerrainType() {
    // Saved before the new sample overwrites it, so both steps' raw types stay available.
    lastTerrainType = terrainType;
    terrainType = getTerrainTypePtr()->getTypeAtPoint(bikePos.x, bikePos.z);
    const u32 cls = getTerrainFrictionType(terrainType);
    // Holds the folded class, not the raw type kept in terrainType.
    lastValidTerrainType = cls;

    // With traction 1 on sand, turn is 3 + 1 = 4 and picks row 4, while drive is 6 + 1 = 7 and is
    // held at row 6.
    u32 grip = gripRow(attributes.traction + terrainFriction[cls].turn);
    u32 drive = gripRow(attributes.traction + terrainFriction[cls].drive);

    terrainMaxSpeedPenaltyTarget = terrainMaxSpeedPenaltyTable[cls];
    // Computer bikes pay no surface penalty here. For a player coming from 0 onto sand, the 0.2
    // steps need about 100 calls to reach 20; the last branch then pins the value to the target.
    if (isCPU)
        terrainMaxSpeedPenalty = 0.0f;
    else if (terrainMaxSpeedPenalty < terrainMaxSpeedPenaltyTarget)
        terrainMaxSpeedPenalty += 0.2f; // eases onto a slower surface, leaves it at once
    else
        terrainMaxSpeedPenalty = terrainMaxSpeedPenaltyTarget;

    // Must stay after the row choice and before the rows are copied: it replaces whatever traction
    // gave. The penalty jumps to 15 without easing, for computer bikes too.
    if (terrainType >= CTerrainType::offHardpack && terrainType <= 107) {
        drive = 6;
        grip = 4;
        terrainMaxSpeedPenalty = 15.0f;
        cancelJumpConsistency();
        cancelPreLoad();
    }

    tFriction.turn = turnFriction[grip];
    tFriction.fromStop = fromStopFriction[grip];
    tFriction.slide = slideFriction[grip];
    tFriction.ps = psFriction[grip];
    tFriction.psb = psbFriction[grip];
    tFriction.pse = pseFriction[grip];
    tFriction.drive = driveFriction[drive];

    if (bikePowerBand)
        bikePowerBand->setTorque(1000, 3000u * static_cast<u32>(static_cast<s32>(tFriction.drive.torque)));
}

// Relies on drivingOnObject and its counter from bikeTerrainInfo, which sets the flag when a
// touching wheel is more than 75 above the terrain.
void HavokBike::drivingOnObjects() {
    const CGameOptions* opts = CRqGame::gameOptions;
    if (!opts || opts->trackType == TRACKTYPE_INDOOR || crashState != 0 || !drivingOnObject) return;

    const bool accel = (bikePacket & bit(BIKEACTION_ACCEL)) != 0;
    if (accel && movingForward && linearVelocityMag > 20.0f / 2.16f) {
        // Objects under the wheels must not eat the speed the bike came with.
        if (drivingOnObjectCounter == 1) drivingOnObjectVelMag = lastLinearVelocityMag;
        // Raises the speed but keeps the direction: a bike that came with 12 and has dropped to 10
        // is set back to 12. A faster bike is left alone.
        if (linearVelocityMag < drivingOnObjectVelMag)
            chassis->m_linearVelocity = linearVelocityMag != 0.0f
                                            ? chassis->m_linearVelocity.normalized() * drivingOnObjectVelMag
                                            : Havok::Vector3();
    } else {
        // Forgets the held speed. It is taken again only when the counter restarts at 1, so
        // regaining speed on the same object brings no boost.
        drivingOnObjectVelMag = 0.0f;
        // A bike that is on the throttle but gaining no speed gets one forwardDir added per call,
        // until it reaches about 18.5.
        if (linearVelocityMag - lastLinearVelocityMag <= 0.0f && accel && linearVelocityMag < 40.0f / 2.16f)
            chassis->m_linearVelocity += toKit(forwardDir);
    }
}

// Splits the spin into parts about the bike's own axes, limits and scales each, then adds them up
// again. This rebuilds the spin correctly only while the three axes are unit length and
// perpendicular.
void HavokBike::dampenAngularVelocity() {
    const Havok::Vector3 w = chassis->m_angularVelocity;
    const rqVector3d axes[3] = {upDir, forwardDir, rightDir};

    const bool front = wheelInfo[0].m_isInContact, back = wheelInfo[1].m_isInContact;
    // Same order as axes: up, forward, right. These values serve when the rear wheel touches; with
    // the front wheel alone, spin about the right axis is not damped.
    f32 factor[3] = {0.95f, 1.0f, 0.95f};
    if (!front && !back) {
        factor[0] = factor[1] = factor[2] = 0.75f;
    } else if (front && !back) {
        factor[2] = 1.0f;
    }
    const CGameOptions* opts = CRqGame::gameOptions;
    // On freestyle objects only the limit below still applies.
    if (opts && opts->trackType == TRACKTYPE_FREESTYLE && crashState == 0 && drivingOnObject)
        factor[0] = factor[1] = factor[2] = 1.0f;

    const f32 limit = 10.0f / 2.16f;
    Havok::Vector3 out;
    for (int i = 0; i < 3; ++i) {
        // The limit comes before the factor: a spin of 6 about the up axis is cut to 4.63, then
        // becomes 4.40 with the rear wheel down or 3.47 in the air.
        const f32 c = clampf(w.x * axes[i].x + w.y * axes[i].y + w.z * axes[i].z, -limit, limit) * factor[i];
        out += toKit(axes[i]) * c;
    }
    // At about 0.93 or slower the spin stays as it was, unlimited as well as undamped.
    if (linearVelocityMag > 2.0f / 2.16f) chassis->m_angularVelocity = out;
}

void HavokBike::riderDisplacement() {
    const CGameOptions* opts = CRqGame::gameOptions;
    if (isCPU && !(opts && opts->demoMode)) {
        riderDelta = rqVector3d(0, 0, 0);
        return;
    }

    riderLastPos = riderCurrentPos;
    riderLastVelocity = riderVelocity;

    // The rider, a mass of 100 on springs, is pushed against the bike's acceleration (bike frame).
    const rqVector3d a = (linearVelocity - lastLinearVelocity) * 100.0f;
    // Dot products turn the change into the bike's frame, where positive y is along upDir, unlike
    // world y. The 5000 is the mass over the step, 100 / 0.02, making a velocity change a force.
    const rqVector3d push = rqVector3d(-(a * rightDir), -(a * upDir), -(a * forwardDir)) * 5000.0f;
    const rqVector3d spring(-riderDelta.x * 10000.0f, -riderDelta.y * 65000.0f, -riderDelta.z * 35000.0f);
    riderVelocity = riderLastVelocity + (push + spring) / 100.0f * 0.02f;

    // A counter force brakes the sway, harder on the way back and when he rises from a crouch.
    const f32 r = (riderDelta * riderVelocity < 0.0f) ? 3.0f * length(riderDelta) : 0.0f;
    const f32 speed = length(riderVelocity);
    // The force that would bring the speed down to r within one step. Moving away from rest r is
    // 0; moving back, 3 times the offset is allowed.
    f32 c = 100.0f * (speed - r) / 0.02f;
    // A cap of 200000 takes at most 40 off the speed per step, so 60 falls to 20; 50000 takes 10.
    const f32 cap = riderDelta.y < 0.0f ? (riderVelocity.y > 0.0f ? 1000000.0f : 50000.0f) : 200000.0f;
    if (c > cap) c = cap;
    // At speed 0, c cannot be positive, so this test also prevents a division by zero.
    if (c > 0.0f) riderVelocity = riderVelocity - riderVelocity * (0.02f * c / (100.0f * speed));

    riderVelocity *= 0.96f;
    const rqVector3d p = riderLastPos + riderVelocity * 0.02f;
    // Limits the position only; riderVelocity carries over unchanged.
    riderCurrentPos =
        rqVector3d(clampf(p.x, -2.0f, 2.0f), clampf(p.y, -18.0f, 5.0f), clampf(p.z, 0.0f, 10.0f));
    // The offset from rest is the spring stretch for the next call.
    riderDelta = riderCurrentPos - riderRestPos;
}
