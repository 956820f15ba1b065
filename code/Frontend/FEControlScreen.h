// The controller settings (screen 16): both players at once, each with his own pad, pick one of eight
// control presets and switch vibration; Accept stores the working copies in the game options.
#pragma once
#include "base/x_types.h"
#include "util/viza/SM_DList.h"

extern s8 preset[2];                    // working copies, 0..7, per player
extern s8 vibrationstate[2];            // 0 off, 1 on
extern s8 Control_ItemCurrent[2];       // 0 the preset row, 1 the vibration row
extern _smdlhdr* P_presets[16];         // player 1's eight, then player 2's
extern _smdlhdr* Textplayer[2];         // each player's preset-row label
extern _smdlhdr* Textvibration[2];      // each player's vibration-row label
extern _smdlhdr* Textvibrationstate[4]; // player 1 off, on; player 2 off, on
