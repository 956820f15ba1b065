// The bike's one-axis angular constraint as the bike owns it: configured here, built as a
// hk_Bike_Roll_Constraint when a solver takes it.
#pragma once
#include "platform/physics/havok.h"

namespace Havok {

class AngularConstraint1D : public Constraint {
  public:
    // Type 2 on body alone; axes (1, 0, 0) and (0, 1, 0), up (0, 0, 0) until setAxis.
    explicit AngularConstraint1D(RigidBody* body);
    ~AngularConstraint1D() override {}
    // Correction axis forward, side axis right (body space), world up; re-applied at once.
    void setAxis(const Vector3& up, const Vector3& forward, const Vector3& right);
    // The target roll (radians); nothing until a solver has built the constraint.
    void setAngle(float angle);
    void internalInit(hk_Local_Constraint_System* system) override;

    Vector3 m_dir_os[2];
    Vector3 m_up_ws;
};

} // namespace Havok
