// Reset pose and placement: the two searches for where a reset puts the bike (along the track's
// way-point line, or from the crash kind and the bike's own trail of safe positions), the pose standing
// on the ground at a position and a direction, putting the bike there, and its riding variables back to
// their starting values. World units, y down (up = (0, -1, 0)); the kit works in units 100 times larger.
#include "Bases/MODEL/model.h"
#include "Bases/VIEW/camera.h"
#include "GameOptions.h"
#include "Models/AngularConstraint1D.h"
#include "Models/BikeAerodynamics.h"
#include "Models/BikeBrake.h"
#include "Models/BikeDriverInput.h"
#include "Models/BikeEngine.h"
#include "Models/BikeSteering.h"
#include "Models/BikeSuspension.h"
#include "Models/GroundSample.h"
#include "Models/HavokBike.h"
#include "Models/Ramps.h"
#include "Physics/TerrainType.h"
#include "RqGame.h"
#include "base/x_math.h"
#include "world/SplineManager.h"
#include "world/WorldModel.h"

#include <cmath>

namespace {

const rqVector3d kWorldUp(0.0f, -1.0f, 0.0f);

bool onRaceTrack() {
    const CGameOptions* options = CRqGame::gameOptions;
    return options && (options->trackType == TRACKTYPE_INDOOR || options->trackType == TRACKTYPE_OUTDOOR);
}

bool cheatOn(CheatName cheat) {
    return CRqGame::gameOptions && (CRqGame::gameOptions->_cheatList & (1u << cheat));
}

// Level enough to put a bike down: the ground normal within the given cosine of up. No ground (off the
// loaded world) is never level.
bool levelSpot(const rqVector3d& pos, f32 minUp) {
    f32 h;
    rqVector3d n;
    if (!getGroundSample(pos.x, pos.z, &h, &n)) return false;
    return n * kWorldUp > minUp;
}

// No other racer's bike within 300 units.
bool clearOfOtherBikes(const HavokBike* self, const rqVector3d& pos) {
    for (u32 i = 0; i < CRqGame::numOfTotalRacers && i < 8; ++i) {
        const HavokBike* other = CRqGame::bike[i];
        if (!other || other == self) continue;
        f32 d2;
        rqMathVectorDistanceSquared(&d2, &other->position, &pos);
        if (d2 < 300.0f * 300.0f) return false;
    }
    return true;
}

bool isAutoCrash(const rqVector3d& pos) {
    return getTerrainTypePtr()->getTypeAtPoint(pos.x, pos.z) == CTerrainType::autoCrash;
}

} // namespace

void HavokBike::findSplineCrashResetPos() {
    if (!isCPU && cheatOn(CHEAT_FREE_RIDE)) {
        findNonSplineCrashResetPos();
        return;
    }
    if (!onRaceTrack()) return;

    if (crashRampPair) {
        crashResetPos = crashRampPair->landing;
        crashResetDir = crashRampPair->dir;
    } else {
        // Backwards along the way-point line to the first level spot, at most 50000 back.
        CSplineManager* splines = CSplineManager::getSplineManager();
        for (int k = 0; k <= 50; ++k) {
            rqVector3d p, d;
            if (!splines->getPoint(curWayTime - 1000.0f * static_cast<f32>(k), WayPoint, p, d)) {
                crashResetPos = safePos[0];
                crashResetDir = safeDir[0];
                break;
            }
            rqMathVectorNormalize(&d);
            crashResetPos = p;
            crashResetDir = d;
            if (levelSpot(p, 0.95f)) break;
        }
    }

    // Sideways out of other bikes' way; the last offset when none is clear.
    static const f32 kOffsets[8] = {300, -300, 600, -600, 900, -900, 1200, -1200};
    const rqVector3d side(-crashResetDir.z, 0.0f, crashResetDir.x);
    rqVector3d chosen = crashResetPos;
    for (int k = 0; k < 8 && !clearOfOtherBikes(this, chosen); ++k)
        chosen = crashResetPos + side * kOffsets[k];
    crashResetPos = chosen;
    crashRampPair = nullptr;
}

