// Small conversions the game code shares.
#pragma once
#include "base/x_types.h"

class CUtil {
  public:
    // Truncation toward zero; values beyond the 32-bit range give its nearest end, not a number gives 0.
    static s32 f32_to_s32(f32 value);
};
