// The bike's aerodynamics component of the kit's raycast vehicle: drag along the chassis's forward
// axis, lift along its up axis, and an extra gravity the bike sets each frame. Kit units.
#pragma once
#include "platform/physics/havok.h"

namespace Havok {

class CBikeAerodynamics : public AerodynamicsComponent {
  public:
    // The blueprint's extra gravity is not taken; it starts at zero.
    explicit CBikeAerodynamics(const hkDefaultAerodynamicsBP& bp);
    ~CBikeAerodynamics() override;
    void updateComponent() override;
    // Lift for forward speed u along the world-space up direction.
    Vector3 calcAerodynamicLift(const Vector3& upWS, float u) const;

    float m_airDensity;
    float m_frontalArea;
    float m_dragCoefficient;
    float m_liftCoefficient;
    Vector3 m_extraGravity; // acceleration, world space
};

} // namespace Havok
