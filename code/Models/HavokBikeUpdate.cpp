/*
 * Carries one bike through one simulation step and keeps its game-side state and its Havok bodies
 * in agreement. update() takes the pose from the leading body, derives axes, wheel contact and
 * velocity from it, and then runs limits, landings, crash tests, riding control and race
 * bookkeeping, each building on values set before it. crashState decides which body leads: the
 * chassis while riding, crashBike otherwise. A pose moved either way passes through
 * validPositionOrientationCheck(), which accepts it or puts the bike back at the last good one.
 * Game positions are a hundred times the kit's, while velocities are held in kit units on both
 * sides.
 */
#include "Bases/MODEL/model.h"
#include "Common/DemoLoopManager.h"
#include "GameOptions.h"
#include "Models/AngularConstraint1D.h"
#include "Models/BikeAerodynamics.h"
#include "Models/BikeDriverInput.h"
#include "Models/BikeEngine.h"
#include "Models/BikeSuspension.h"
#include "Models/HavokBike.h"
#include "RqGame.h"
#include "base/x_vector.h"
#include "gamestart/GameStart.h"
#include "world/SplineManager.h"

#include <cmath>

namespace {

// Speeds below this count as standing still for the forward speed, the speedometer and a bike
// coasting without throttle.
constexpr f32 kTwoDisplayUnits = 0.9259259f; // 2 / 2.16, kit units per second

// Neither conversion scales, so a caller handling positions applies the factor 0.01 or 100 itself;
// velocities and directions pass as they are.
Havok::Vector3 toKit(const rqVector3d& v) { return Havok::Vector3(v.x, v.y, v.z); }
rqVector3d fromKit(const Havok::Vector3& v) { return rqVector3d(v.x, v.y, v.z); }
bool hasBit(u32 word, int bit) { return (word >> bit) & 1u; }

// The quarter turn about x between a model orientation pushed into the kit and the chassis frame.
Havok::Quaternion quarterTurnX() { return Havok::Quaternion(sinf(0.7853982f), 0.0f, 0.0f, cosf(0.7853982f)); }

// A kit reset of a body: pinned and deactivated, then freed and activated again.
void kitReset(Havok::RigidBody* b) {
    b->setPinned(true);
    b->setActive(false, true);
    b->setPinned(false);
    b->setActive(true, true);
}

// Without a manager the demo loop counts as disabled, which leaves the off-track handling in
// update() working.
DLState_Enum demoLoopState() {
    return CDemoLoopManager::DLManPtr ? CDemoLoopManager::DLManPtr->getDemoLoopState() : DL_DISABLED;
}

} // namespace

// The body that does not lead is moved onto the one that does, so a change of crashState starts
// from a matching pose. For a computer bike this holds in one direction only: its crash body is
// not carried along while riding.
void HavokBike::updateModelObjectFromHavok() {
    if (!chassis) return;
    Havok::Transform t;
    if (crashState == 0) {
        t = chassis->getDisplayToWorldTransform();
        if (!isCPU) crashBike->setDisplayToWorldTransform(t);
    } else {
        t = crashBike->getDisplayToWorldTransform();
        chassis->setDisplayToWorldTransform(t);
    }
    validPositionOrientationCheck(t.getTranslation(), t.getRotation());
}

// The push in the other direction, from the game's pose to both bodies. A position of 250 becomes
// 2.5 in the kit. qOrientation must hold the model orientation on entry: the check at the end
// stores the already turned chassis rotation there, so a second call without setting it anew would
// add another quarter turn.
void HavokBike::updateHavokFromModelObject() {
    if (!chassis) return;
    const Havok::Quaternion model(qOrientation.Axis.x, qOrientation.Axis.y, qOrientation.Axis.z,
                                  qOrientation.S);
    const Havok::Transform t(Havok::Vector3(position.x * 0.01f, position.y * 0.01f, position.z * 0.01f),
                             model * quarterTurnX());
    chassis->setDisplayToWorldTransform(t);
    crashBike->setDisplayToWorldTransform(t);
    validPositionOrientationCheck(t.getTranslation(), t.getRotation());
}

