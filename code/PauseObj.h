// The pause object's class-wide state, read by the model while it steps.
#pragma once
#include "base/x_types.h"

class CModelObject;

// Actions of the pause object's packets (bit n = action n).
enum pauseActions {
    PAUSEACTION_NOACTION = 0,
    PAUSEACTION_UP = 1,
    PAUSEACTION_DOWN = 2,
    PAUSEACTION_LEFT = 3,
    PAUSEACTION_RIGHT = 4,
    PAUSEACTION_CONFIRM = 5,
    PAUSEACTION_NUMSTATES = 6
};

class CPauseObj {
  public:
    static u32 pauseSwitch;               // 1 while the race is paused
    static CModelObject* selfPauseObject; // the only object updated while paused
    static u32 pauseDraw;                 // 1 at start; 0 while paused keeps the first camera moving
};
