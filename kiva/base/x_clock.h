// The cycle clock: the performance counter counts processor cycles since the last vertical blank, and
// each vertical blank folds it into a 64-bit running count. 294,912,000 cycles a second.
#pragma once
#include "base/x_types.h"

// Called first thing in the vertical-blank interrupt handler, once per field.
void kvClockMaintenance();
u64 kvClockGetCycles();      // cycles up to the last vertical blank plus the running counter
s32 kvClockGetFrameCycles(); // cycles since the last vertical blank
// Seconds since the first vertical blank, in single precision (steps of about 0.25 ms after an hour).
f32 kvClockGetSeconds();
f32 x_GetTime(); // the same as kvClockGetSeconds
f32 kvClockGetCPUClockSpeed();
