// The second half of a riding-control step: the state's settings become the raycast vehicle's inputs
// (tyre friction, steering shares, roll target, throttle, engine braking, brake torque, suspension,
// pedals) and forces on the chassis (yaw and pitch rate, side and down forces, centre-of-mass shift).
#include "Models/HavokBike.h"

#include "Models/AngularConstraint1D.h"
#include "Models/BikeBrake.h"
#include "Models/BikeDriverInput.h"
#include "Models/BikeEngine.h"
#include "Models/BikeSteering.h"
#include "Models/BikeSuspension.h"
#include "Models/HavokBikeControl.h"
#include "base/x_math.h"
#include "Physics/TerrainType.h"

namespace {

float clampTo(float v, float lo, float hi) { return v < lo ? lo : v > hi ? hi : v; }

// One step of a first-order filter; returns its output.
float filterStep(CFilter& f, float x) {
    f.lo0 += f.loCoefficient * f.lo1;
    f.lo1 = x - f.lo0;
    return f.lo0;
}

// Moves `value` towards `target` by at most 5.
float approach(float value, float target) {
    if (value < target - 5) return value + 5;
    if (value > target + 5) return value - 5;
    return target;
}

// Jump, preload and landing markers: the suspension is held at its nominal values over them.
bool isJumpMarker(u32 type) {
    return (type >= CTerrainType::jump_skill4 && type <= CTerrainType::preload2) ||
           type == CTerrainType::aiPreLoad || type == CTerrainType::jumpLand;
}

} // namespace

