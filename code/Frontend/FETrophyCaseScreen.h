// The trophy case (screen 11) and the cheat codes its reward popups show.
#pragma once
#include "Cheats/CheatNode.h"
#include "base/x_types.h"

extern u8 curSelX, curSelY; // highlighted trophy: column = level, row = Indoor, Outdoor, Baja, Freestyle
extern u8 sideBar;          // 0 the grid, 1 the champion trophy, 2 the bonus trophy
extern u8 popUpState;       // a reward popup is up
extern u8 uberFlag;         // both side trophies held and the all-trophies popup not closed yet

constexpr int kTrophyCodeButtons = 16; // the longest code the popups show

// The button font's character for each cheat button (CheatButton order).
extern const char kCheatButtonGlyph[NUM_CHEAT_BTN];

// The cheat's code as the button font draws it, one character a button separated by blanks, found in the
// loaded cheat tree; false (out empty) when the tree holds no code for it.
bool TrophyCase_CodeGlyphs(CheatName cheat, char* out, u32 size);
