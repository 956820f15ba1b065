// The engine started once per benchmark program (as the program's entry does it) and unpaced.
#pragma once
#include "hal/engine.h"

#include <cstdio>

inline void benchStartEngine() {
    static bool started = false;
    if (!started) {
        std::fflush(stdout); // start-up talks on the console
        kvEngineInit(0, nullptr);
        started = true;
    }
    kvEngineSetMaxFPS(0);
}
