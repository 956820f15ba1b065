// The rider choice of a single race: player 1 on screen 23, player 2 (the pad in port 2) on screen 19.
// Left and Right step through the nine riders; Accept goes on to the same player's bike choice.
#pragma once
#include "base/x_types.h"

extern s8 R1_ItemCurrent, R2_ItemCurrent; // selected rider, kept for as long as the program runs
extern s8 R1_ItemCount, R2_ItemCount;     // 9
// Each rider's stability, cornering, jumping and stunt, 1..5: the race's rider table holds the same.
extern const u8 rider_presets[9][4];
