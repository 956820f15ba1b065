// What the entry shares with the race: the loading bar it owns while a race loads.
#pragma once
#include "base/x_types.h"

struct _progressBar;

extern _progressBar* progressbar; // the loading bar; null while there is none (the race destroys it)

// Advances the loading bar value steps, one drawn frame each (nothing for 0). Unless NoView is 1, and
// only in a demo, the demo notice's loading mode runs first (it draws nothing).
void step_ProgressBar(_progressBar* pb, u32 value, u32 NoView);
