// Riding states: the order of one control step, the choice of the state, the bookkeeping of a change of
// state and the simple states (coast, accelerate, brake, the wheelies, the stoppie); the three-point
// curve the riding code's tunings are built on.
#include "Models/HavokBike.h"

#include "Models/AngularConstraint1D.h"
#include "Models/BikeBrake.h"
#include "Models/BikeDriverInput.h"
#include "Models/BikeEngine.h"
#include "Models/BikeSteering.h"
#include "Models/HavokBikeControl.h"
#include "base/x_math.h"

// Passes one BikeControlValues through the whole step: control() fills in defaults,
// chooseBikeState adds the input strength, the state's handler writes friction, steering and brake
// settings, and applyControl takes the result. What must outlast the step lives in members, above
// all bikeStateCounter, which counts up in the current state and down in the others. The curve
// function joins three points with two straight lines and holds the end values outside them: with
// (0, 0), (40, 0) and (80, 1), an input of 60 gives 0.5.
float getSlopePoint(float min, float minPercent, float opt, float optPercent, float max, float maxPercent,
                    float current) {
    if (current < opt) {
        if (current < min) return minPercent;
        float percent = opt == min ? 1.0f : (current - min) / (opt - min);
        return minPercent + percent * (optPercent - minPercent);
    }
    if (current > max) return maxPercent;
    // With max equal to opt, just an input equal to both gets here; it takes maxPercent instead of
    // dividing by zero.
    float percent = max == opt ? 1.0f : (current - opt) / (max - opt);
    return optPercent + percent * (maxPercent - optPercent);
}

