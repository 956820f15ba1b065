// Control in the air (riding state 10): pitch with forward and back (or brake and throttle), yaw and a
// sideways push with the turn inputs, a throw with the whip, and the lean through the roll constraint.
// The sideways authority fades with the time in the air; the pitch halves once the bike has turned 30
// degrees from its take-off heading.
#include "Models/HavokBike.h"

#include "Models/AngularConstraint1D.h"
#include "Models/HavokBikeControl.h"
#include "GameOptions.h"
#include "RqGame.h"
#include "base/x_math.h"

void HavokBike::controlInAir(BikeControlValues& cv) {
    const bool accel = checkMessage(BIKEACTION_ACCEL), brake = checkMessage(BIKEACTION_BRAKE);
    const bool forward = checkMessage(BIKEACTION_FORWARD), back = checkMessage(BIKEACTION_BACK);
    const bool whip = checkMessage(BIKEACTION_WHIP);
    const float efs = eventFromStartAngle;

    // 1-3. Authority t: full on the first step, a quarter after 135 steps.
    constraint->m_tau = 0.0005f; // the field only: the built constraint keeps its own
    float t = 1 - bikeStateCounter[10] / 180.0f;
    t = t < 0.25f ? 0.25f : t > 1 ? 1 : t;
    cv.normalTurnPercent = t;
    cv.slideAngVel = 0;
    cv.throttleStep = accel ? 0.01f : 0;
    cv.brakeStep = 0;

    // 4-5. Pitch.
    const float h = getSlopePoint(0, 1, 30, 0.5f, 60, 0.5f, x_fabs(efs));
    if (!inStunt) {
        if ((brake && !back) || forward) { // nose down
            const float q =
                forward
                    ? (pressed[BIKEACTION_FORWARD] / 232.0f < 1 ? pressed[BIKEACTION_FORWARD] / 232.0f : 1)
                    : 0.125f;
            chassis->m_torqueAccum += toKit(rightDir) * (0.6f * -35000 * q * h);
            cv.pressedPercent = q;
        } else if ((accel && !forward) || back) { // nose up
            const float q =
                back ? (pressed[BIKEACTION_BACK] / 232.0f < 1 ? pressed[BIKEACTION_BACK] / 232.0f : 1)
                     : 0.125f;
            chassis->m_torqueAccum += toKit(rightDir) * (0.6f * 35000 * q * h);
            cv.pressedPercent = q;
        }
    }

    // 6-7. Turns; the right mirrors the left.
    const bool left = checkMessage(BIKEACTION_LEFT_TURN) || checkMessage(BIKEACTION_LEFT_POWERSLIDE_ACCEL) ||
                      checkMessage(BIKEACTION_LEFT_POWERSLIDE_BRAKE);
    const bool right = checkMessage(BIKEACTION_RIGHT_TURN) ||
                       checkMessage(BIKEACTION_RIGHT_POWERSLIDE_ACCEL) ||
                       checkMessage(BIKEACTION_RIGHT_POWERSLIDE_BRAKE);
    if ((left || right) && !inStunt) {
        const float sign = left ? 1.0f : -1.0f;
        const int turn = left ? BIKEACTION_LEFT_TURN : BIKEACTION_RIGHT_TURN;
        const int slideAccel = left ? BIKEACTION_LEFT_POWERSLIDE_ACCEL : BIKEACTION_RIGHT_POWERSLIDE_ACCEL;
        const int slideBrake = left ? BIKEACTION_LEFT_POWERSLIDE_BRAKE : BIKEACTION_RIGHT_POWERSLIDE_BRAKE;
        flags |= 1u << (left ? BIKE_LEFT_INAIR : BIKE_RIGHT_INAIR);
        const int amount = checkMessage(static_cast<bikeActions>(turn))         ? pressed[turn]
                           : checkMessage(static_cast<bikeActions>(slideAccel)) ? pressed[slideAccel]
                                                                                : pressed[slideBrake];
        const float p = amount / 244.0f < 1 ? amount / 244.0f : 1.0f;
        cv.pressedPercent = p;
        // Angles measured into the turn: positive once the bike has turned its own way.
        const float into = sign * efs;
        float torquePercent, leanAngle, moveValue;
        rqVector3d moveDir;
        if (whip) {
            torquePercent = 1.5f * p;
            leanAngle = 0;
            moveValue = 120;
            moveDir = eventStartFRightDir;
        } else {
            torquePercent = getSlopePoint(0, 0, 30, 2, 55, 2, into);
            moveValue = isCPU ? 150.0f : 100.0f;
            leanAngle = sign * 35 * p;
            moveDir = fRightDir;
        }
        const float movePercent = getSlopePoint(0, 0, 0.25f, 0.5f, 1, 1, p);
        const float g = into > 0 ? 1.0f : getSlopePoint(0, 1, 45, 1, 50, 0, -into);
        chassis->m_torqueAccum += toKit(upDir) * (sign * 30500 * torquePercent * g);
        if (!CRqGame::gameOptions->demoMode)
            addImpulse(chassis, toKit(moveDir), -sign * moveValue * movePercent * t);
        // The roll target leans against an over-rotation by 2.5 times its size, at most 120 degrees.
        float r = into < 0 ? -2.5f * efs : -efs;
        if (left) {
            r = r < 120 ? r : 120;
            r = whip ? (r > leanAngle ? r : leanAngle) : leanAngle;
        } else {
            r = r > -120 ? r : -120;
            r = whip ? (r < leanAngle ? r : leanAngle) : leanAngle;
        }
        constraint->setAngle(0.01745329f * r);
        constraint->m_tau = 0.75f;
    } else {
        // 8. No turn: the lean returns to 0 and the take-off speed follows the speed.
        eventStartVelocityMag = linearVelocityMag;
        constraint->setAngle(0);
    }

    // 9.
    const float whipPercent = bikeRoll / 80;
    inAirWhipPercent = whipPercent < -1 ? -1 : whipPercent > 1 ? 1 : whipPercent;
}
