// The bike's driver-input component of the kit's raycast vehicle: a plain holder of the pedal and
// steering values the bike writes each step (all 0 at construction).
#pragma once
#include "platform/physics/havok.h"

namespace Havok {

class CBikeDriverInput : public DriverInputComponent {
  public:
    explicit CBikeDriverInput(const hkDriverInputComponentBP& bp);
    ~CBikeDriverInput() override;
    void updateComponent() override;
};

} // namespace Havok
