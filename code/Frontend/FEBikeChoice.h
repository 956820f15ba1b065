// The bike choice of a single race: player 1 on screen 21, player 2 (the pad in port 2) on screen 18.
// Bikes 9 to 12 stay locked until a career earns them; a locked bike can be looked at, not taken.
#pragma once
#include "base/x_types.h"

extern s8 modenum;      // player 1's bike, 0..12, kept for as long as the program runs
extern s8 bikeP2select; // player 2's
