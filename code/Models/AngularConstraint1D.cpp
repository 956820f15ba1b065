/*
 * Keeps the axes, tau and strength on the constraint and copies them into a blueprint whenever the
 * internal constraint is initialised. Angle changes skip that path and go straight to the built
 * object.
 */
#include "Models/AngularConstraint1D.h"

#include "Models/hk_Bike_Roll_Constraint.h"

namespace Havok {

AngularConstraint1D::AngularConstraint1D(RigidBody* body) : Constraint(2, body) {
    m_dir_os[0] = Vector3(1, 0, 0);
    m_dir_os[1] = Vector3(0, 1, 0);
    m_up_ws = Vector3(0, 0, 0);
}

void AngularConstraint1D::setAxis(const Vector3& up, const Vector3& forward, const Vector3& right) {
    m_dir_os[0] = forward;
    m_dir_os[1] = right;
    m_up_ws = up;
    applyChanges();
}

void AngularConstraint1D::setAngle(float angle) {
    // The angle is not stored here, so one given before the build has to be given again
    // afterwards.
    if (m_internal_constraint)
        static_cast<hk_Bike_Roll_Constraint*>(m_internal_constraint)->set_roll_angle(angle);
}

void AngularConstraint1D::internalInit(hk_Local_Constraint_System* system) {
    hk_Bike_Roll_BP bp;
    bp.tau = m_tau;
    bp.strength = m_strength;
    bp.axis[0] = m_dir_os[0];
    bp.axis[1] = m_dir_os[1];
    bp.up = m_up_ws;
    // An internal constraint that already exists is refilled in place rather than replaced.
    if (m_internal_constraint)
        m_internal_constraint->init_constraint(&bp);
    else
        m_internal_constraint = new hk_Bike_Roll_Constraint(system, &bp, m_bodies[0]);
}

} // namespace Havok
