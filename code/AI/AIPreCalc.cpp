/*
 * Reduces the state of the bikes, the terrain and the splines to plain values for a computer
 * rider. The difficulty and the way-point line flag have to be set before setBike, because the
 * line is chosen from them there. setBike copies the rider's own bike first, since the scans of
 * the other bikes and of the line read what it has stored. Flags are only added to preFlags, so
 * they last as long as the object.
 */
#include "AI/AIPreCalc.h"

#include "AI/AIInterface.h"
#include "Bases/MODEL/model.h"
#include "Models/HavokBike.h"
#include "Physics/TerrainType.h"
#include "base/x_printf.h"
#include "platform/physics/havok_vehicle.h"
#include "world/SplineManager.h"

#include <cmath>

namespace {

// Time of the way-point line's loop-connect point; 0.1 without a valid line.
float loopTime(CSplineManager* sm) {
    CRQSpline& line = sm->arraySpline[WayPoint];
    return line.m_bSplineValid ? line.GetPointTime(line.m_LoopConnect) : 0.1f;
}

bool finitePositive(float v) { return std::isfinite(v) && v > 0; }

} // namespace

CAIPreCalc::CAIPreCalc()
    : myBikeID(-1), pModel(nullptr), pBike(nullptr), curWayTime(0), terrTypeStorage(0), curOtherBike(0),
      otherBikeCount(0), aboveGround(0), bikeIter(nullptr), difficulty(2), preFlags(0), ticksToLand(0),
      numFrames(1) {
    // The fill must come first, since DefaultSplineData reads position and velocity. At zero
    // velocity the line's vectors have no length, and direction() then answers with bikeFor.
    fillBikeInfo(bikeInfo, nullptr);
    bikeInfo.bikeFor = rqVector3d(0, 0, 1);
    DefaultSplineData();
}

float CAIPreCalc::lengthOf(rqVector3d v) {
    f32 len = 0;
    rqMathVectorLength(&len, &v);
    return len;
}

HavokBike* CAIPreCalc::bikeWithId(int id) {
    CModel* model = CModel::modelPtr;
    if (!model || id < 0 || static_cast<size_t>(id) >= model->objects.size()) return nullptr;
    return dynamic_cast<HavokBike*>(model->objects[static_cast<size_t>(id)]);
}

void CAIPreCalc::setBike(int bikeID) {
    myBikeID = bikeID;
    pModel = CModel::modelPtr;
    pBike = bikeWithId(bikeID);
    // Without a bike the rest is skipped; a new object then keeps the constructor's values, and
    // inAir() is false.
    if (!pBike) return;
    curWayTime = pBike->curWayTime;
    fillBikeInfo(bikeInfo, pBike);
    terrTypeStorage = getTerrainTypePtr()->getTypeAtPoint(bikeInfo.bikePos.x, bikeInfo.bikePos.z);
    bikeIter = CAIBikeIter::getInstance();
    aboveGround = pBike->getDistToGround();
    ticksToLand = 0;
    // Bits are added, not assigned, because PREFLAG_ALT_LINE may already be set and fillSplineData
    // tests it.
    if (pBike->preLoadReportState == 1) preFlags |= PREFLAG_PRELOAD_REPORTED;
    if (pBike->powerSlideBreakAway) preFlags |= PREFLAG_BREAKAWAY;
    fillOtherBike();
    fillSplineData();
}

// Fractions of a tick are cut off: 0.99 s gives 59.4 and so 59.
u32 CAIPreCalc::getLandTime() {
    const float t = pBike ? pBike->getTimeToLand() : 0.0f;
    // Beyond 10 s (or no number) the estimate is meaningless and would overflow the conversion.
    ticksToLand = std::isfinite(t) && t >= 0 && t <= 10 ? static_cast<u32>(static_cast<int>(60 * t)) : 0;
    return ticksToLand;
}

