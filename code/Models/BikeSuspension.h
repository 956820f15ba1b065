// The bike's suspension component of the kit's raycast vehicle.
#pragma once
#include "base/x_types.h"
#include "platform/physics/havok.h"

class CBikeSuspension : public Havok::SuspensionComponent {
  public:
    explicit CBikeSuspension(const Havok::hkSuspensionComponentBP& bp) : Havok::SuspensionComponent(bp) {}

    f32 suspensionRestLength[2] = {};    // metres, 0 front, 1 rear
    f32 suspensionCurrentLength[2] = {}; // metres
};