// Runs one control step. The order matters: the choice of state reads the wheelie flags settled
// before it, the handlers read the event values of the state's start, and powerSlideCounters reads
// the turn and slide flags the handler has set.
void HavokBike::control() {
    // 1. Ground flags (world units above the ground).
    BikeControlValues cv{};
    cv.onGround = minDistToGround <= 0;
    cv.onGroundPowerSlide = distToGround[0] <= 35 && distToGround[1] <= 35;

    // 2-4. Wheelie request, cancel and time: a request ends once the back wheel has been high (counter 180).
    wheelieRequested = 0;
    // Remembers that the action is held even when the request is refused, so that front wheel
    // contact does not reset the counter below and allow a new request at once.
    bool wheelieAttempted = false;
    if (checkMessage(BIKEACTION_WHEELIE) && linearVelocityMag > 12 / 2.16f) {
        wheelieAttempted = true;
        if (distToGround[1] > 35) wheelieCounter = 180;
        if (wheelieCounter < 180) {
            wheelieRequested = 1;
            flags |= 1u << BIKE_WHEELIE;
        }
    }
    // A slide that is already running wins over a lifted front wheel; otherwise chooseBikeState
    // would switch to a wheelie state in mid slide.
    if (wheelieCondition && !wheelieRequested &&
        ((checkMessage(BIKEACTION_LEFT_POWERSLIDE_BRAKE) && bikeStateCounter[7] > 0) ||
         (checkMessage(BIKEACTION_LEFT_POWERSLIDE_ACCEL) && bikeStateCounter[5] > 0) ||
         (checkMessage(BIKEACTION_RIGHT_POWERSLIDE_BRAKE) && bikeStateCounter[8] > 0) ||
         (checkMessage(BIKEACTION_RIGHT_POWERSLIDE_ACCEL) && bikeStateCounter[6] > 0)))
        wheelieCondition = 0;
    // Time with the front wheel up uses up the same 180 steps, so a held request also runs out
    // without the back wheel rising.
    if (wheelieCondition) wheelieCounter += 1;
    if (!wheelieAttempted && wheelInfo[0].m_isInContact) wheelieCounter = 0;

    // 5. The settings' start values.
    cv.slideAngVel = 1.0f;
    cv.friction[0] = cv.friction[1] = 1.0f;
    cv.pitchDampening = 1.0f;

    // 6-7. The state with its input strength, and the bookkeeping of a change.
    chooseBikeState(cv);
    const float heading = headingOf(fForwardDir);
    if (bikeState != lastFrameBikeState) {
        lastBikeState = lastFrameBikeState;
        // Saved before the reset, as the length of the state just left.
        lastBikeStateCounter = bikeStateCounter[lastBikeState];
        // From zero the loop at the end of the step takes this counter to -1, -2 and so on: the
        // steps since the state ended, which the slide exit boosts test.
        bikeStateCounter[lastBikeState] = 0;
        eventStartVelocity = linearVelocity;
        eventStartFRightDir = fRightDir;
        eventStartVelocityMag = linearVelocityMag;
        eventStartAngle = heading;
        bikeStateCounter[bikeState] = 0;
        eventDeltaAngle = 0;
    } else {
        // Adds the angle between the last two headings, as 90 degrees minus the arcsine of their
        // dot product. It has no sign, so it grows whichever way the bike turns and can pass 360;
        // controlPowerSlide measures its arc with it.
        eventDeltaAngle += 57.29578f * (1.570796f - x_asin(lastFForwardDir * fForwardDir));
        // The signed change since the state began, taken the short way across the +-180 wrap.
        const float d0 = heading - eventStartAngle, d1 = d0 + 360, d2 = d0 - 360;
        // A start at 170 and a heading of -170 give -340, 20 and -700; the smallest in size, 20,
        // is the real turn.
        if (x_fabs(d0) < x_fabs(d1))
            eventFromStartAngle = x_fabs(d0) < x_fabs(d2) ? d0 : d2;
        else
            eventFromStartAngle = x_fabs(d1) < x_fabs(d2) ? d1 : d2;
    }
    lastFrameBikeState = bikeState;

    // 8. Derived values and the vehicle's defaults for the step.
    const float v = linearVelocityMag;
    // Full at 50 kit units per second, which is 108 display units; the two turn shares below use
    // 65 display units instead, and the second stops at 0.85.
    cv.velocityPercent = v / 50 < 1 ? v / 50 : 1.0f;
    cv.invVelocityPercent = 1 - cv.velocityPercent;
    cv.turnPercent = v / (65 / 2.16f) < 1 ? v / (65 / 2.16f) : 1.0f;
    cv.normalTurnPercent = v / (65 / 2.16f) < 0.85f ? v / (65 / 2.16f) : 0.85f;
    cv.acceleration = v - lastLinearVelocityMag;
    cv.terrainUpVector = wheelNormVec[0];
    // Two cross products give a forward and a right axis that are perpendicular to the ground's up
    // vector even while the bike leans and rightDir points out of the ground plane.
    cv.terrainForwardVector = cross(cv.terrainUpVector, rightDir);
    cv.terrainRightVector = cross(cv.terrainForwardVector, cv.terrainUpVector);
    cv.angVel = fromKit(chassis->m_angularVelocity);
    cv.projAngVelUp = cv.angVel * cv.terrainUpVector;
    cv.projAngVelForward = cv.angVel * cv.terrainForwardVector;
    cv.projAngVelRight = cv.angVel * cv.terrainRightVector;
    m_brakes->m_wheelsIsConnectedToHandbrake[0] = false;
    m_brakes->m_wheelsIsConnectedToHandbrake[1] = false;
    m_input->m_handbrakeOn = false;
    m_steering->m_wheelsDoesSteer[1] = false; // only a slide phase frees the back wheel, for its step
    // A light touch still has an effect: 30 of 244 is 0.12 and becomes 0.25, while no input stays
    // 0.
    if (cv.pressedPercent != 0 && cv.pressedPercent < 0.25f) cv.pressedPercent = 0.25f;
    throttleUpActive = 0;
    inAirWhipPercent = 0;

    // 9. The state's handler.
    switch (bikeState) {
    case 3:
    case 4: controlTurn(cv); break;
    case 5:
    case 6:
    case 7:
    case 8: controlPowerSlide(cv); break;
    case 10: controlInAir(cv); break;
    default: controlSimpleState(cv); break;
    }

    // 10. Counters, then the control onto the vehicle.
    powerSlideCounters(cv);
    // Each sharp turn count survives just as long as its own turn state lasts without a break.
    if (bikeState != 3) sharpLeftTurnPressedCounter = 0;
    if (bikeState != 4) sharpRightTurnPressedCounter = 0;
    // Runs after the handler, so a state sees 0 on its first step; controlPowerSlide uses that to
    // restart its add counter.
    for (u32 s = 0; s < 17; ++s) bikeStateCounter[s] += s == bikeState ? 1 : -1;
    applyControl(cv);
}

