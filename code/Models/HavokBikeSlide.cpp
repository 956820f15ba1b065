// Power slides (riding states 5 and 6 with throttle, 7 and 8 with the brake): a start phase that turns
// like a normal turn, a slide phase in which the back wheel steers and the bike is driven round an arc
// that grows with the entry speed, and an end phase; the turn counters and the exit boosts.
#include "Models/HavokBike.h"

#include "Models/AngularConstraint1D.h"
#include "Models/BikeEngine.h"
#include "Models/BikeSteering.h"
#include "Models/HavokBikeControl.h"
#include "base/x_math.h"

namespace {

bool within(int v, int lo, int hi) { return v >= lo && v <= hi; }

} // namespace

void HavokBike::controlPowerSlide(BikeControlValues& cv) {
    const bool right = bikeState == 6 || bikeState == 8;
    const bool withBrake = bikeState == 7 || bikeState == 8;
    const float sign = right ? -1.0f : 1.0f; // the right slides mirror the left
    const bool accel = checkMessage(BIKEACTION_ACCEL);
    const int counter = bikeStateCounter[bikeState];
    const float v = linearVelocityMag;

    // 1-2. Every slide step: the slide's entry speed, no exit boost of its kind while it runs.
    if (withBrake) {
        powerSlideBrakeBoostVelocityMag = eventStartVelocityMag;
        powerSlideBrakeBoostEligible = 0;
    } else {
        powerSlideAccelBoostVelocityMag = eventStartVelocityMag;
        powerSlideAccelBoostEligible = 0;
    }
    comShiftState = 2;
    cv.pitchDampening = 0.5f;
    int& addCounter = withBrake ? (right ? powerSlideRightBrakeAddCounter : powerSlideLeftBrakeAddCounter)
                                : (right ? powerSlideRightAccelAddCounter : powerSlideLeftAccelAddCounter);
    addCounter = counter == 0 ? 0 : addCounter + 1;

    // 3-4. The arc (degrees) and the phase.
    const float arc = (withBrake ? 200 : 270) * eventStartVelocityMag / (75 / 2.16f);
    const bool builtUp = right ? turnCounter > 18 : turnCounter < -18;
    const bool brakeSlideRan = right ? powerSlideBrakeTurnCounter > 17 : powerSlideBrakeTurnCounter < -17;
    const u32 turnFlag = 1u << (right ? BIKE_RIGHT_TURN : BIKE_LEFT_TURN);
    const u32 slideFlag = 1u << (right ? BIKE_POWERSLIDE_RIGHT : BIKE_POWERSLIDE_LEFT);
    constraint->m_tau = 0.0005f; // the field only: the built constraint keeps its own
    cv.downForceMag = 90000;
    cv.turnDirSign = sign;

    if (!builtUp) {
        // Start phase: a turn until the turn counter passes 18.
        if (cv.pressedPercent < -sign * turnCounter / 18.0f) cv.pressedPercent = 1;
        flags |= turnFlag;
        cv.friction[0] = cv.friction[1] = 2 * tFriction.turn.normal;
        cv.normalTurnPercent = counter / 60.0f < 1 ? counter / 60.0f : 1.0f;
        cv.steeringPercent = 0.28f;
        turnStep = -sign * cv.normalTurnPercent;
        leanPercent = cv.pressedPercent * cv.turnPercent;
        cv.turnAnglePercent[0] = 1.0f;
        cv.turnAnglePercent[1] = -0.5f;
        cv.maxLeanRot = 50;
        cv.slideAngVel = sign * 1.45f * cv.pressedPercent;
        if (accel && cv.acceleration < 0) m_engine->scaleEngineBoost(1 + cv.invVelocityPercent);
        cv.throttleStep = 0.01f;
        cv.brakeStep = 0;
        bikeStateCounter3 = 0;
    } else if (eventDeltaAngle < arc && !powerSlideEnd && (withBrake || !brakeSlideRan)) {
        // Slide phase: the back wheel is free to steer, the wheels point straight and the tyres let go.
        const float c3 = static_cast<float>(bikeStateCounter3);
        flags |= slideFlag;
        cv.steeringPercent = 0;
        turnStep = 0;
        leanPercent = 1.25f * cv.turnPercent < 1 ? 1.25f * cv.turnPercent : 1.0f;
        cv.throttleStep = 0.01f;
        cv.brakeStep = 0;
        cv.maxLeanRot = 75;
        m_steering->m_wheelsDoesSteer[1] = true;
        const float ramp = c3 / 40 < 1 ? c3 / 40 : 1.0f;
        if (withBrake) {
            cv.friction[0] = cv.friction[1] =
                3 * tFriction.psb.normal * getSlopePoint(0, 0, 40, 0, 80, 1, c3);
            cv.slideAngVel = sign * 8 * tFriction.psb.ang * cv.normalTurnPercent *
                             getSlopePoint(0, 0.35f, 20, 0.7f, 60, 1.0f, c3);
            if (cv.onGround) {
                addImpulse(chassis, toKit(fForwardDir),
                           5000 * tFriction.psb.force * cv.pressedPercent * x_sqrt(cv.turnPercent) * ramp);
                if (v > eventStartVelocityMag) setSpeed(chassis, 0.85f * eventStartVelocityMag);
            }
        } else {
            cv.friction[0] = cv.friction[1] =
                2 * tFriction.ps.normal * getSlopePoint(0, 0, 60, 0, 120, 1, c3);
            cv.slideAngVel = sign * 6 * tFriction.ps.ang * cv.turnPercent *
                             getSlopePoint(0, 0.35f, 30, 0.5f, 60, 0.5f, c3);
            if (cv.onGround || cv.onGroundPowerSlide) {
                const float size =
                    5000 * tFriction.ps.force * cv.pressedPercent * x_sqrt(cv.turnPercent) * ramp;
                addImpulse(chassis, toKit(fForwardDir), size);
                addImpulse(chassis, -toKit(upDir) - toKit(rightDir) * sign, size); // unnormalised
                if (v > eventStartVelocityMag) setSpeed(chassis, eventStartVelocityMag);
            }
        }
        if (!movingForward) {
            BodyVelocity vel(chassis, forwardDir, rightDir, upDir);
            vel.up *= 0.95f;
            vel.forward *= withBrake ? 0.5f : 0.25f;
            vel.store(chassis, forwardDir, rightDir, upDir);
        }
        (withBrake ? powerSlideBrakeBoostEligible : powerSlideAccelBoostEligible) = 1;
        bikeStateCounter2 = 0;
        bikeStateCounter3 += 1;
    } else {
        // End phase: the arc is complete; held until the rider leaves the slide.
        powerSlideEnd = 1;
        flags |= slideFlag;
        cv.steeringPercent = 0.28f;
        turnStep = bikeState == 7 ? -1.0f : 1.0f; // the left throttle slide steers out of its turn
        cv.friction[0] = cv.friction[1] = 0.25f * tFriction.pse.normal;
        if (v > 15 / 2.16f) {
            const float s = turnSpeedScale(v);
            cv.slideAngVel = sign * 1.5f * 1.45f * tFriction.pse.ang * cv.pressedPercent * s;
            leanPercent = 1.6f * cv.pressedPercent * s;
        } else {
            cv.slideAngVel = 0;
            leanPercent = 0;
        }
        if (!movingForward) {
            chassis->m_linearVelocity *= 0.9f;
            cv.brakeStep = 0.1f;
            notAbleToMoveEnabled = 0;
        } else {
            cv.brakeStep = 0;
            if (accel && cv.acceleration < 0) m_engine->scaleEngineBoost(1 + 3 * cv.invVelocityPercent);
        }
        cv.turnAnglePercent[0] = 1.0f;
        cv.turnAnglePercent[1] = -0.5f;
        cv.maxLeanRot = 40;
        cv.throttleStep = 0;
        bikeStateCounter3 = 0;
        bikeStateCounter2 += 1;
        if (withBrake && bikeStateCounter2 < 40) powerSlideBrakeBoostEligible = 1;
    }
}

