/*
 * Passes the engine's torque to the wheels through the current ratio, then derives a new rpm from
 * the forward speed and may shift gear. The torque uses the gear and delay flag left by the step
 * before. CBikeEngine reads the rpm back to set its own speed, so the two components form a loop
 * through m_transmissionRPM.
 */
#include "Models/BikeTransmission.h"

#include <algorithm>

namespace Havok {

namespace {

constexpr float kIdleFallPerStep = 50.0f; // rpm lost each step with the throttle shut
constexpr float kInvTwoPi = 0.1591549f;

} // namespace

CBikeTransmission::CBikeTransmission(const hkDefaultTransmissionBP& bp)
    : TransmissionComponent(bp), m_numGears(unsigned(std::clamp(bp.m_numGears, 0, kMaxGears))) {
    m_gearsRatio = allocArray<float>(int(m_numGears));
    m_currentGear = 0;
    m_isReversing = false;
    m_delayed = false;
    m_lastTimeGearChanged = -1.0f;
    reinitializeInternal(bp);
    wheelRPMScale = 45.0f;
    minRPM = 2000.0f;
    maxRPM = 8000.0f;
}

CBikeTransmission::~CBikeTransmission() {
    freeArray(m_gearsRatio);
    freeArray(m_wheelsTorqueRatio);
}

// Expects m_numGears and m_gearsRatio to be set up already: it fills the gear array without
// allocating it, but replaces the wheel ratio array.
void CBikeTransmission::reinitializeInternal(const hkDefaultTransmissionBP& bp) {
    m_primaryTransmissionRatio = bp.m_primaryTransmissionRatio;
    for (unsigned g = 0; g < m_numGears; ++g) m_gearsRatio[g] = bp.m_gearsRatio[g];
    m_reverseGearRatio = bp.m_reverseGearRatio;
    m_downshiftRPM = bp.m_downshiftRPM;
    m_upshiftRPM = bp.m_upshiftRPM;
    m_clutchDelayTime = bp.m_clutchDelayTime;
    freeArray(m_wheelsTorqueRatio);
    m_wheelsTorqueRatio = allocArray<float>(m_numWheels);
    for (int i = 0; i < m_numWheels && i < kMaxWheels; ++i)
        m_wheelsTorqueRatio[i] = bp.m_wheelsTorqueRatio[i];
}

float CBikeTransmission::currentRatio() const {
    // The negative ratio turns the drive torque around, and makes the rpm positive again when the
    // forward speed is negative.
    if (m_isReversing) return -m_reverseGearRatio;
    return m_currentGear < m_numGears ? m_gearsRatio[m_currentGear] : 0.0f;
}

void CBikeTransmission::updateComponent() {
    const DriverInputComponent* in = m_vehicle ? m_vehicle->m_driverInput : nullptr;
    const float accel = in ? in->m_acceleratorPedalInput : 0.0f;
    m_isReversing = in && in->m_tryingToReverse && m_currentGear == 0;
    // Read after m_isReversing is set, which currentRatio depends on, and before any shift, so
    // that torque and rpm use the same gear.
    const float r = currentRatio();
    // A shift in the last step costs this step's drive.
    const float engineTorque = m_vehicle && m_vehicle->m_engine ? m_vehicle->m_engine->m_engineTorque : 0.0f;
    m_mainTransmittedTorque = m_delayed ? 0.0f : engineTorque * (r * m_primaryTransmissionRatio);
    // A nonzero accel can only have come through m_vehicle's driver input, which is why the branch
    // uses m_vehicle without testing it.
    if (accel != 0.0f) {
        float v = 0.0f;
        if (const RigidBody* body = m_vehicle->getChassisRigidBody(); body && m_vehicle->m_chassis)
            v = body->getRotation().rotate(m_vehicle->m_chassis->m_forwardDirCS).dot(body->m_linearVelocity);
        // Revolutions per minute of the driven back wheel (entry 1).
        const float share = m_numWheels > 1 ? m_wheelsTorqueRatio[1] : 0.0f;
        // With v = 20, a share of 1, a combined gear ratio of 0.5 and a scale of 45, w is about
        // 191 and the rpm about 4297.
        const float w = v * 60.0f * kInvTwoPi * share;
        m_transmissionRPM = wheelRPMScale * (w * (r * m_primaryTransmissionRatio));
    } else {
        // The fall is per step, not per second: from 8000 down to 2000 takes 120 steps.
        m_transmissionRPM -= kIdleFallPerStep;
    }
    // Clamped before the gear check, so with minRPM below maxRPM a downshift speed at or under
    // minRPM, or an upshift speed at or over maxRPM, never triggers.
    if (m_transmissionRPM < minRPM) m_transmissionRPM = minRPM;
    if (m_transmissionRPM > maxRPM) m_transmissionRPM = maxRPM;
    for (int i = 0; i < m_numWheels; ++i)
        m_wheelsTransmittedTorque[i] = m_mainTransmittedTorque * m_wheelsTorqueRatio[i];
    updateCurrentGear();
}

void CBikeTransmission::updateCurrentGear() {
    const float now = m_vehicle ? m_vehicle->getCurrentTime() : 0.0f;
    // Ends an old delay before the shift tests, so a shift made now starts its own. The delay
    // holds back torque only; it does not block another shift.
    if (m_delayed && now - m_lastTimeGearChanged > m_clutchDelayTime) m_delayed = false;
    if (m_isReversing) return;
    if (m_transmissionRPM < m_downshiftRPM && m_currentGear > 0) {
        --m_currentGear;
        m_lastTimeGearChanged = now;
        m_delayed = true;
    }
    // Adding 1 to the gear, rather than taking 1 from the unsigned count, avoids a wrap when there
    // are no gears.
    if (m_transmissionRPM > m_upshiftRPM && m_currentGear + 1 < m_numGears) {
        ++m_currentGear;
        m_lastTimeGearChanged = now;
        m_delayed = true;
    }
}

} // namespace Havok
