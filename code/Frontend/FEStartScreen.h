// The start screen (30), the title the menus come back to after the memory-card check, after an attract
// race and after the credits roll: it fades in over a second, starts the title music, arms the attract
// loop and waits for Start, which leads to the main menu (29). While the attract loop loads a race it
// shows the loading box (node 2107).
#pragma once
#include "base/x_types.h"

struct _smdlhdr;

extern _smdlhdr* sLoadingBox; // node 2107 of the start screen
