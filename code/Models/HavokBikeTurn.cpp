// Turns on the ground (riding states 3 left and 4 right): how hard the bike yaws and leans for the
// rider's amount, speed, cornering rating and the turn's age, and the three special turns: the
// throttle-up turn from low speed, the pivot turn and the sharp turn at speed.
#include "Models/HavokBike.h"

#include "Models/AngularConstraint1D.h"
#include "Models/BikeEngine.h"
#include "Models/HavokBikeControl.h"
#include "base/x_math.h"

namespace {

// Turn types of leftTurnType / rightTurnType.
constexpr u32 kThrottleUpTurn = 0, kThrottleUpSlideTurn = 2, kPivotTurn = 3, kSharpTurn = 4, kNormalTurn = 5;

} // namespace

void HavokBike::controlTurn(BikeControlValues& cv) {
    const bool right = bikeState == 4;
    const float sign = right ? -1.0f : 1.0f; // the right turn mirrors the left
    const int a = pressed[right ? BIKEACTION_RIGHT_TURN : BIKEACTION_LEFT_TURN];
    int& lastPressedAmount = right ? lastRightTurnPressed : lastLeftTurnPressed;
    int& sharpPressed = right ? sharpRightTurnPressedCounter : sharpLeftTurnPressedCounter;
    u32& type = right ? rightTurnType : leftTurnType;
    const bool slideAccel =
        checkMessage(right ? BIKEACTION_RIGHT_POWERSLIDE_ACCEL : BIKEACTION_LEFT_POWERSLIDE_ACCEL);
    const bool slideAccelBrake = checkMessage(right ? BIKEACTION_RIGHT_POWERSLIDE_ACCEL_BRAKE
                                                    : BIKEACTION_LEFT_POWERSLIDE_ACCEL_BRAKE);
    const bool accel = checkMessage(BIKEACTION_ACCEL), brake = checkMessage(BIKEACTION_BRAKE);
    const int counter = bikeStateCounter[bikeState];
    const float v = linearVelocityMag;

    // 1. Cornering strength: the rating, for a human growing with the turn's age and helped by throttle.
    // The throttle help's curve changes at a speed of 10 kit units (not display units), so just below
    // it the help dips to about 0.77 and is 1 again from 10 up to 40 display units.
    float cp = attributes.corneringPercent;
    if (!isCPU)
        cp += getSlopePoint(0, 0, attributes.corneringPercentAdd1Time, attributes.corneringPercentAdd1,
                            attributes.corneringPercentAdd2Time, attributes.corneringPercentAdd2, counter);
    if (!isCPU && accel)
        cp += v < 10 ? getSlopePoint(0, 0, 10 / 2.16f, 1, 60 / 2.16f, 0, v)
                     : getSlopePoint(10 / 2.16f, 1, 40 / 2.16f, 1, 60 / 2.16f, 0, v);

    // 2. How fast the amount rose, and how long it has been held hard.
    const int change = counter == 0 ? a : a - lastPressedAmount;
    lastPressedAmount = a;
    sharpPressed = a >= 181 ? sharpPressed + 1 : 0;

    // 3. The kind of turn.
    if (isCPU || counter == 0 || x_fabs(terrainPitchAvg) > 50 ||
        (right ? terrainRoll > 40 : terrainRoll < -40)) {
        type = kNormalTurn;
    } else if (throttleUp < 1) { // pulling away
        if (a >= 181 && v > 1 / 2.16f && v < 50 / 2.16f) {
            type = slideAccel && v > 5 / 2.16f ? kThrottleUpSlideTurn
                   : slideAccelBrake           ? kPivotTurn
                                               : kThrottleUpTurn;
            throttleUpActive = 1;
        } else {
            type = kNormalTurn;
        }
    } else if (type == kNormalTurn) {
        if (((change >= 61 && a >= 221) || sharpPressed >= 71) && v > 50 / 2.16f) {
            type = kSharpTurn;
            sharpTurnCounter = 0;
            eventStartVelocityMag = v;
        }
    } else if (type == kSharpTurn) {
        if (a < 150 || v < 50 / 2.16f) type = kNormalTurn;
    } else {
        type = kNormalTurn;
    }

    // 4-6. The turn's settings; the steering builds up over the first 60 steps.
    flags |= 1u << (right ? BIKE_RIGHT_TURN : BIKE_LEFT_TURN);
    constraint->m_tau = 0.0005f; // the field only: the built constraint keeps its own
    cv.downForceMag = 90000;
    cv.friction[0] = cv.friction[1] = 2 * tFriction.turn.normal;
    cv.normalTurnPercent = counter / 60.0f < 1 ? counter / 60.0f : 1.0f;
    cv.steeringPercent = 0.28f;
    turnStep = -sign * cv.normalTurnPercent;
    float k = counter / 10.0f; // build-up
    k = k < 0.5f ? 0.5f : k > 1.5f ? 1.5f : k;
    const float s = turnSpeedScale(v);
    if (v > 5 / 2.16f) {
        cv.slideAngVel = sign * k * 1.45f * cp * cv.pressedPercent * s;
        leanPercent = k * cp * cv.pressedPercent * s;
    } else {
        cv.slideAngVel = 0;
        leanPercent = 0;
    }
    cv.turnDirSign = sign;
    cv.turnAnglePercent[0] = 1.0f;
    cv.turnAnglePercent[1] = -0.5f;
    cv.maxLeanRot = 40;

    // 7. Engine help while the turn eats speed.
    if (accel && !brake && cv.acceleration < 0)
        m_engine->scaleEngineBoost(1 + 3 * cv.invVelocityPercent * cp);

    // 8. Throttle turns act from the seventh step.
    if ((accel && !brake) || slideAccel || slideAccelBrake) {
        if (counter >= 7) {
            const Havok::Vector3 side = toKit(fRightDir) * sign;
            switch (type) {
            case kThrottleUpTurn:
                cv.slideAngVel = sign * k * cv.pressedPercent * 2 * tFriction.fromStop.ang * cp * s;
                addImpulse(chassis, side, 1200 * tFriction.fromStop.force * throttleUp);
                break;
            case kPivotTurn:
            case kThrottleUpSlideTurn: {
                const bool pivot = type == kPivotTurn;
                BodyVelocity vel(chassis, forwardDir, rightDir, upDir);
                vel.forward = pivot ? 10 / 2.16f : (vel.forward > 20 / 2.16f ? vel.forward : 20 / 2.16f);
                if (right ? vel.side < -15 / 2.16f : vel.side > 15 / 2.16f) vel.side = sign * (15 / 2.16f);
                vel.store(chassis, forwardDir, rightDir, upDir);
                leanPercent = 1;
                cv.maxLeanRot = pivot ? 60 : 50;
                cv.slideAngVel =
                    sign * k * cv.pressedPercent * (pivot ? 3.5f : 2.0f) * tFriction.fromStop.ang * cp * s;
                addImpulse(chassis, side, 2200 * tFriction.fromStop.force * throttleUp);
                break;
            }
            case kSharpTurn: {
                // The tyres let go for 20 steps and grip again by step 50; the push fades out from step
                // 40 to 120, and the speed never grows past the turn's entry speed meanwhile.
                const float g = getSlopePoint(0, 1, 40, 1, 120, 0, sharpTurnCounter);
                if (sharpTurnCounter < 120) {
                    if (sharpPressed < 70)
                        cv.friction[0] = cv.friction[1] =
                            2 * tFriction.slide.normal * getSlopePoint(0, 0, 20, 0, 50, 1, sharpTurnCounter);
                    const float ramp = sharpTurnCounter / 40.0f < 1 ? sharpTurnCounter / 40.0f : 1.0f;
                    addImpulse(chassis, toKit(fForwardDir),
                               g * 5000 * tFriction.slide.force * cv.pressedPercent * x_sqrt(cv.turnPercent) *
                                   ramp);
                    if (v > eventStartVelocityMag && g != 0) setSpeed(chassis, eventStartVelocityMag);
                }
                sharpTurnCounter += 1;
                break;
            }
            default: break;
            }
        }
        cv.throttleStep = 0.01f;
        cv.brakeStep = 0;
        eventDeltaAngle = 0;
    } else if (brake) {
        cv.brakeStep = 0.01f;
        cv.throttleStep = 0;
    }

    // 9.
    bikeStateCounter3 = 0;
    cv.eligibleBoostState = 1;
}
