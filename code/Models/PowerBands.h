// The engine's torque curve: engine speed (rpm) in, torque out. Points are kept in insertion order
// and never sorted; the callers add them in ascending rpm.
#pragma once
#include "base/x_types.h"

#include <vector>

struct PowerBand {
    u32 rpm;
    u32 torque;
};

// Value of a curve of bands at `key`, shared by the torque and the boost curves: the bands nearest
// below and above the key (walked in insertion order) interpolated linearly, the end value outside
// the curve, an exact key's own value, 0 for an empty curve.
template <class Band, class Value>
f32 bandCurveValue(const std::vector<Band>& bands, u32 key, u32 Band::*keyOf, Value Band::*valueOf) {
    if (bands.empty()) return 0.0f;
    const Band* lower = &bands.front();
    const Band* upper = &bands.back();
    for (const Band& b : bands) {
        const u32 k = b.*keyOf;
        if (k == key) return f32(b.*valueOf);
        if (k < key && k > lower->*keyOf) lower = &b;
        if (k > key && k < upper->*keyOf) upper = &b;
    }
    if (lower->*keyOf == upper->*keyOf) return f32(upper->*valueOf);
    const f32 lo = f32(lower->*valueOf);
    const f32 f = (f32(key) - f32(lower->*keyOf)) / (f32(upper->*keyOf) - f32(lower->*keyOf));
    return lo + f * (f32(upper->*valueOf) - lo);
}

class CPowerBands {
  public:
    // Replaces the torque of an existing rpm, else appends the point.
    void setTorque(u32 rpm, u32 torque);
    f32 getTorque(u32 rpm) const {
        return bandCurveValue(powerBands, rpm, &PowerBand::rpm, &PowerBand::torque);
    }

    std::vector<PowerBand> powerBands;
};
