// Per-racer statistics (the current jump's stunt record the rider view writes).
#pragma once
#include "base/x_types.h"

class CStats {
  public:
    s32 numStuntsThisJump = 0;           // at most 8
    s32 stuntsPerformedThisJump[8] = {}; // stunt numbers
    f32 stuntsHeldThisJump[8] = {};      // updates held
    s32 stuntPointValue[8] = {};
    char stuntName[8][80] = {};
    u8 stuntLanded[8] = {};
};
