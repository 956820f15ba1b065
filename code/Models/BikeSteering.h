// The bike's steering component of the kit's raycast vehicle: the driver's steering input times the
// maximum angle, shared out to the wheels by percentages the riding control sets. Angles in radians.
#pragma once
#include "platform/physics/havok.h"

namespace Havok {

class CBikeSteering : public SteeringComponent {
  public:
    explicit CBikeSteering(const hkDefaultSteeringBP& bp);
    ~CBikeSteering() override;
    // Speed does not reduce the angle.
    void updateComponent() override;
    // wheel 0 (front) or 1 (back); any other wheel is ignored.
    void setSteeringAnglePercent(int wheel, float percent);

    float m_maxSteeringAngle;
    float m_maxSpeedFullSteeringAngle; // kept, not used
    bool* m_wheelsDoesSteer = nullptr;
    float steeringPercent[2] = {0.0f, 0.0f};
};

} // namespace Havok