void HavokBike::applyControl(BikeControlValues& cv) {
    const float v = linearVelocityMag;
    const bool accel = checkMessage(BIKEACTION_ACCEL);
    const bool onGroundEither = cv.onGround || cv.onGroundPowerSlide;
    const bool frontTouches = wheelInfo[0].m_isInContact, backTouches = wheelInfo[1].m_isInContact;
    Havok::CBikeEngine* engine = m_engine;
    Havok::CBikeSuspension* suspension = m_suspension;

    // 1. Pitch targets of the wheelie and the stoppie (kit rad/s), else the pitch rate stays.
    float pitchRate = cv.projAngVelRight;
    if (wheelieRequested && v > 12 / 2.16f)
        pitchRate = 2 * getSlopePoint(0, 0.5f, 22.5f, 1, 45, 0, -bikeRelativePitch) / 2.16f;
    else if ((flags & (1u << BIKE_STOPPIE)) && v > 5 / 2.16f)
        pitchRate = -2 * getSlopePoint(0, 0.5f, 22.5f, 1, 45, 0, bikeRelativePitch) / 2.16f;

    // 2. Tyre friction, less on steep ground under each wheel.
    const float frictionScaleFW = getSlopePoint(0, 1, 25, 1, 90, 0, terrainPitch[0]);
    const float frictionScaleBW = getSlopePoint(0, 1, 25, 1, 90, 0, terrainPitch[1]);
    m_wheels->m_wheelsFriction[0] = filterStep(frictionFilter[0], cv.friction[0] * frictionScaleFW);
    m_wheels->m_wheelsFriction[1] = filterStep(frictionFilter[1], cv.friction[1] * frictionScaleBW);

    // 3. Steering shares and lean (degrees) on the ground.
    if (onGroundEither) {
        m_steering->setSteeringAnglePercent(0, cv.turnAnglePercent[0]);
        m_steering->setSteeringAnglePercent(1, cv.turnAnglePercent[1]);
        if (v == 0) {
            leanRot = 0;
        } else {
            cv.pressedPercent = clampTo(cv.pressedPercent, 0.2f, 0.65f);
            leanRot = leanPercent * cv.maxLeanRot * cv.turnDirSign + cv.pressedPercent * terrainRoll;
        }
        leanRot = clampTo(leanRot, terrainRoll - 70, terrainRoll + 70);
        leanRot = filterStep(leanFilter, leanRot);
        constraint->setAngle(0.01745329f * leanRot);
    }

    // 4. Throttle and engine braking.
    if (cv.throttleStep == 0 || (wheelieCondition && -bikeRelativePitch > 65)) {
        throttle = 0;
        engine->m_resistanceFactorAtMinRPM = 1.0f;
        engine->m_resistanceFactorAtOptRPM = 2.5f;
        engine->m_resistanceFactorAtMaxRPM = 2.5f;
    } else {
        const bool wheelie = wheelieCondition || wheelieRequested;
        engine->m_resistanceFactorAtMinRPM = wheelie ? 0.9f : 0.01f;
        engine->m_resistanceFactorAtOptRPM = wheelie ? 2.0f : 0.0275f;
        engine->m_resistanceFactorAtMaxRPM = wheelie ? 2.0f : 0.065f;
        if (throttle == 0) {
            throttle = engine->getThrottle();
        } else {
            throttle += cv.throttleStep;
            throttleUp += 1 / 120.0f;
        }
        throttle = clampTo(throttle, 0.1f, 1);
        if (throttleUp > 1) throttleUp = 1;
    }

    // 5. Slope: more boost uphill, more braking torque downhill.
    const float q = static_cast<float>(static_cast<int>(terrainPitchAvg / 90 * 10)) * 0.1f;
    const float upPercent = q > 0 ? q : 0;
    if ((frontTouches || backTouches) && !wheelieRequested && !wheelieCondition)
        engine->scaleEngineBoost(1 + 0.5f * upPercent);
    float downPercent = -1.5f * q;
    if (!movingForward) downPercent = -downPercent;
    downPercent = clampTo(downPercent, 0, 1);

    // 6. Braking torque: the downhill share only after 120 braking steps.
    const float e = brakeAppliedCounter / 120 < 1 ? static_cast<float>(brakeAppliedCounter / 120) : 1.0f;
    m_brakes->m_wheelsMaxBrakingTorque[0] = m_brakes->m_wheelsMaxBrakingTorque[1] =
        8000 + 8000 * downPercent * e;

    // 7. Rolling backwards without throttle: engine drag, and the backward roll dies away.
    if (!inAir && !accel && !movingForward &&
        !(flags & ((1u << BIKE_POWERSLIDE_LEFT) | (1u << BIKE_POWERSLIDE_RIGHT)))) {
        engine->m_resistanceFactorAtMinRPM = engine->m_resistanceFactorAtOptRPM =
            engine->m_resistanceFactorAtMaxRPM = -1.75f;
        BodyVelocity vel(chassis, forwardDir, rightDir, upDir);
        vel.forward *= 0.95f;
        vel.store(chassis, forwardDir, rightDir, upDir);
    }

    // 8. Braking; brakingScale ramps once per life of the bike (the reset returns it to 0).
    float brakingValue = 0;
    if (cv.brakeStep != 0) {
        brakingScale += cv.brakeStep;
        brakingValue = brakingScale < 1 ? brakingScale : 1;
        brakeAppliedCounter = inAir ? 0 : brakeAppliedCounter + 1;
    } else {
        brakeAppliedCounter = 0;
    }

    // 9. Suspension stiffness and damping.
    if (!onGroundEither) {
        for (int w = 0; w < 2; ++w) {
            suspension->m_wheelsStrength[w] = SUSP_STRENGTH;
            suspension->m_wheelsDampingRelaxation[w] = SUSP_DAMPEN_RELAX;
            suspension->m_wheelsDampingCompression[w] = SUSP_DAMPEN_COMP;
        }
    } else {
        // Targets front, back: strength, relaxation, compression.
        float strength[2] = {170, 170}, relax[2] = {80, 80}, comp[2] = {90, 90};
        auto targets = [&](float s0, float s1, float r0, float r1, float c0, float c1) {
            strength[0] = s0, strength[1] = s1, relax[0] = r0, relax[1] = r1, comp[0] = c0, comp[1] = c1;
        };
        if (isJumpMarker(terrainType) || (collidedCounter < 50 && collisionType == 2 && crashState == 0)) {
            targets(SUSP_STRENGTH, SUSP_STRENGTH, SUSP_DAMPEN_RELAX, SUSP_DAMPEN_RELAX, SUSP_DAMPEN_COMP,
                    SUSP_DAMPEN_COMP);
            for (int w = 0; w < 2; ++w) {
                suspension->m_wheelsStrength[w] = strength[w];
                suspension->m_wheelsDampingRelaxation[w] = relax[w];
                suspension->m_wheelsDampingCompression[w] = comp[w];
            }
        } else if (bikeLandCounter < 15) { // just landed
            targets(120, 40, 25, 40, 30, 40);
        } else if (brakingValue != 0 && v > 10 / 2.16f) {
            targets(30, 90, 25, 50, 20, 60);
            if (bikePitch > -15) chassis->m_torqueAccum += toKit(rightDir) * -8000.0f;
        } else if (throttleWheelie && !isCPU) {
            targets(90, 50, 50, 35, 60, 40);
            cv.downForceMag = 60000;
            comShiftState = 2;
            pitchRate = 2 * getSlopePoint(0, 0.5f, 12, 1, 25, 0, -bikeRelativePitch) / 2.16f;
        } else if (accel && v < 20 / 2.16f && !levelPitch) {
            targets(90, 50, 50, 35, 60, 40);
        }
        for (int w = 0; w < 2; ++w) {
            suspension->m_wheelsStrength[w] = approach(suspension->m_wheelsStrength[w], strength[w]);
            suspension->m_wheelsDampingRelaxation[w] =
                approach(suspension->m_wheelsDampingRelaxation[w], relax[w]);
            suspension->m_wheelsDampingCompression[w] =
                approach(suspension->m_wheelsDampingCompression[w], comp[w]);
        }
    }

    // 10. Yaw rate, pitch rate, side and down forces on the ground.
    if (onGroundEither && v > 2 / 2.16f) {
        const float yawRate = filterStep(filterSAV, cv.slideAngVel);
        chassis->m_angularVelocity = toKit(cv.terrainUpVector) * yawRate +
                                     toKit(cv.terrainForwardVector) * cv.projAngVelForward +
                                     toKit(cv.terrainRightVector) * (pitchRate * cv.pitchDampening);
        const bool wheelOff = !(frontTouches && backTouches);
        const Havok::Vector3 down = -toKit(fUpDir);
        const bool sliding = bikeState >= 5 && bikeState <= 8;
        const float s = rightDir * linearVelocity;
        const Havok::Vector3 slideDir = s > 0 ? -toKit(fRightDir) : toKit(fRightDir);
        if (x_fabs(s) > 20 / 2.16f) {
            if (bikeState <= 1) {
                chassis->m_forceAccum += slideDir * 150000.0f;
                chassis->m_forceAccum += down * (cv.onGroundPowerSlide && wheelOff ? 150000.0f : 100000.0f);
            } else if (bikeState == 3 || bikeState == 4) {
                chassis->m_forceAccum += slideDir * 75000.0f;
                if (cv.onGroundPowerSlide && wheelOff) chassis->m_forceAccum += down * 150000.0f;
            } else if (sliding) {
                chassis->m_forceAccum += slideDir * (isCPU ? 150000.0f : 75000.0f);
            }
        }
        powerSlideBreakAway = 0;
        if (sliding && cv.onGroundPowerSlide && wheelOff) {
            chassis->m_forceAccum += down * 150000.0f;
            powerSlideBreakAway = 1;
        } else if ((frontTouches && backTouches && !wheelieRequested && !wheelieCondition &&
                    !(flags & (1u << BIKE_STOPPIE))) ||
                   postCrashCounter <= 60) {
            rqVector3d dir = fUpDir * -1.0f;
            if (accel) {
                dir = (wheelNormVec[0] + wheelNormVec[1]) * -0.5f;
                rqMathVectorNormalize(&dir);
            }
            chassis->m_forceAccum += toKit(dir) * cv.downForceMag;
        }
    }

    // 11. Centre-of-mass shift (kit units, chassis frame: y forward): 1 forward, 2 back.
    if (comShiftState != lastComShiftState) {
        setCenterOfMass(centerOfMass * -1.0f);
        if (comShiftState == 1)
            setCenterOfMass(rqVector3d(0, 0.35f, 0));
        else if (comShiftState == 2)
            setCenterOfMass(rqVector3d(0, -0.35f, 0));
        lastComShiftState = comShiftState;
    }

    // 12. Driver input; a fresh collision shuts the throttle.
    m_input->m_steeringWheelInput = turnStep * cv.steeringPercent;
    m_input->m_brakePedalInput = brakingValue;
    m_input->m_acceleratorPedalInput = collidedCounter < 11 ? 0 : throttle;
}

float headingOf(const rqVector3d& flatForward) { return 57.29578f * x_atan2(flatForward.x, flatForward.z); }

float turnSpeedScale(float v) { return getSlopePoint(0, 0.75f, 40 / 2.16f, 0.45f, 65 / 2.16f, 1.0f, v); }
