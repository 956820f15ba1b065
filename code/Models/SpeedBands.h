// The speed-dependent boost curve of the engine: an integer speed key (display units, 2.16 x the kit
// speed) in, a torque multiplier out, raised by tent-shaped turbo bands. Kept in insertion order.
#pragma once
#include "Models/PowerBands.h"
#include "base/x_types.h"

#include <vector>

struct SpeedBand {
    u32 velocity;
    f32 boost;
};

// Extra multiplier over (minVel, maxVel), both ends excluded: rising from 1 to 1 + scale at optVel,
// then falling back.
struct TurboBand {
    u32 minVel;
    u32 maxVel;
    u32 optVel;
    f32 scale;
};

class CSpeedBands {
  public:
    // Replaces the boost of an existing key, else appends the point.
    void setBoost(u32 velocity, f32 boost);
    // Appends a turbo band peaking halfway (unsigned arithmetic, so the sum wraps and the half is
    // truncated); earlier bands stay.
    void setTurbo(u32 minVelocity, u32 maxVelocity, f32 scale);
    void clearTurbo() { turboBands.clear(); }
    // Turbo factor of the first band containing the key, times the curve value; 0 without a curve.
    f32 getBoost(u32 velocity) const;

    std::vector<SpeedBand> speedBands;
    std::vector<TurboBand> turboBands;
};