float CAIPreCalc::relBikePos(int relBikeID, int timingDifficulty, float speedVariable) {
    HavokBike* other = bikeWithId(relBikeID);
    if (!other || !pBike) {
        // Shared by all objects, so a bad id asked for pass after pass prints once, until a
        // different one comes up.
        static int reported = -1000000;
        if (reported != relBikeID) x_printf("AI: ERROR: bike %d to compare with is no bike\n", relBikeID);
        reported = relBikeID;
        return 0;
    }
    CSplineManager* sm = CSplineManager::getSplineManager();
    const float myLap = static_cast<float>(pBike->curLap), hisLap = static_cast<float>(other->curLap);
    // Progress is rescaled to run from 0 at the loop point to 1 at the line's end: with dead at
    // 0.2, a percent of 0.6 becomes 0.4 / 0.8 = 0.5.
    const float dead = sm->wayTimeToPercent(loopTime(sm));
    float p = sm->wayTimeToPercent(curWayTime);
    p = dead == 1 ? 0.0f : (p - dead) / (1 - dead); // a loop point at the line's end leaves no lap part
    // A time past the lap with more than half of it done starts at 0 again, as does one before the
    // loop point, where p is negative.
    if (sm->isPastLap(curWayTime) && p > 0.5f) p = 0;
    if (p < 0) p = 0;
    const float curPercent = (myLap + p) / (1 + myLap);
    if (timingDifficulty >= 1 && timingDifficulty <= 3) {
        // Difficulty 3 reads entries 4 and 5. The products below are laps covered times a lap
        // timing: with myLap 1, p 0.5 and fast 60 the first is 2 * 60 * 0.75 = 90. At race time 90
        // and speedVariable 1 that exceeds 85.5, so the slow-down flag is set.
        const float fast = sm->AITimings[2 * timingDifficulty - 2],
                    slow = sm->AITimings[2 * timingDifficulty - 1];
        const float raceTime = pBike->bikeStats.raceTime;
        // A timing that is no number or not positive gives no schedule.
        if (finitePositive(fast) && (1 + myLap) * fast * curPercent > 0.95f * raceTime * speedVariable)
            preFlags |= PREFLAG_SLOW_DOWN;
        if (finitePositive(slow) && (1 + myLap) * slow * curPercent < 0.975f * raceTime * speedVariable)
            preFlags |= PREFLAG_SPEED_UP;
    }
    float q = sm->wayTimeToPercent(other->curWayTime);
    if (q < 0)
        q = 0;
    else if (sm->isPastLap(other->curWayTime) && q > 0.5f)
        q = 0;
    return (hisLap + q) - (myLap + p);
}

// Difficulty 2 with trackDif 0.5 gives 1 + 5 * 0.5 = 3.5, held to 2.2. On difficulty 3 a negative
// trackDif weighs a tenth of a positive one.
void CAIPreCalc::setBikeStability(float trackDif) {
    if (!pBike) return;
    float s = 1, lo = 0.8f, hi = 5.0f;
    switch (difficulty) {
    case 1: s = 1 + 5 * trackDif, lo = 0.5f, hi = 2.0f; break;
    case 2: s = 1 + (trackDif <= 0 ? 4 : 5) * trackDif, lo = 0.6f, hi = 2.2f; break;
    case 3: s = 1 + (trackDif <= 0 ? 1 : 10) * trackDif; break;
    default: break;
    }
    pBike->cpuCrashScale = s < lo ? lo : s > hi ? hi : s;
}

// Starts the walk that nextBike continues. Both use curOtherBike, so two walks over one object
// cannot overlap.
bool CAIPreCalc::firstBike(basicBikeInfo& iterInfo) {
    curOtherBike = 0;
    if (otherBikeCount <= 0) return false;
    iterInfo = otherBikes[0];
    return true;
}

bool CAIPreCalc::nextBike(basicBikeInfo& iterInfo) {
    ++curOtherBike;
    if (curOtherBike >= otherBikeCount) return false;
    iterInfo = otherBikes[curOtherBike];
    return true;
}

void CAIPreCalc::fillBikeInfo(basicBikeInfo& bInfo, HavokBike* bike) {
    if (!bike) {
        bInfo.bikePos = rqVector3d(0, 0, 0);
        bInfo.bikeVel = rqVector3d(0, 0, 0);
        bInfo.bikeFor = rqVector3d(0, 0, 1);
        bInfo.lapNum = 0;
        return;
    }
    bInfo.bikePos = bike->position;
    bInfo.bikeVel = bike->linearVelocity * 100.0f;
    bInfo.bikeFor = bike->forwardDir;
    bInfo.lapNum = bike->curLap;
}

