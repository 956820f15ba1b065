/*
 * Answers a speed key with a turbo factor times the value that bandCurveValue reads from the
 * stored points.
 */
#include "Models/SpeedBands.h"

void CSpeedBands::setBoost(u32 velocity, f32 boost) {
    for (SpeedBand& b : speedBands)
        if (b.velocity == velocity) {
            b.boost = boost;
            return;
        }
    speedBands.push_back({velocity, boost});
}

void CSpeedBands::setTurbo(u32 minVelocity, u32 maxVelocity, f32 scale) {
    turboBands.push_back({minVelocity, maxVelocity, (minVelocity + maxVelocity) / 2u, scale});
}

f32 CSpeedBands::getBoost(u32 velocity) const {
    f32 factor = 1.0f;
    for (const TurboBand& t : turboBands) {
        // Strict at both ends, so neither division below can be by zero. For 40 to 80 with scale
        // 0.5 the peak is 60, and keys 50 and 70 both give 1.25.
        if (!(t.minVel < velocity && velocity < t.maxVel)) continue;
        if (velocity < t.optVel)
            factor = 1.0f + t.scale * f32(velocity - t.minVel) / f32(t.optVel - t.minVel);
        else if (velocity > t.optVel)
            factor = 1.0f + t.scale * (1.0f - f32(velocity - t.optVel) / f32(t.maxVel - t.optVel));
        else
            factor = 1.0f + t.scale;
        break;
    }
    return factor * bandCurveValue(speedBands, velocity, &SpeedBand::velocity, &SpeedBand::boost);
}
