// Moving average over the last N values fed in. The sum is kept incrementally: adding a value costs the
// same whatever N is, and the stored values are never summed again.
#pragma once
#include "base/x_types.h"

class CLowFilter {
  public:
    CLowFilter();
    ~CLowFilter();
    CLowFilter(const CLowFilter&) = delete;
    CLowFilter& operator=(const CLowFilter&) = delete;

    // Averages the last n values from now on (callers pass 2 to 12; 0 is taken as 1). The history starts
    // empty, so the average ramps up from 0 over the first n additions.
    void setUp(u32 n);
    // Adds a value; the new average is then in runningAvg.
    void addSample(f32 v);
    // Fills the whole history with v, as if v had been added N times; 0 empties it.
    void reset(f32 v);

    f32 runningAvg;     // the average: the sum of the N newest slots
    f32 sampleStrength; // weight of one value, 1/N
    u32 numSamples;     // slots in the ring, N + 1: the value to drop is still there when the new one lands
    f32* sampleStored;  // the ring; each slot holds its value times sampleStrength
    u32 dropMeIndex;    // slot that leaves the average at the next addition, always curIndex + 1
    u32 curIndex;       // slot for the next value
};