void CAIPreCalc::fillOtherBike() {
    otherBikeCount = 0;
    curOtherBike = 0;
    if (!bikeIter) return;
    for (HavokBike* b = bikeIter->getFirstBike(); b; b = bikeIter->getNextBike()) {
        if (b == pBike) continue;
        // Tested before the store, since otherBikes has seven places and another entry would land
        // past its end.
        if (otherBikeCount == 7) {
            x_printf("AI: ERROR: more than 8 bikes in the race; the others are not looked at\n");
            break;
        }
        fillBikeInfo(otherBikes[otherBikeCount++], b);
    }
}

void CAIPreCalc::fillSplineData() {
    CSplineManager* sm = CSplineManager::getSplineManager();
    rqVector3d P, D;
    // Over checkpoint cells aim straight at the way-point line, at line speed 80.
    if (sm->getPoint(curWayTime, WayPoint, P, D) && getTerrainTypePtr()->getTypeAtPoint(P.x, P.z) >= 128) {
        splineData.forwardNearPos = splineData.forwardFarPos = P;
        // The vector to the point is brought to length 80, so a distance of 400 is scaled by 0.2.
        // Closer than 0.01 it gives no usable direction, and the line's own is taken.
        rqVector3d v = P - bikeInfo.bikePos;
        const float len = lengthOf(v);
        v = len > 0.01f ? v * (80.0f / len) : D;
        splineData.NearVel = splineData.FarVel = splineData.AtVel = v;
        return;
    }
    SplineType line = difficulty == 2 ? MedOne : difficulty == 3 ? AdvOne : BegOne;
    if (preFlags & PREFLAG_ALT_LINE) line = WayPoint;
    rqVector3d L;
    if (!sm->getControlledPoint(curWayTime, 0, line, L, splineData.AtVel)) {
        line = WayPoint;
        if (!sm->getPoint(curWayTime, WayPoint, L, splineData.AtVel)) {
            splineData.AtVel = bikeInfo.bikeVel;
            DefaultSplineData();
            return;
        }
    }
    // Looks for a point about 1000 units from L on the ground plane by correcting the look-ahead.
    // If 1000 ahead lands at 600, the factor 1.67 is held to 1.25 and 1250 is tried next.
    float ahead = 1000, bestOff = 1000000;
    rqVector3d pos, vel;
    for (;;) {
        if (!sm->getControlledPoint(curWayTime, ahead, line, pos, vel)) {
            line = WayPoint;
            if (!sm->getControlledPoint(curWayTime, ahead, line, pos, vel)) {
                DefaultSplineData();
                return;
            }
        }
        rqVector3d flat = pos - L;
        flat.y = 0;
        const float dist = lengthOf(flat);
        const float off = std::fabs(dist - 1000);
        // Each round must beat the last error by more than 10, which bounds the number of rounds.
        // The negated test also stops on a distance that is no number.
        if (!(off < bestOff)) break;
        bestOff = off - 10;
        float scale = dist > 0 ? 1000 / dist : 1.25f;
        scale = scale < 0.75f ? 0.75f : scale > 1.25f ? 1.25f : scale;
        ahead *= scale;
        if (dist >= 800 && dist <= 1200) break;
    }
    splineData.forwardNearPos = pos;
    splineData.NearVel = vel;
    // A failed far look-up keeps the near point.
    if (sm->getControlledPoint(curWayTime, 2.5f * ahead, line, pos, vel)) {
        splineData.forwardFarPos = pos;
        splineData.FarVel = vel;
    } else {
        splineData.forwardFarPos = splineData.forwardNearPos;
        splineData.FarVel = splineData.NearVel;
    }
}

// With no line to follow, the target is the bike's own place and its course is kept at length 100.
// A standing bike leaves the vectors at zero.
void CAIPreCalc::DefaultSplineData() {
    splineData.forwardNearPos = splineData.forwardFarPos = bikeInfo.bikePos;
    rqVector3d v = bikeInfo.bikeVel;
    const float len = lengthOf(v);
    if (len > 0) v = v * (100.0f / len);
    splineData.NearVel = splineData.FarVel = v;
    splineData.AtVel = v;
}

bool CAIPreCalc::inAir() const {
    const float r = pBike && pBike->m_wheels ? pBike->m_wheels->getRadius(1) : 0.0f;
    return aboveGround > 5 + 100 * r;
}

rqVector3d CAIPreCalc::direction(const rqVector3d& v) const {
    const float len = lengthOf(v);
    if (std::isfinite(len) && len > 0) return v / len;
    return bikeInfo.bikeFor;
}
