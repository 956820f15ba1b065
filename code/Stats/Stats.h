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

    // The stunt advantage after a score change (the racer's standing of stunt points).
    void updateStuntAdvantage() {}

    u32 index = 0;                 // racer index
    s32 stuntScore = 0;            // points
    s32 pickupsFound = 0;          // stunt pickups taken
    f32 startTimeIt = 0;           // tag mode: race time (s) the racer became it
    bool inTargetLandArea = false; // inside a landing area's phantom
    bool inTargetJumpArea = false; // inside a jump area's phantom
    s32 inTargetJumpAreaTime = 0;  // frames left after leaving a jump area
};
