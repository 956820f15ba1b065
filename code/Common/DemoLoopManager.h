// The attract-mode demo loop: its state tells every part whether a race is a demo, and a button in a
// demo race breaks it. One manager exists, reached through DLManPtr.
#pragma once
#include "base/x_types.h"

enum DLState_Enum {
    DL_FRONT_END = 0, // waiting on the start screen
    DL_IN_GAME = 1,   // a demo race runs
    DL_CREDITS = 2,
    DL_SHOW_LOADING_BOX = 3, // a demo race has been chosen and is about to load
    DL_DISABLED = 4,         // menus and races of a player
    DL_END_ENUM = 5
};

class CDemoLoopManager {
  public:
    CDemoLoopManager(); // makes DLManPtr point here
    ~CDemoLoopManager();
    CDemoLoopManager(const CDemoLoopManager&) = delete;
    CDemoLoopManager& operator=(const CDemoLoopManager&) = delete;

    DLState_Enum getDemoLoopState() const { return demoLoopState; }
    void setDemoLoopState(DLState_Enum state) { demoLoopState = state; }
    void forceDemoLoopBreak() { forceDemoBreak = 1; } // the demo race ends at the next update

    u32 forceDemoBreak;
    DLState_Enum demoLoopState;

    static CDemoLoopManager* DLManPtr;
};
