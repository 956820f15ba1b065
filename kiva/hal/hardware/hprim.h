// Immediate primitives. Placeholder contract: only what the frame cycle and the engine call; the
// primitive module replaces the bodies and completes the header. kvEngineInit empties the heap (x_Init)
// before it calls kvPrimAllocateBuffers, so buffers of an earlier start-up must be forgotten, not freed.
#pragma once
#include "base/x_types.h"

void kvPrimAllocateBuffers();
void kvPrimInitSystem();
void kvPrimFlushBuffers();
void kvPrimFlipBuffers();
void kvPrimSetProjectionReady();
