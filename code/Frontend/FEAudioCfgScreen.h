// The audio settings (screen 15): effects and music volume in eleven steps, the speaker mode, and twelve
// music tracks switched on or off. Every change reaches the game options and the music view at once;
// Triangle puts back what the screen opened with.
#pragma once
#include "base/x_types.h"

extern s8 modenum_audiocfg;          // 0 effects, 1 music, 2 speakers, 3..14 the tracks
extern s8 Audio_ItemCurrent[15];     // volume step 0..10, speaker mode 0..2; 0 on track rows
extern s8 Audio_ItemCurrentSave[15]; // as the screen opened
extern s8 audiocfg_playlist[12];     // working copy of the options' playlist switches
extern s8 songs[12];                 // the switches as the screen opened
