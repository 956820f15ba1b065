// The bike's suspension component of the kit's raycast vehicle: a spring and damper per wheel, with a
// cap per wheel and one on both together. Forces are per unit of chassis mass until the output; lengths
// in kit units along the suspension direction (wheel 0 front, 1 back).
#pragma once
#include "base/x_types.h"
#include "platform/physics/havok.h"

// Nominal settings; the riding control changes the arrays and puts these back.
constexpr f32 SUSP_STRENGTH = 120.0f;
constexpr f32 SUSP_DAMPEN_RELAX = 25.0f;
constexpr f32 SUSP_DAMPEN_COMP = 30.0f;

namespace Havok {

class CBikeSuspension : public SuspensionComponent {
  public:
    explicit CBikeSuspension(const hkDefaultSuspensionBP& bp);
    ~CBikeSuspension() override;
    // After the wheels have been placed: the force each wheel pushes the chassis with.
    void updateComponent() override;
    f32 getSuspensionRestLength(int wheel) const { return suspensionRestLength[wheel]; }

    f32* m_wheelsStrength = nullptr;           // spring per unit of chassis mass
    f32* m_wheelsDampingRelaxation = nullptr;  // wheel moving away from the chassis
    f32* m_wheelsDampingCompression = nullptr; // wheel moving towards the chassis
    bool suspensionOn = true;                  // false: the stiffer fallback with lower caps
    f32* suspensionRestLength = nullptr;       // refreshed every step
    f32* suspensionCurrentLength = nullptr;    // clamped length of the last step
    f32* wheelForce = nullptr;                 // per unit of chassis mass, after the caps
    f32* wheelForceActual = nullptr;           // the same before the caps
};

} // namespace Havok
