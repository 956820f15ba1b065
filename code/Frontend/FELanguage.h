// The language choice (screen 32, the first screen after start-up) and the menu music streams.
//
// Five language names with a pulsing bar behind the highlighted one; Accept fixes the game language, loads
// the menu strings of that language and goes on to the boot memory-card screen (31).
#pragma once
#include "base/x_types.h"

extern s8 currentLanguage; // highlighted: 0 English, 1 Spanish, 2 Italian, 3 German, 4 French
extern s8 langx;           // chosen, copied into the game options' _language
extern f32 FElanguagetime; // clock (seconds) at the start of the pulse's current half
extern s8 direction;       // 1 while the bar brightens, -1 while it dims
extern s16 bluebarAlpha;   // 0..128

// Plays stream music (0 menu tune, 1 title, 2 credits) of fe_playlist from its start and makes it
// currentmusic.
void fe_playMusic(s8 music);

// The menu resource's language slot of a game language (0 English, 1 Spanish, 4 Italian, 2 German,
// 3 French); -1 for a value outside 0..4.
s32 fe_languageSlot(s32 language);
