// Immediate primitives. Placeholder contract: only what the frame cycle and the engine call; the
// primitive module replaces the bodies and completes the header.
#pragma once
#include "base/x_types.h"

void kvPrimAllocateBuffers();
void kvPrimInitSystem();
void kvPrimFlushBuffers();
void kvPrimFlipBuffers();
void kvPrimSetProjectionReady();