void HavokBike::powerSlideCounters(BikeControlValues& cv) {
    // The turn counter: signed steps of the current turn or slide, left negative.
    if (flags & (1u << BIKE_LEFT_TURN)) {
        turnCounter = (turnCounter < 0 ? turnCounter : 0) - 1;
        powerSlideBrakeTurnCounter = 0;
        powerSlideEnd = 0;
    } else if (flags & (1u << BIKE_POWERSLIDE_LEFT)) {
        turnCounter = (turnCounter < 0 ? turnCounter : 0) - 1;
        powerSlideBrakeTurnCounter =
            bikeState == 7 ? (powerSlideBrakeTurnCounter < 0 ? powerSlideBrakeTurnCounter : 0) - 1 : 0;
    } else if (flags & (1u << BIKE_RIGHT_TURN)) {
        turnCounter = (turnCounter > 0 ? turnCounter : 0) + 1;
        powerSlideBrakeTurnCounter = 0;
        powerSlideEnd = 0;
    } else if (flags & (1u << BIKE_POWERSLIDE_RIGHT)) {
        turnCounter = (turnCounter > 0 ? turnCounter : 0) + 1;
        powerSlideBrakeTurnCounter =
            bikeState == 8 ? (powerSlideBrakeTurnCounter > 0 ? powerSlideBrakeTurnCounter : 0) + 1 : 0;
    } else {
        turnCounter = 0;
        powerSlideBrakeTurnCounter = 0;
        powerSlideEnd = 0;
    }

    // Exit boosts: back on the throttle 6 to 44 (54 after a brake slide) steps after leaving a slide, in
    // a state that allows it, the speed the slide began with comes back quickly.
    if (!cv.eligibleBoostState) return;

    const float v = linearVelocityMag;
    const bool accel = checkMessage(BIKEACTION_ACCEL);
    if (powerSlideAccelBoostEligible && v < powerSlideAccelBoostVelocityMag) {
        if ((within(bikeStateCounter[6], -44, -6) || within(bikeStateCounter[5], -44, -6)) && accel) {
            throttle = 1;
            m_engine->scaleEngineBoost(4.5f);
            bikeStateCounter[7] = bikeStateCounter[8] = -1000;
            chassis->m_linearVelocity += toKit(forwardDir);
        }
    } else if (powerSlideBrakeBoostEligible && v < powerSlideBrakeBoostVelocityMag) {
        if ((within(bikeStateCounter[8], -54, -6) || within(bikeStateCounter[7], -54, -6)) && accel) {
            throttle = 1;
            m_engine->scaleEngineBoost(4.0f);
            bikeStateCounter[5] = bikeStateCounter[6] = -1000;
            chassis->m_linearVelocity += toKit(forwardDir);
        }
    }
}