// Takes pos in kit units and either adopts the pose and remembers it as the last valid one, or
// throws it away and restores the remembered one with all motion stopped.
void HavokBike::validPositionOrientationCheck(Havok::Vector3 pos, Havok::Quaternion quat) {
    rqQuaternion orient;
    Q_Set(&orient, quat.imag.x, quat.imag.y, quat.imag.z, quat.real);
    const rqVector3d candidate(pos.x * 100.0f, pos.y * 100.0f, pos.z * 100.0f);
    f32 dist2 = 0;
    // In crash state 1 the distance stays 0, so a jump of any length is accepted and only the
    // finite test can refuse the pose.
    if (crashState != 1) rqMathVectorDistanceSquared(&dist2, &candidate, &lastValidPos);
    const bool underground =
        crashState == 0 && (distToGroundLevel[0] < -60.0f || distToGroundLevel[1] < -60.0f);
    // A non-finite pose is never taken (a NaN position already fails the distance test; a NaN
    // orientation would not).
    const bool finite = pos.isFinite() && quat.isFinite();
    // The limit is 5000 game units squared, or 50 kit units, from the last valid position. A move
    // of 4900 gives 24010000 and passes; one of 5100 gives 26010000 and is refused.
    if (finite && dist2 < 25000000.0f && !underground) {
        lastValidPos = candidate;
        lastValidRqOrient = orient;
        lastValidHavokOrient = quat;
        lastValidDir = forwardDir;
        // With a wheel below the ground the remembered position is lifted out along that wheel's
        // ground normal, 20 units for a distance of -20, so a later restore does not begin inside
        // the ground. The current position keeps the unlifted value.
        if (minDistToGroundLevel < 0) {
            const rqVector3d& n =
                distToGroundLevel[0] == minDistToGroundLevel ? wheelNormVec[0] : wheelNormVec[1];
            lastValidPos = lastValidPos + n * -minDistToGroundLevel;
        }
        position = candidate;
        qOrientation = orient;
        return;
    }
    const Havok::Vector3 zero(0, 0, 0);
    for (Havok::RigidBody* b : {chassis, crashBike}) kitReset(b);
    // The reset frees the crash body too; while riding it stays pinned and out of the simulation, or it
    // would sit inside the chassis and push it about.
    if (crashState == 0) {
        crashBike->setPinned(true);
        crashBike->setActive(false, true);
    }
    position = lastValidPos;
    qOrientation = lastValidRqOrient;
    for (Havok::RigidBody* b : {chassis, crashBike}) b->m_linearVelocity = b->m_angularVelocity = zero;
    linearVelocity = rqVector3d(0, 0, 0);
    linearVelocityMag = forwardVelocityMag = 0;
    // The histories are cleared with the velocity; otherwise the jolt test in update() would
    // compare the stopped bike with its old speed and take the restore for a collision jolt.
    for (int i = 0; i < 30; ++i) {
        lastVelocityMag[i] = 0;
        lastVelocity[i] = rqVector3d(0, 0, 0);
        lastAngVelocity[i] = rqVector3d(0, 0, 0);
    }
    // lastValidPos is in game units and needs the scale, while the rotation was kept in kit form
    // and goes back unchanged.
    const Havok::Transform back(toKit(lastValidPos) * 0.01f, lastValidHavokOrient);
    chassis->setDisplayToWorldTransform(back);
    crashBike->setDisplayToWorldTransform(back);
}

// Puts the bike's bodies into the kit world at the origin, then moves the chassis and the crash
// body to the game pose. The position and orientation of the bike must therefore be set before the
// call.
void HavokBike::updateModelWorld() {
    if (!chassis) return;
    CModel* model = CModel::getModelPtr();
    Havok::Toolkit* tk = model->havokToolkit;
    const Havok::Vector3 origin(0, 0, 0);
    const Havok::Quaternion identity = Havok::Quaternion::identity();
    // A body already in the world stays as it is, so a second placement adds nothing twice.
    tk->addRigidBody(vehicle->getChassisRigidBody(), origin, identity);
    tk->addRigidBody(frontWheel, origin, identity);
    tk->addRigidBody(backWheel, origin, identity);
    tk->addRigidBody(crashBike, origin, identity);
    updateHavokFromModelObject();
    // The model's event pipe is its collision-event filter; registering a primitive again replaces
    // its entry.
    auto* filter =
        static_cast<Havok::CollisionEventFilter*>(tk->getDefaultSubspace()->getResolver()->getEventPipe());
    if (!filter) return;
    // Both bodies are registered because either can be the leading one, depending on crashState.
    for (Havok::RigidBody* b : {chassis, crashBike})
        for (Havok::Primitive* p : b->getCollidableList())
            filter->registerInterest(p, nullptr, 1.0f, 0.0f, Havok::CollisionEvent::defaultID);
}

