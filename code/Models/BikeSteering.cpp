/*
 * Derives one main angle from the steering input and shares it out by the stored percentages.
 * These start at 0, so neither wheel turns until one is set, and they are kept from step to step.
 */
#include "Models/BikeSteering.h"

namespace Havok {

CBikeSteering::CBikeSteering(const hkDefaultSteeringBP& bp)
    : SteeringComponent(bp), m_maxSteeringAngle(bp.m_maxSteeringAngle),
      m_maxSpeedFullSteeringAngle(bp.m_maxSpeedFullSteeringAngle) {
    m_wheelsDoesSteer = allocArray<bool>(m_numWheels);
    for (int i = 0; i < m_numWheels && i < kMaxWheels; ++i) m_wheelsDoesSteer[i] = bp.m_wheelsDoesSteer[i];
}

CBikeSteering::~CBikeSteering() { freeArray(m_wheelsDoesSteer); }

void CBikeSteering::setSteeringAnglePercent(int wheel, float percent) {
    if (wheel == 0 || wheel == 1) steeringPercent[wheel] = percent;
}

void CBikeSteering::updateComponent() {
    const DriverInputComponent* in = m_vehicle ? m_vehicle->m_driverInput : nullptr;
    m_mainSteeringAngle = (in ? in->m_steeringWheelInput : 0.0f) * m_maxSteeringAngle;
    // The front wheel takes its share whatever m_wheelsDoesSteer says; only the back wheel is
    // gated by it.
    if (m_numWheels > 0) m_wheelsSteeringAngle[0] = steeringPercent[0] * m_mainSteeringAngle;
    if (m_numWheels > 1)
        m_wheelsSteeringAngle[1] = m_wheelsDoesSteer[1] ? steeringPercent[1] * m_mainSteeringAngle : 0.0f;
}

} // namespace Havok
