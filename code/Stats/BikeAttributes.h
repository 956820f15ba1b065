// A bike's ratings, filled by the race from its bike table when the racer is built: acceleration,
// traction and suspension 1..3, top speed 1..11; 0 until then.
#pragma once
#include "base/x_types.h"

class CBikeAttributes {
  public:
    CBikeAttributes() : acceleration(0), topSpeed(0), suspension(0), traction(0) {}

    s32 acceleration;
    s32 topSpeed;
    s32 suspension;
    s32 traction;
};