// linearVelocity still holds the preceding step's value until step 25 reads it anew, so the tests
// before that point look one step back. Before the start signal the method returns early, after
// the measurements but ahead of crash tests, control and progress.
void HavokBike::update(float _time) {
    if (!vehicle) return; // a bike without kit objects only carries what its readers set
    CModel* model = CModel::getModelPtr();
    const CGameOptions* options = CRqGame::gameOptions;
    // Without options no cheat bit is set and the track counts as baja, which also turns the
    // off-track handling off.
    const u32 cheatList = options ? options->_cheatList : 0;
    const TrackType trackType = options ? options->trackType : TRACKTYPE_BAJA;
    const bool freeRide = hasBit(cheatList, CHEAT_FREE_RIDE);
    const bool bajaOrFreestyle = trackType == TRACKTYPE_BAJA || trackType == TRACKTYPE_FREESTYLE;
    Havok::DriverInputComponent* input = vehicle->m_driverInput;

    // 1-3: cheats and the deferred reset of an off-track computer bike.
    if (cheats.unlimitedNitros) nitrosAvailable = 5;
    if (cheats.extremeAcceleration && crashState == 0 && hasBit(bikePacket, BIKEACTION_ACCEL) &&
        (wheelInfo[0].m_isInContact || wheelInfo[1].m_isInContact))
        chassis->m_linearVelocity =
            chassis->m_linearVelocity + toKit(fForwardDir) * (1800.0f * chassis->m_massInv);
    // silentCount is the pending mark set in step 11 for an off-track computer bike. The reset
    // happens on the 181st counted step, unless the mark is cleared before then by a crash or by
    // the bike being back near its way point.
    if (silentCount) {
        silentCountFrames += 1;
        if (silentCountFrames > 180) {
            if (bajaOrFreestyle || freeRide)
                findNonSplineCrashResetPos();
            else
                findSplineCrashResetPos();
            setStartPos(crashResetPos, crashResetDir);
            silentCount = 0;
            silentCountFrames = 0;
        }
    }

    // 4-6: input history, counters, the pose from the kit.
    if (!model->lastUpdateThisFrame) {
        lastBikePacket = bikePacket;
        for (int i = 0; i < 19; ++i) lastPressed[i] = pressed[i];
    }
    frameCountForMessage += 1;
    // Armed again every step, so a call made before step 33 can suspend the stuck counter for the
    // current step only.
    notAbleToMoveEnabled = 1;
    updateModelObjectFromHavok();

    // 7-9: the suspension of a computer bike after a collision, and the collision jolt patch.
    if (m_suspension)
        m_suspension->suspensionOn =
            !(isCPU && collidedCounter < 50 && collisionType == 2 && crashState == 0);
    // Looks for a sudden kick after a collision of type 2: a velocity change above 20 display
    // units, summed over the axes, that turns a flat motion into one along the bike's up axis. The
    // second test catches a rise faster than 10 display units at a forward speed below 30.
    if (collidedCounter < 120 && collisionType == 2 && crashState == 0 && !inAir) {
        const rqVector3d dv = linearVelocity - lastVelocity[0];
        if (std::fabs(dv.x) + std::fabs(dv.y) + std::fabs(dv.z) > 9.259259f &&
            linearVelocity * upDir > 0.45f && lastLinearVelocity * upDir < 0.35f)
            suspensionPatchCounter = 15;
        if (linearVelocity.y > 4.62963f && forwardVelocityMag < 13.88889f) suspensionPatchCounter = 15;
    }
    if (crashState == 0 && !inAir) {
        // lastLinearVelocity is the velocity from before the kick. Writing it back without its
        // vertical part, for up to 15 steps, holds the bike on its old course; leaving the ground
        // or crashing ends this at once.
        if (suspensionPatchCounter != 0) {
            lastLinearVelocity.y = 0;
            chassis->m_linearVelocity = toKit(lastLinearVelocity);
            linearVelocity = lastLinearVelocity;
            suspensionPatchCounter -= 1;
        }
    } else {
        suspensionPatchCounter = 0;
    }

    // 10: wheel and bike positions for the views.
    wheelPos[0] = position + forwardDir * 167.9992f + upDir * getFrontWheelSuspensionCompression();
    wheelPos[1] = position + upDir * getBackWheelSuspensionCompression();
    bikePos = position;

    // 11-12: off the track.
    if (trackType != TRACKTYPE_FREESTYLE && trackType != TRACKTYPE_BAJA && demoLoopState() == DL_DISABLED &&
        isOffTrack) {
        // A computer bike gets the delayed reset, with the frame count restarted only when none
        // was pending. A human bike is not moved here and only gets the HUD value, and not even
        // that in free ride.
        if (isCPU) {
            if (silentCount == 0) silentCountFrames = 0;
            silentCount = 1;
        } else if (!freeRide) {
            trackToHudOffTrack = 2;
        }
    } else {
        rqVector3d point, dir;
        f32 d2 = 0;
        const bool found = CSplineManager::getSplineManager()->getPoint(curWayTime, WayPoint, point, dir);
        if (found) rqMathVectorDistanceSquared(&d2, &point, &bikePos);
        // The limit is 4000 units squared. When no way point is found there is nothing to measure
        // against, and the bike counts as on the track.
        if (!found || d2 < 16000000.0f) {
            isOffTrack = 0;
            silentCount = 0;
            trackToHudOffTrack = 8;
        }
    }
    // A crash withdraws the pending reset, so the countdown at the top of update() cannot move the
    // bike in the middle of it.
    if (crashing) {
        isOffTrack = 0;
        silentCount = 0;
        trackToHudOffTrack = 8;
    }

    // 13: the first measurement.
    if (wheelBase == 0) {
        rqMathVectorDistance(&wheelBase, &wheelPos[1], &wheelPos[0]);
        bikeLength = wheelBase + 2.0f * 100.0f * m_wheels->m_wheelsRadius[1];
        for (int i = 0; i < 30; ++i) safePos[i] = bikePos, safeDir[i] = forwardDir;
        setAttributes();
    }

    // 14-15: computer throttle and the start boost.
    if (isCPU)
        throttleZero =
            (jumpAssist || jumpConsistencyPending || jumpConsistencyAssist || nitroState != NO_NITRO)
                ? 1.0f
                : lastThrottleZero;
    // While canBoost stays 2 the counter is set back to 60 every step and k stays 0, so the push
    // begins only after canBoost has moved on. From then k climbs by 1/15 a step, reaches 1 when
    // the counter is at 45 and stays there until it runs out.
    if (canBoost == 2) startBoostCounter = 60;
    if (startBoostCounter != 0) {
        f32 k = static_cast<f32>(60 - startBoostCounter) / 15.0f; // ramps up over 15 steps
        if (k > 1) k = 1;
        chassis->m_linearVelocity =
            chassis->m_linearVelocity + toKit(fForwardDir) * (750.0f * k * chassis->m_massInv);
        startBoostCounter -= 1;
    }

    // 16-17: flags and the race clock.
    lastFlags = flags;
    flags = 0;
    if (recoverCounter > 0) {
        recoverCounter -= 1;
        flags |= 1u << BIKE_RECOVER;
    }
    if (accelPressed) flags |= 1u << BIKE_ACCEL_PRESSED;
    if (bonusPickupFlag) {
        flags |= 1u << BIKE_BONUS_PICKUP;
        bonusPickupFlag = 0;
    }
    if (CRqGame::gameStart && CRqGame::gameStart->gameStartData.gameStarted) {
        bikeStats.raceTime = globalTime - CStats::startTime;
        bikeStats._currentLapTime = globalTime - bikeStats._currentLapTimeStamp;
        bikeStats.calculateHoleShot();
        bikeStats.inTargetJumpAreaTime -= 1;
        if (bikeStats.inTargetJumpAreaTime < 0) bikeStats.inTargetJumpAreaTime = 0;
    } else {
        bikeStats.raceTime = -CStats::startTime;
    }

    // 18-23: axes, wheels, ground, terrain.
    getBaseVectors();
    // The old contact data must be saved before the new is fetched, or both would describe the
    // same step.
    for (int k = 0; k < 2; ++k) {
        lastWheelInfo[k] = wheelInfo[k];
        wheelInfo[k] = m_wheels->getWheelInfo(k);
    }
    bikeTerrainInfo();
    getTerrainType();
    getWheelieCondition();
    movingForward = forwardVelocityMag >= 0 ? 1 : 0;
    crashFindDistancesToGround();
    crashResetPoints();
    cameraLookAtPos = bikePos + upDir * 15.0f + forwardDir * 100.0f;
    zeroVelocity();

    // 24: histories, entry 0 newest.
    lastLinearVelocity = linearVelocity;
    lastLinearVelocityMag = linearVelocityMag;
    for (int i = 29; i > 0; --i) {
        lastVelocityMag[i] = lastVelocityMag[i - 1];
        lastVelocity[i] = lastVelocity[i - 1];
        lastAngVelocity[i] = lastAngVelocity[i - 1];
    }
    lastVelocityMag[0] = linearVelocityMag;
    lastVelocity[0] = linearVelocity;
    lastAngVelocity[0] = fromKit(chassis->m_angularVelocity);
    // The dot product falls below 0.25 when the two newest velocities are about square or opposed,
    // and also when both are very small. A zero entry is then slipped in behind the newest, so v0,
    // v1, v2 becomes v0, 0, v1, v2 and the oldest drops out.
    if (lastVelocity[0] * lastVelocity[1] < 0.25f) {
        // A break in the history after a sharp change of direction.
        for (int i = 29; i > 1; --i) {
            lastVelocityMag[i] = lastVelocityMag[i - 1];
            lastVelocity[i] = lastVelocity[i - 1];
        }
        lastVelocityMag[1] = 0;
        lastVelocity[1] = rqVector3d(0, 0, 0);
    }

    // 25-26: velocity and the air speed.
    linearVelocity = fromKit(crashState == 0 ? chassis->m_linearVelocity : crashBike->m_linearVelocity);
    rqMathVectorLength(&linearVelocityMag, &linearVelocity);
    forwardVelocityMag = linearVelocity * forwardDir;
    if (std::fabs(forwardVelocityMag) < kTwoDisplayUnits) forwardVelocityMag = 0;
    // The speed is captured at the start of a flight and then drifts by 0.025 a step, up while
    // rising and down while falling; 40 falling steps take off 1.
    if (framesInAir == 1) inAirLinearVelocityMag = linearVelocityMag;
    inAirLinearVelocityMag += linearVelocity.y < 0 ? -0.025f : 0.025f;

    // 27: speed limits, jumps and objects.
    zeroVelocity();
    limitMaximumSpeed();
    if (crashState == 0) {
        if (!cheats.moonGravity && !cheats.extraTorque) jumpSpeed();
        landSpeed();
        drivingOnObjects();
    }
    // Limited a second time so that the cap has the last word over whatever the calls in between
    // did to the speed.
    limitMaximumSpeed();

    // 28: ground contact, landings and take-offs.
    const bool touching = wheelInfo[0].m_isInContact || wheelInfo[1].m_isInContact;
    if (crashState == 0) {
        if (wheelInfo[0].m_isInContact && wheelInfo[1].m_isInContact)
            m_engine->enableEngineBoost();
        else
            m_engine->disableEngineBoost();
        if (hasBit(bikePacket, BIKEACTION_BRAKE) && !inAir) flags |= 1u << BIKE_BRAKING;
        flags |= 1u << (touching ? BIKE_ON_GROUND : BIKE_OFF_GROUND);
        // inAir is set only by a counted take-off further down, so a short hop raises no landing
        // flag.
        if (inAir && touching) {
            flags |= 1u << BIKE_LAND;
            bikeLandCounter = 0;
            inAir = 0;
            if (cheats.flubberTires) {
                // The bounce grows with the air time, from 300 at no frames to 500 at 180, and
                // fades to 0 at 360. It has to be worked out here, before framesInAir is cleared
                // below.
                const f32 force = getSlopePoint(0, 300, 180, 500, 360, 0, static_cast<f32>(framesInAir));
                // Each landing halves the charge, so quick repeated bounces get weaker: from 100
                // the bounce is 0.5, and about half of that on a prompt second landing. At 2 or
                // less it jumps back to 100. Steps on the ground recharge it by 1 each.
                flubberTireSinceLastBounceCounter *= 0.5f;
                if (flubberTireSinceLastBounceCounter <= 2) flubberTireSinceLastBounceCounter = 100;
                const f32 bounce = 0.01f * flubberTireSinceLastBounceCounter;
                const Havok::Vector3 up(0, -1, 0);
                if (!bajaOrFreestyle) {
                    if (!isOffTrack && invulnerabilityCounter == 0)
                        chassis->m_forceAccum =
                            chassis->m_forceAccum + up * (force * 15000.0f * 0.9f * bounce);
                    else
                        flubberTireSinceLastBounceCounter = 0;
                } else if (invulnerabilityCounter == 0) {
                    chassis->m_forceAccum = chassis->m_forceAccum + up * (force * 15000.0f * bounce);
                } else {
                    flubberTireSinceLastBounceCounter = 0;
                }
            }
        }
        bikeLandCounter += 1;
        // The tenth step from touchdown without a crash makes the jump a success.
        if (bikeLandCounter == 10) bikeStats.jumpLandSuccessful(bikePos, globalTime);
        if (cheats.flubberTires && !inAir) {
            flubberTireSinceLastBounceCounter += 1;
            if (flubberTireSinceLastBounceCounter > 100) flubberTireSinceLastBounceCounter = 100;
        }
        // Reads crashFramesInAir before the lines below clear it, so crashLand is 1 only in the
        // step of contact.
        crashLand = crashFramesInAir >= 6 && touching ? 1 : 0;
        if (!touching) {
            // The two counters need different heights, 15 and 36. Between contact and those
            // heights they neither grow nor clear.
            if (minDistToGround > 15) crashFramesInAir += 1;
            if (minDistToGround > 36) framesInAir += 1;
        } else {
            crashFramesInAir = 0;
            lastFramesInAir = framesInAir;
            framesInAir = 0;
        }
        if (framesInAir == 5) {
            // A new take-off before the tenth step settles the earlier landing as a success now.
            // Setting 10 here means the next step counts 11, so it is not reported twice.
            if (bikeLandCounter < 10) {
                bikeStats.jumpLandSuccessful(bikePos, globalTime);
                bikeLandCounter = 10;
            }
            flags |= 1u << BIKE_TAKEOFF;
            bikeStats.jumpStart(bikePos, globalTime);
            inAir = 1;
            takeOffPos = bikePos;
        }
        if (inAir) flags |= 1u << BIKE_INAIR;
        onGroundCounter = touching ? onGroundCounter + 1 : 0;
    } else {
        bikeStats.jumpLandFailed(globalTime);
    }

    // 29-30: the centre of mass in the bike frame, the stop count.
    if (!initialized) {
        const Havok::Vector3 c = chassis->m_position; // the centre of mass
        const rqVector3d d = rqVector3d(c.x * 100.0f, c.y * 100.0f, c.z * 100.0f) - bikePos;
        comPosOff = rqVector3d(d * rightDir, d * upDir, d * forwardDir);
        if (wheelBase != 0) initialized = 1;
    }
    bikeCenterOfMassPos = position + rightDir * comPosOff.x + upDir * comPosOff.y + forwardDir * comPosOff.z;
    stoppedCounter = linearVelocityMag == 0 ? stoppedCounter + 1 : 0;

    // 31: held before the start signal.
    if (!startRace) {
        // Holds the bike straight, braked and without throttle while waiting.
        input->m_steeringWheelInput = 0;
        input->m_brakePedalInput = 1;
        input->m_acceleratorPedalInput = 0;
        // Lets the remaining lean run out towards 0. With a coefficient of 0.1 a settled lean of
        // 10 goes to 9, then 8.1.
        leanFilter.lo0 += leanFilter.loCoefficient * leanFilter.lo1;
        leanFilter.lo1 = 0 - leanFilter.lo0;
        leanRot = leanFilter.lo0;
        constraint->setAngle(0);
        // Well past the 30 steps in which speedometerUpdate() shows zero after a crash.
        postCrashCounter = 180;
        invulnerabilityCounter = 0;
        viewFlags = lastFlags | flags;
        return;
    }

    // 32: crash tests and the riding control.
    if (crashState == 0) {
        checkForAbruptVelocityChange();
        alwaysCrash();
        groundCrash();
        inAirCrash();
        m_engine->setEngineBoost(throttleZero);
        dampenAngularVelocity();
        control();
        preLoad();
        inAirAdjust();
        // The calls above can start a crash, so the state is tested again here. Only one gravity
        // is written each step: a crash replaces the riding values, and the jump assist adds its
        // own to the preload's.
        if (crashState != 0)
            m_aerodynamics->m_extraGravity = Havok::Vector3(0, crashExtraGravity, 0);
        else if (jumpConsistencyAssist)
            m_aerodynamics->m_extraGravity =
                Havok::Vector3(0, jumpConsistencyExtraGravity + preLoadExtraGravity, 0);
        else
            m_aerodynamics->m_extraGravity = Havok::Vector3(0, preLoadExtraGravity, 0);
        nitroBoost();
        riderDisplacement();
        m_engine->setVelocity(linearVelocityMag);
        // Only the bike's own copy of the velocity is zeroed; the chassis keeps its remaining
        // motion.
        if (!hasBit(bikePacket, BIKEACTION_ACCEL) && linearVelocityMag < kTwoDisplayUnits) {
            linearVelocityMag = 0;
            linearVelocity = rqVector3d(0, 0, 0);
        }
        if (linearVelocityMag > kTwoDisplayUnits) leanTargetEnabled = 0;
        // Helps a bike that stalls on a climb: at full throttle, not gaining speed and below 10
        // display units, it gets one kit unit of speed forward per step, about 2 display units.
        if (throttle == 1 && linearVelocityMag - lastLinearVelocityMag <= 0 &&
            hasBit(bikePacket, BIKEACTION_ACCEL) && linearVelocityMag < 4.62963f && terrainPitchAvg > 0 &&
            terrainPitchAvg < 70 && (bikeState == 1 || bikeState == 3 || bikeState == 4))
            chassis->m_linearVelocity = chassis->m_linearVelocity + toKit(forwardDir);
    }

    // 33-34: stuck counter, the computer's way time.
    if (crashState == 0 && notAbleToMoveEnabled && hasBit(bikePacket, BIKEACTION_ACCEL) &&
        !hasBit(bikePacket, BIKEACTION_BRAKE) && linearVelocityMag < 2.314815f)
        notAbleToMove += 1;
    else
        notAbleToMove = 0;
    if (isCPU) {
        // Counts the steps in which the computer rider makes no progress along its way.
        if (curWayTime != lastWayTime) {
            lastWayTime = curWayTime;
            sameWayTimeCounter = 0;
        } else {
            sameWayTimeCounter += 1;
        }
    }

    // 35-37: trail, front wheel turn, throttle flags.
    if (CRqGame::performance < PERFORMANCE_SLOW) emitParticleTrail();
    // Either the rider's input or the turn flag set during this step is enough, and left wins when
    // both sides apply.
    frontWheelTurnLeft = frontWheelTurnRight = 0;
    if (hasBit(bikePacket, BIKEACTION_LEFT_TURN) || hasBit(flags, BIKE_LEFT_TURN))
        frontWheelTurnLeft = 1;
    else if (hasBit(bikePacket, BIKEACTION_RIGHT_TURN) || hasBit(flags, BIKE_RIGHT_TURN))
        frontWheelTurnRight = 1;
    flags |= 1u << (hasBit(bikePacket, BIKEACTION_ACCEL) && startRace ? BIKE_ACCEL : BIKE_DECEL);
    if (throttleWheelie && startRace) flags |= 1u << BIKE_THROTTLE_UP;

    // 38: progress, crashes, pad and tag mode.
    speedometerUpdate();
    collide();
    collisionGroupUpdate();
    checkPoint();
    if (!isCPU) trackBonus.update(this);
    checkForWorldEdgeCrash();
    crashHitUpdate();
    crashUpdate();
    dualShockUpdate(_time);
    tagModeUpdate();

    // 39: what the views and sounds read.
    viewFlags = lastFlags | flags;
    if (crashOnGround) {
        flags |= 1u << BIKE_CRASH_ONGROUND;
        viewFlags |= 1u << BIKE_CRASH_ONGROUND;
    }
}

