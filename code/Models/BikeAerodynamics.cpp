/*
 * Turns the chassis's forward speed into one world-space force: quadratic drag, quadratic lift and
 * the pull of the extra gravity. Without a body or chassis, the force and torque of the last
 * update stay in place.
 */
#include "Models/BikeAerodynamics.h"

#include <cmath>

namespace Havok {

CBikeAerodynamics::CBikeAerodynamics(const hkDefaultAerodynamicsBP& bp)
    : AerodynamicsComponent(bp), m_airDensity(bp.m_airDensity), m_frontalArea(bp.m_frontalArea),
      m_dragCoefficient(bp.m_dragCoefficient), m_liftCoefficient(bp.m_liftCoefficient) {}

CBikeAerodynamics::~CBikeAerodynamics() {}

Vector3 CBikeAerodynamics::calcAerodynamicLift(const Vector3& upWS, float u) const {
    return upWS * (0.5f * m_airDensity * m_liftCoefficient * m_frontalArea * u * u);
}

void CBikeAerodynamics::updateComponent() {
    const RigidBody* body = m_vehicle ? m_vehicle->getChassisRigidBody() : nullptr;
    if (!body || !m_vehicle->m_chassis) return;
    const Quaternion& rot = body->getRotation();
    const Vector3 forward = rot.rotate(m_vehicle->m_chassis->m_forwardDirCS);
    const Vector3 up = rot.rotate(m_vehicle->m_chassis->m_upDirCS);
    // Signed: when the bike rolls backwards u is negative, so the drag's fabs(u) * u flips and
    // still opposes the motion, while the squared lift keeps its direction.
    const float u = body->m_linearVelocity.dot(forward);
    // Drag acts along the forward axis only.
    const Vector3 drag =
        forward * (-0.5f * m_airDensity * m_dragCoefficient * m_frontalArea * std::fabs(u) * u);
    // Only the extra gravity is an acceleration and needs the mass; drag and lift are forces
    // already.
    m_totalForceWS = drag + calcAerodynamicLift(up, u) + m_extraGravity * body->m_mass;
    m_totalTorqueWS.setZero();
}

} // namespace Havok
