// The profiling timer singleton: made by the model's first unpaused sub-step, deleted by the race.
// Nothing starts, stops or reads a timing; the slot only has to exist.
#pragma once
#include "base/x_types.h"

class CTimer {
  public:
    CTimer() {} // initialises nothing
    ~CTimer();
    static CTimer* getTimerPtr(); // made on first use

    char timerString[1][200];
    f32 totalTime[1], minTime[1], maxTime[1], timeLimit[1];
    s32 numLimitsExceeded[1];
    f32 startTime[1], stopTime[1], pauseTime[1], time[1];
    s32 numTimings[1];
    u8 timerOn[1], activeTimer[1];

    static CTimer* timerPtr;
};