// Lets a computer bike collide with the others only while it is within 7500 units of the human
// rider's camera and not invulnerable. Split screen is left out, since there is no single camera
// to measure from.
void HavokBike::collisionGroupUpdate() {
    if (!isCPU || CRqGame::splitScreen != 0) return;
    const u32 racers = CRqGame::numOfTotalRacers < 8 ? CRqGame::numOfTotalRacers : 8;
    const HavokBike* human = nullptr;
    // With more than one human in the list the last one found is used.
    for (u32 i = 0; i < racers; ++i)
        if (CRqGame::bike[i] && !CRqGame::bike[i]->isCPU) human = CRqGame::bike[i];
    if (!human || human->cameraId == -1) return;
    CModel* model = CModel::getModelPtr();
    const s32 id = human->cameraId;
    if (id < 0 || static_cast<size_t>(id) >= model->objects.size() || !model->objects[id]) return;
    f32 d2 = 0;
    rqMathVectorDistanceSquared(&d2, &model->objects[id]->position, &bikePos);
    Havok::CollisionDetector* cd = model->havokToolkit->getDefaultCollisionDetector();
    const bool near = d2 < 56250000.0f && invulnerabilityCounter == 0;
    for (u32 i = 0; i < racers; ++i) {
        if (i == bikeIndex) continue;
        const int other = static_cast<int>(bikeCollisionGroups[i]);
        // Switching on needs both bikes to be vulnerable, while switching off depends on this bike
        // alone. Near an invulnerable rival the pair is left as it was.
        if (near) {
            if (CRqGame::bike[i] && CRqGame::bike[i]->invulnerabilityCounter == 0)
                cd->enableCollisionGroups(static_cast<int>(bikeCollisionGroup), other);
        } else {
            cd->disableCollisionGroups(static_cast<int>(bikeCollisionGroup), other);
        }
    }
}

