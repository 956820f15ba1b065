// The engine started once per benchmark program (as the program's entry does it) and unpaced.
#pragma once
#include "hal/engine.h"

#include <cstdio>

inline void benchStartEngine() {
    static bool started = false;
    if (!started) {
        std::fflush(stdout); // start-up talks on the console
        // The entry's limits: 15000 DMA tags, 200 plain and 320 boned view matrices, 300 instanced
        // objects, a 0x80000-byte primitive buffer (the engine's own defaults are smaller).
        kvEngineSetDMACountLimit(15000);
        kvEngineSetNonBonedViewMatrixLimit(200);
        kvEngineSetBonedViewMatrixLimit(320);
        kvEngineSetInstancedObjectLimit(300);
        kvEngineSetPrimBufferLimit(0x80000);
        kvEngineInit(0, nullptr);
        started = true;
    }
    kvEngineSetMaxFPS(0);
}