void HavokBike::findNonSplineCrashResetPos() {
    int index = 0; // where the walk past auto-crash ground starts
    auto fromTrail = [&](int entry, int next) {
        crashResetPos = safePos[entry];
        crashResetDir = safeDir[entry];
        index = next;
    };
    auto toWorldMiddle = [&] {
        const f32 half = static_cast<f32>(CWorldModel::worldWidth) / 2.0f;
        // The reset direction stays the caller's: the throw's direction, or +z for an arena's reset.
        bikePos = crashResetPos = rqVector3d(half, 0.0f, half);
        for (int k = 0; k < 30; ++k) {
            safePos[k] = crashResetPos;
            safeDir[k] = rqVector3d(0.0f, 0.0f, 1.0f);
        }
        index = 0;
    };
    const bool freestyle = CRqGame::gameOptions && CRqGame::gameOptions->trackType == TRACKTYPE_FREESTYLE;

    switch (crashType) {
    case 4: // off the world's edge
        toWorldMiddle();
        break;
    case 0: // ground crash
    case 1: // in the air or against an object
        if (drivingOnObjectMaybe)
            fromTrail(1, 2);
        else if (!levelSpot(bikePos, 0.875f) || nearObjects(bikePos))
            fromTrail(0, 1);
        else {
            crashResetPos = bikePos;
            crashResetDir = safeDir[0];
            index = 0;
        }
        break;
    case 6: // auto-crash ground
        if (freestyle)
            toWorldMiddle();
        else
            fromTrail(10, 11);
        break;
    default: {
        int entry = 0;
        for (; entry < 30; ++entry) {
            f32 d2;
            rqMathVectorDistanceSquared(&d2, &safePos[entry], &crashPos);
            if (d2 > 2000.0f * 2000.0f) break;
        }
        if (entry < 30)
            fromTrail(entry, entry);
        else
            fromTrail(29, 0);
        break;
    }
    }

    if (isAutoCrash(crashResetPos))
        for (int k = index; k < 30; ++k)
            if (!isAutoCrash(safePos[k])) {
                crashResetPos = safePos[k];
                crashResetDir = safeDir[k];
                break;
            }
}

void HavokBike::getLastValidPosOrient(rqVector3d pos, rqVector3d dir) {
    f32 ground, frontGround;
    getGroundSample(pos.x, pos.z, &ground, nullptr); // 0 off the world
    rqMathVectorNormalize(&dir);
    if (dir.x == 0.0f && dir.y == 0.0f && dir.z == 0.0f) dir = rqVector3d(0.0f, 0.0f, 1.0f);

    // Pitch: the slope between the ground here and 167.9985 ahead (about the wheel base), both points
    // taken 30 above their ground.
    const rqVector3d back(pos.x, ground - 30.0f, pos.z);
    rqVector3d front = pos + dir * 167.9985f;
    getGroundSample(front.x, front.z, &frontGround, nullptr);
    front.y = frontGround - 30.0f;
    rqVector3d line = front - back;
    rqVector3d flat = line;
    flat.y = 0.0f;
    rqMathVectorNormalize(&line);
    rqMathVectorNormalize(&flat);
    // On level ground the two are the same vector and rounding can put the product just above 1.
    f32 c = line * flat;
    if (c > 1.0f) c = 1.0f;
    if (c < -1.0f) c = -1.0f;
    f32 pitch = std::acos(c);
    if (front.y > back.y) pitch = -pitch;
    const f32 heading = -x_atan2(-dir.x, dir.z);

    _matrix4 m;
    M4_Identity(&m);
    M4_RotateXOn(&m, pitch);
    M4_RotateYOn(&m, heading);

    // The rotation of the row-major matrix as a quaternion, from its largest component.
    const f32(*M)[4] = m.M;
    const f32 tw = 1.0f + M[0][0] + M[1][1] + M[2][2];
    const f32 tx = 1.0f + M[0][0] - M[1][1] - M[2][2];
    const f32 ty = 1.0f - M[0][0] + M[1][1] - M[2][2];
    const f32 tz = 1.0f - M[0][0] - M[1][1] + M[2][2];
    f32 w, x, y, z;
    if (tw >= tx && tw >= ty && tw >= tz) {
        w = x_sqrt(tw / 4.0f);
        const f32 f = 4.0f * w;
        x = (M[1][2] - M[2][1]) / f, y = (M[2][0] - M[0][2]) / f, z = (M[0][1] - M[1][0]) / f;
    } else if (tx >= ty && tx >= tz) {
        x = x_sqrt(tx / 4.0f);
        const f32 f = 4.0f * x;
        w = (M[1][2] - M[2][1]) / f, y = (M[0][1] + M[1][0]) / f, z = (M[2][0] + M[0][2]) / f;
    } else if (ty >= tz) {
        y = x_sqrt(ty / 4.0f);
        const f32 f = 4.0f * y;
        w = (M[2][0] - M[0][2]) / f, x = (M[0][1] + M[1][0]) / f, z = (M[1][2] + M[2][1]) / f;
    } else {
        z = x_sqrt(tz / 4.0f);
        const f32 f = 4.0f * z;
        w = (M[0][1] - M[1][0]) / f, x = (M[2][0] + M[0][2]) / f, y = (M[1][2] + M[2][1]) / f;
    }
    Q_Set(&qOrientation, x, y, z, w);
    if (w < 0.0f) Q_Negate(&qOrientation, &qOrientation);
    Q_Normalize(&qOrientation);
    lastValidRqOrient = qOrientation;

    position = rqVector3d(pos.x, ground - 45.0f, pos.z);
    lastValidPos = position;
}

