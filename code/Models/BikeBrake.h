// The bike's brake component of the kit's raycast vehicle: the brake pedal gives each wheel a braking
// torque that at most stops its spin within one step; the handbrake locks the wheels wired to it.
#pragma once
#include "platform/physics/havok.h"

namespace Havok {

class CBikeBrake : public BrakeComponent {
  public:
    explicit CBikeBrake(const hkDefaultBrakeBP& bp);
    ~CBikeBrake() override;
    void updateComponent() override;

    float* m_wheelsMaxBrakingTorque = nullptr;     // per wheel, at pedal 1
    float* m_wheelsMinPedalInputToBlock = nullptr; // per wheel, 0..1
    float* m_wheelsMinTimeToBlock = nullptr;       // per wheel, s; kept, not used
    bool* m_wheelsIsConnectedToHandbrake = nullptr;
    float* m_wheelsLastTimeMaxPedalInput = nullptr; // vehicle time the pedal passed the threshold, -1 below
};

} // namespace Havok
