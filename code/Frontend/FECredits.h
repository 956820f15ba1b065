// The credits screen (1): rolls the credits list upward, fading lines in over their first 40 pixels above
// y 320 and out over the last 40 above y 100, and tells the demo loop when the roll has ended (the last
// line rests at y 224). Opened from the options (demo loop disabled) it goes back there; opened by the
// attract loop it plays the title music and any of Cross, Triangle and Start goes to the start screen.
#pragma once
#include "base/x_types.h"

extern u16 currentcredit;                        // first line on screen
extern u16 currentendcredit;                     // last line on screen
extern u32 creditsCount;                         // lines in the list
extern f32 credits_currenttime, credits_newtime; // scroll clock, seconds