// Sets bikeState and cv.pressedPercent. The first match wins, so the order of the tests is the
// priority: wheelie, stoppie, turns, brake slides, throttle slides, then the plain states.
void HavokBike::chooseBikeState(BikeControlValues& cv) {
    int amount = -1; // the amount that rates the input; -1 where the state names none
    // The action's number is also its index into pressed.
    auto take = [&](u32 state, int slot) {
        bikeState = state;
        amount = pressed[slot];
    };
    // A turn run on a slide's amount reads it from the turn's own slot.
    auto asTurn = [&](u32 state, int turnSlot, int slot) {
        pressed[turnSlot] = pressed[slot];
        take(state, slot);
    };
    auto plain = [&] {
        // The brake wins when both brake and throttle are held.
        bikeState = checkMessage(BIKEACTION_BRAKE) ? 2 : checkMessage(BIKEACTION_ACCEL) ? 1 : 0;
    };
    // eventStartVelocityMag still belongs to the state of the last step, as control() renews it
    // after this choice. A slide entered at 60 therefore goes on when the bike drops to 30, while
    // one asked for at 30 runs as a turn until the speed reaches 40.
    const bool slowStart = eventStartVelocityMag < 40 / 2.16f && linearVelocityMag < 40 / 2.16f;
    const bool steep = x_fabs(terrainPitchAvg) > 50;
    // Side tilt blocks the throttle slide of one side alone, and the brake slides ignore both
    // tests.
    const bool steepLeft = steep || terrainRoll < -40, steepRight = steep || terrainRoll > 40;

    if (cv.onGround && (wheelieCondition || wheelieRequested)) {
        if (checkMessage(BIKEACTION_LEFT_TURN))
            take(11, BIKEACTION_LEFT_TURN);
        else if (checkMessage(BIKEACTION_LEFT_POWERSLIDE_ACCEL))
            take(11, BIKEACTION_LEFT_POWERSLIDE_ACCEL);
        else if (checkMessage(BIKEACTION_LEFT_POWERSLIDE_BRAKE))
            take(11, BIKEACTION_LEFT_POWERSLIDE_BRAKE);
        else if (checkMessage(BIKEACTION_RIGHT_TURN))
            take(12, BIKEACTION_RIGHT_TURN);
        else if (checkMessage(BIKEACTION_RIGHT_POWERSLIDE_ACCEL))
            take(12, BIKEACTION_RIGHT_POWERSLIDE_ACCEL);
        else if (checkMessage(BIKEACTION_RIGHT_POWERSLIDE_BRAKE))
            take(12, BIKEACTION_RIGHT_POWERSLIDE_BRAKE);
        else
            bikeState = 13;
    } else if (cv.onGround) {
        if (checkMessage(BIKEACTION_STOPPIE)) {
            bikeState = 16;
        } else if (checkMessage(BIKEACTION_LEFT_TURN)) {
            // At walking pace a turn request falls back to the plain states, where the steering
            // command fades out.
            if (linearVelocityMag > 5 / 2.16f)
                take(3, BIKEACTION_LEFT_TURN);
            else
                plain();
        } else if (checkMessage(BIKEACTION_RIGHT_TURN)) {
            if (linearVelocityMag > 5 / 2.16f)
                take(4, BIKEACTION_RIGHT_TURN);
            else
                plain();
        } else if (checkMessage(BIKEACTION_LEFT_POWERSLIDE_BRAKE)) {
            if (slowStart)
                asTurn(3, BIKEACTION_LEFT_TURN, BIKEACTION_LEFT_POWERSLIDE_BRAKE);
            else
                take(7, BIKEACTION_LEFT_POWERSLIDE_BRAKE);
        } else if (checkMessage(BIKEACTION_RIGHT_POWERSLIDE_BRAKE)) {
            if (slowStart)
                asTurn(4, BIKEACTION_RIGHT_TURN, BIKEACTION_RIGHT_POWERSLIDE_BRAKE);
            else
                take(8, BIKEACTION_RIGHT_POWERSLIDE_BRAKE);
        } else if (checkMessage(BIKEACTION_LEFT_POWERSLIDE_ACCEL)) {
            if (slowStart || steepLeft)
                asTurn(3, BIKEACTION_LEFT_TURN, BIKEACTION_LEFT_POWERSLIDE_ACCEL);
            else
                take(5, BIKEACTION_LEFT_POWERSLIDE_ACCEL);
        } else if (checkMessage(BIKEACTION_RIGHT_POWERSLIDE_ACCEL)) {
            if (slowStart || steepRight)
                asTurn(4, BIKEACTION_RIGHT_TURN, BIKEACTION_RIGHT_POWERSLIDE_ACCEL);
            else
                take(6, BIKEACTION_RIGHT_POWERSLIDE_ACCEL);
        } else {
            plain();
        }
    } else if (cv.onGroundPowerSlide) { // both wheels just above the ground: a slide may still run
        // The slow start test is left out here, and plain turns are not looked at, so without a
        // slide request the bike counts as in the air.
        if (checkMessage(BIKEACTION_LEFT_POWERSLIDE_BRAKE))
            take(7, BIKEACTION_LEFT_POWERSLIDE_BRAKE);
        else if (checkMessage(BIKEACTION_RIGHT_POWERSLIDE_BRAKE))
            take(8, BIKEACTION_RIGHT_POWERSLIDE_BRAKE);
        else if (checkMessage(BIKEACTION_LEFT_POWERSLIDE_ACCEL)) {
            if (steepLeft)
                asTurn(3, BIKEACTION_LEFT_TURN, BIKEACTION_LEFT_POWERSLIDE_ACCEL);
            else
                take(5, BIKEACTION_LEFT_POWERSLIDE_ACCEL);
        } else if (checkMessage(BIKEACTION_RIGHT_POWERSLIDE_ACCEL)) {
            if (steepRight)
                asTurn(4, BIKEACTION_RIGHT_TURN, BIKEACTION_RIGHT_POWERSLIDE_ACCEL);
            else
                take(6, BIKEACTION_RIGHT_POWERSLIDE_ACCEL);
        } else {
            bikeState = 10;
        }
    } else {
        bikeState = 10; // in the air
    }

    // 122 gives 0.5, and anything from 244 up gives 1. The -1 of a state without an amount gives
    // 0.
    cv.pressedPercent = amount < 0 ? 0 : amount / 244.0f < 1 ? amount / 244.0f : 1.0f;
}

