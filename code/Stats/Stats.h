// Per-racer statistics: race and lap clocks, jumps and their stunts, the tag-mode clock.
#pragma once
#include "Common/rqmath.h"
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
    // The hole-shot test of the race start.
    void calculateHoleShot() {}
    // Jump bookkeeping: take-off, a landing on the wheels, a jump ended by a crash (global time, s).
    void jumpStart(rqVector3d&, float) {}
    void jumpLandSuccessful(rqVector3d&, float) {}
    void jumpLandFailed(float) {}

    static f32 startTime; // global time of the start signal, s

    u32 index = 0;                 // racer index
    s32 bikeId = -1;               // the bike's model id
    f32 raceTime = 0;              // s since the start signal
    f32 _currentLapTime = 0;       // s
    f32 _currentLapTimeStamp = 0;  // global time the lap began, s
    s32 stuntScore = 0;            // points
    s32 pickupsFound = 0;          // stunt pickups taken
    f32 startTimeIt = 0;           // tag mode: race time (s) the racer became it, -1 not it
    f32 totalTimeIt = 0;           // tag mode: s spent being it
    bool inTargetLandArea = false; // inside a landing area's phantom
    bool inTargetJumpArea = false; // inside a jump area's phantom
    s32 inTargetJumpAreaTime = 0;  // frames left after leaving a jump area
};