void HavokBike::setStartPos(rqVector3d pos, rqVector3d dir) {
    if (crashing) return;
    getLastValidPosOrient(pos, dir);
    resetVars();
    isOffTrack = 0;
    trackToHudOffTrack = 8;
    silentCount = 0;
    bikeStats.jumpLandFailed(globalTime);

    // Adding bodies and event interest the kit already holds changes nothing (the kit keeps one entry
    // each), so every reset may go through here.
    updateModelWorld();

    CModel* model = CModel::getModelPtr();
    if (cameraId >= 0 && static_cast<size_t>(cameraId) < model->objects.size() && model->objects[cameraId]) {
        cameraLookAtPos = pos;
        forwardDir = dir;
        lastForwardDir = dir;
        if (CCamera* camera = dynamic_cast<CCamera*>(model->objects[cameraId])) camera->teleportIfFollowing();
    }

    if (checkPointAdvance) currentCheckPoint += 1;
    if (startRace) checkPoint();
    lastPos = lastValidPos;

    // Placed inside a crash zone: on at the zone's end instead.
    if (onRaceTrack())
        if (RampPair* pair = getRampsPtr()->getCrashRampPair(curWayTime)) {
            curWayTime = pair->wayTime2;
            crashRampPair = pair;
            findSplineCrashResetPos();
            setStartPos(crashResetPos, crashResetDir);
        }
}

