/*
 * Copies the per-wheel brake settings into arrays of its own, then each step turns the pedal, the
 * handbrake and the wheels' spin into a lock flag and a braking torque per wheel. Without a driver
 * input or wheels, the update returns early and the last step's results stand.
 */
#include "Models/BikeBrake.h"

#include <cmath>

namespace Havok {

CBikeBrake::CBikeBrake(const hkDefaultBrakeBP& bp) : BrakeComponent(bp) {
    m_wheelsMaxBrakingTorque = allocArray<float>(m_numWheels);
    m_wheelsMinPedalInputToBlock = allocArray<float>(m_numWheels);
    m_wheelsMinTimeToBlock = allocArray<float>(m_numWheels);
    m_wheelsIsConnectedToHandbrake = allocArray<bool>(m_numWheels);
    m_wheelsLastTimeMaxPedalInput = allocArray<float>(m_numWheels);
    for (int i = 0; i < m_numWheels; ++i) {
        // Only the first kMaxWheels wheels take settings from the blueprint, but the pedal time
        // below is reset for every wheel.
        if (i < kMaxWheels) {
            m_wheelsMaxBrakingTorque[i] = bp.m_wheelsMaxBrakingTorque[i];
            m_wheelsMinPedalInputToBlock[i] = bp.m_wheelsMinPedalInputToBlock[i];
            m_wheelsMinTimeToBlock[i] = bp.m_wheelsMinTimeToBlock[i];
            m_wheelsIsConnectedToHandbrake[i] = bp.m_wheelsIsConnectedToHandbrake[i];
        }
        m_wheelsLastTimeMaxPedalInput[i] = -1.0f;
    }
}

CBikeBrake::~CBikeBrake() {
    freeArray(m_wheelsMaxBrakingTorque);
    freeArray(m_wheelsMinPedalInputToBlock);
    freeArray(m_wheelsMinTimeToBlock);
    freeArray(m_wheelsIsConnectedToHandbrake);
    freeArray(m_wheelsLastTimeMaxPedalInput);
}

void CBikeBrake::updateComponent() {
    const DriverInputComponent* in = m_vehicle ? m_vehicle->m_driverInput : nullptr;
    const DefaultWheels* wheels = m_vehicle ? m_vehicle->m_wheels : nullptr;
    if (!in || !wheels) return;
    const float pedal = in->m_brakePedalInput;
    const float now = m_vehicle->getCurrentTime();
    for (int i = 0; i < m_numWheels && i < wheels->m_numWheels; ++i) {
        // Rewritten each step, so letting go of the handbrake unlocks the wheel at the next
        // update.
        m_wheelsIsFixed[i] = in->m_handbrakeOn && m_wheelsIsConnectedToHandbrake[i];
        // The torque that brings the spin to 0 over one step.
        const float stop = m_vehicle->getInvDeltaTime() *
                           ((-wheels->getSpinVelocity(i) * wheels->getMass(i)) / wheels->getRadius(i));
        const float available = pedal * m_wheelsMaxBrakingTorque[i];
        // With 50 available, a stop of -80 is cut to -50 and a stop of -30 is used whole. The sign
        // comes from stop, so the torque works against the spin.
        m_wheelsBrakingTorque[i] = std::fabs(stop) > available ? std::copysign(available, stop) : stop;
        if (pedal > m_wheelsMinPedalInputToBlock[i]) {
            // Stamped only while no positive time is held, so a pedal kept down retains the time
            // at which it first passed the threshold.
            if (m_wheelsLastTimeMaxPedalInput[i] <= 0.0f) m_wheelsLastTimeMaxPedalInput[i] = now;
        } else {
            m_wheelsLastTimeMaxPedalInput[i] = -1.0f;
        }
    }
}

} // namespace Havok