// Each case sets the front friction and the copy at the end gives the back wheel the same. What a
// case leaves alone keeps the value control() gave it.
void HavokBike::controlSimpleState(BikeControlValues& cv) {
    constraint->m_tau = 0.0005f; // the field only: the built constraint keeps its own
    cv.maxLeanRot = 40;
    leanPercent = 1.0f;
    const u32 wheelieShift = wheelieRequested ? 2 : 1; // centre of mass back while asking for a wheelie
    switch (bikeState) {
    case 0: // coasting
    case 1: // accelerating
    case 2: // braking
        cv.friction[0] = bikeState == 0   ? 2 * tFriction.drive.coast
                         : bikeState == 1 ? 2 * tFriction.drive.accel
                                          : 2.0f;
        cv.throttleStep = bikeState == 1 ? 0.01f : 0;
        cv.brakeStep = bikeState == 2 ? 0.01f : 0;
        cv.downForceMag = 90000;
        turnStep *= 0.75f; // no steering: the last command decays
        cv.slideAngVel = 0;
        cv.turnAnglePercent[0] = 1.0f;
        // Without this powerSlideCounters returns before its exit boosts, so coasting and braking
        // never get one.
        cv.eligibleBoostState = bikeState == 1;
        break;
    case 11: // wheelie, turning left
    case 12: // wheelie, turning right
    {
        const float sign = bikeState == 11 ? 1.0f : -1.0f;
        const float n = bikeStateCounter[bikeState] / 60.0f;
        // Replaces the share control() took from speed with one that grows over 60 steps: after 30
        // steps it is 0.5, and turnStep is 0.00625 in size.
        cv.normalTurnPercent = n < 1 ? n : 1.0f;
        cv.friction[0] = tFriction.drive.accel;
        cv.throttleStep = 0.0001f;
        cv.steeringPercent = 0.01f;
        turnStep = -sign * 0.0125f * cv.normalTurnPercent;
        cv.slideAngVel = sign * 0.3f * cv.pressedPercent;
        cv.turnDirSign = sign;
        leanPercent = 0.5f * cv.pressedPercent * cv.turnPercent;
        cv.turnAnglePercent[0] = 0.5f;
        comShiftState = wheelieShift;
        // Lets powerSlideCounters count a turning wheelie as a normal turn, which also clears
        // powerSlideEnd.
        flags |= 1u << (bikeState == 11 ? BIKE_LEFT_TURN : BIKE_RIGHT_TURN);
        m_engine->scaleEngineBoost(0.25f);
        break;
    }
    case 13: // wheelie
        cv.friction[0] = tFriction.drive.accel;
        cv.throttleStep = 0.01f;
        turnStep *= 0.75f;
        cv.slideAngVel = 0;
        comShiftState = wheelieShift;
        break;
    case 16: // stoppie: centre of mass forward while moving
        cv.friction[0] = 6.0f;
        cv.brakeStep = 0.01f;
        turnStep *= 0.75f;
        cv.slideAngVel = 0;
        comShiftState = linearVelocityMag > 5 / 2.16f ? 1 : 2;
        flags |= 1u << BIKE_STOPPIE;
        break;
    default: break; // 9, 14 and 15 are never chosen
    }
    cv.friction[1] = cv.friction[0];
}