void HavokBike::speedometerUpdate() {
    if (speedometerFrameCounter % 4 == 0) {
        f32 speed = linearVelocityMag;
        // A crash, the first steps after it, near standstill or rolling backwards on the ground
        // sets the target to 0; the reading then sinks through the filter and does not drop at
        // once.
        if (crashState != 0 || postCrashCounter < 30 || speed < kTwoDisplayUnits ||
            (!inAir && !movingForward))
            speed = 0;
        speedometerFilter.lo0 += speedometerFilter.loCoefficient * speedometerFilter.lo1;
        speedometerFilter.lo1 = 100.0f * speed * speedScale - speedometerFilter.lo0;
        speedometer = speedometerFilter.lo0;
    }
    speedometerFrameCounter += 1;
}

// Passes the tag to this bike when the other one holds it and comes close. It works only with
// exactly two humans and no computer riders, whose indexes 0 and 1 are swapped by the exclusive
// or.
void HavokBike::tagModeUpdate() {
    const CGameOptions* options = CRqGame::gameOptions;
    if (!options || !options->tagMode || options->cpuRiders != 0 || options->numHumanPlayers != 2) return;
    HavokBike* other = CRqGame::bike[(bikeIndex ^ 1u) & 7u];
    if (!other || CRqGame::whosIt != static_cast<s32>(other->bikeIndex)) return;
    f32 d2 = 0;
    rqMathVectorDistanceSquared(&d2, &other->bikePos, &bikePos);
    const bool otherIsIt = static_cast<s32>(other->bikeStats.index) == CRqGame::whosIt;
    const f32 itFor = otherIsIt ? globalTime - other->bikeStats.startTimeIt : 0;
    // The bikes must be within 500 units, and the holder must have had the tag for more than 2
    // units of globalTime. Without that wait the tag would jump back and forth while they stay
    // close.
    if (d2 >= 250000.0f || itFor <= 2.0f) return;
    // The holder's time is added up before its start is overwritten: tagged at 30 and passing on
    // at 45.5 adds 15.5.
    if (otherIsIt) other->bikeStats.totalTimeIt += globalTime - other->bikeStats.startTimeIt;
    other->bikeStats.startTimeIt = -1;
    bikeStats.startTimeIt = globalTime;
    CRqGame::whosIt = static_cast<s32>(bikeStats.index);
}
