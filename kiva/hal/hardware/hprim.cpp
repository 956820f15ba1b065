#include "hal/hardware/hprim.h"

void kvPrimAllocateBuffers() {}
void kvPrimInitSystem() {}
void kvPrimFlushBuffers() {}
void kvPrimFlipBuffers() {}
void kvPrimSetProjectionReady() {}