void HavokBike::resetVars() {
    pinBike();
    unpinBike();
    if (chassis) {
        const Havok::Vector3 f(forwardDir.x, forwardDir.y, forwardDir.z), u(upDir.x, upDir.y, upDir.z);
        chassis->m_angularVelocity = f * chassis->m_angularVelocity.dot(f);
        chassis->m_linearVelocity = u * chassis->m_linearVelocity.dot(u);
    }
    if (m_wheels)
        for (int i = 0; i < 2; ++i) m_wheels->m_wheelInfo[i].m_spinVelocity = 0.0f;

    throttle = 0, throttleUp = 0, throttleUpActive = 0, turnStep = 0, brakingScale = 0;
    framesInAir = lastFramesInAir = crashFramesInAir = 0;
    turnCounter = 0, powerSlideBrakeTurnCounter = 0, powerSlideAccelTurnCounter = 0;
    numExhaustParticles = numTrailParticles = numMudParticles = numFrontDustParticles = numBackDustParticles =
        0;
    preLoadPressedCounter = 0, preLoadWaitDelay = 0, preLoadJumpState = PRELOAD_NO_ATTEMPT_PENDING;
    preLoadJump = 0, preLoadJumpCounter = 0, preLoadJumpPending = 0, preLoadReportState = 0;
    lastBikeStateCounter = 0;
    throttleZero = lastThrottleZero = 1.0f;
    for (int i = 0; i < 17; ++i) {
        bikeStateCounter[i] = -1000;
        bikeStateSuspended[i] = 0;
    }
    bikeState = lastBikeState = lastFrameBikeState = 10;

    setCenterOfMass(centerOfMass * -1.0f); // undoes every shift: centerOfMass 0, hard points back
    comShiftState = lastComShiftState = 0;
    if (constraint) constraint->setAngle(0.0f);

    jumpConsistencyPendingCounter = 0, jumpConsistencyPending = 0, jumpConsistencyAssist = 0;
    jumpConsistencyExtraGravity = 0, jumpConsistencyAngleCounter = 0;
    crashExtraGravity = 0, preLoadExtraGravity = 0, jumpAssist = 0, nitroState = NO_NITRO;
    leftTurnType = rightTurnType = 0, sharpTurnCounter = 0, lastLeftTurnPressed = lastRightTurnPressed = 0;
    sharpRightTurnPressedCounter = sharpLeftTurnPressedCounter = 0;
    leftTurnBrakeCounter = rightTurnBrakeCounter = 0;
    jumpSpeedCounter = 0, jumpSpeedTarget = 0;
    wheelieCondition = wheelieRequested = 0, wheelieCounter = 0;
    turnPressedPercent = 0, preLoadForceCounter = 0;
    powerSlideAccelBoostEligible = powerSlideBrakeBoostEligible = 0;
    postCrashCounter = 0, stuntCrashFlag = 0, lockSuspension = 0, changeInVelCounter = 0, willCrashFlag = 0;
    lastBikePitchRollIndex = 0, lastVelocityMagIndex = 0;
    landingImpactScale = 0, objectCollisionImpactScale = 0;
    throttleWheelieCounter = 0, throttleWheelie = 0, crashSpeed = 0;
    frontWheelTurnLeft = frontWheelTurnRight = 0, jumpSpeedRightWay = 0, powerSlideBreakAway = 0;
    brakeAppliedCounter = 0, drivingOnObject = drivingOnObjectMaybe = 0, drivingOnObjectCounter = 0;
    validCrashRestPos = 0, linearVelocityMag = 0, forwardVelocityMag = 0;
    sideOfSteepHillCounter = frontOfSteepHillCounter = 0, collideCounterNoVelocity = 0;
    suspensionPatchCounter = 0, downSpeedAdd = 0, notAbleToMove = 0, speedometer = 0, stoppedCounter = 0;
    resetCrashNow = 0, resetCrashNowCounter = 0, riderPenetrating = 0, sameWayTimeCounter = 0;
    onGroundCounter = 0, collided = 0, inAirWhipPercent = 0, flubberTireSinceLastBounceCounter = 0;
    jumpSpeedConsistencyChance = 0, undergroundCounter = 0;
    powerSlideLeftAccelAddCounter = powerSlideRightAccelAddCounter = 0;
    powerSlideLeftBrakeAddCounter = powerSlideRightBrakeAddCounter = 0;
    crashRampPair = rampPair = nullptr;

    const rqVector3d zero(0.0f, 0.0f, 0.0f);
    riderRestPos = riderCurrentPos = riderLastPos = riderVelocity = riderLastVelocity = riderDelta = zero;
    linearVelocity = zero;
    for (int i = 0; i < 30; ++i) {
        lastVelocity[i] = lastAngVelocity[i] = zero;
        lastVelocityMag[i] = 0;
    }
    for (int i = 0; i < 5; ++i) {
        lastBikePitch[i] = bikePitch;
        lastBikeRoll[i] = bikeRoll;
        lastBikeRelativePitch[i] = bikeRelativePitch;
        lastBikeRelativeRoll[i] = bikeRelativeRoll;
    }
    jumpConsistencyOverHalf = 1, notAbleToMoveEnabled = 1, recoverCounter = 1, landingSpeedScale = 1.0f;
    landingSpeedCounter = 5;
    throttleWheelieOffCounter = 10;
    collidedCounter = 40;
    bikeLandCounter = 60;
    abruptVelocityChangeCounter = 300;
    invulnerabilityCounter = 180;
    targetRampAngle = 20.0f;
    lastWayTime = curWayTime;
    for (int i = 0; i < 5; ++i) lastSuspensionForces[i][0] = lastSuspensionForces[i][1] = 100.0f;
    filteredMaxSpeed = isCPU ? attributes.cpuMaximumSpeed : attributes.maximumSpeed;
    filterSAV.lo0 = filterSAV.lo1 = 0;
    leanFilter.lo0 = leanFilter.lo1 = 0;
    for (CFilter& f : frictionFilter) f.lo0 = 2.0f, f.lo1 = 0;
    maxSpeedFilter.lo0 = filteredMaxSpeed, maxSpeedFilter.lo1 = 0;

    // The vehicle's components back to plain riding: no engine resistance, no steering, the full brake
    // without the hand brake, no driver input, the nominal suspension, no extra gravity.
    if (m_engine)
        m_engine->m_resistanceFactorAtMinRPM = m_engine->m_resistanceFactorAtOptRPM =
            m_engine->m_resistanceFactorAtMaxRPM = 0.0f;
    for (int i = 0; i < 2; ++i) {
        if (m_steering) {
            m_steering->m_wheelsDoesSteer[i] = false;
            m_steering->steeringPercent[i] = 0.0f;
        }
        if (m_brakes) {
            m_brakes->m_wheelsMaxBrakingTorque[i] = 8000.0f;
            m_brakes->m_wheelsIsConnectedToHandbrake[i] = false;
        }
        if (m_suspension) {
            m_suspension->m_wheelsStrength[i] = SUSP_STRENGTH;
            m_suspension->m_wheelsDampingRelaxation[i] = SUSP_DAMPEN_RELAX;
            m_suspension->m_wheelsDampingCompression[i] = SUSP_DAMPEN_COMP;
        }
    }
    if (m_input) {
        m_input->m_handbrakeOn = false;
        m_input->m_steeringWheelInput = m_input->m_brakePedalInput = m_input->m_acceleratorPedalInput = 0.0f;
    }
    if (m_aerodynamics) m_aerodynamics->m_extraGravity.setZero();
}
