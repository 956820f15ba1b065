// The parameters of one mixer channel for one frame, computed by sound objects and applied by readers.
#pragma once
#include "base/x_types.h"

class CSoundParams {
  public:
    f32 volume = 0.0f;          // listener-model loudness 0..1
    f32 volumeScale = 1.0f;     // the sound object's own factor
    f32 pan = 0.0f;             // 0 left, 0.5 centre, 1 right
    f32 pitchMultiplier = 1.0f; // on the sample's rate
    f32 hiCutoff = 0.0f;        // carried, not applied
    f32 loCutoff = 22000.0f;    // carried, not applied
    f32 fbPan = 0.5f;           // front/back, 0.5 neutral
    u8 useFilters = 1;
    f32 timestamp = 0.0f; // race time of the last computation, s
};
