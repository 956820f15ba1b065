// The main menu and its cheat entry (screen 29).
#pragma once
#include "base/x_types.h"

extern s8 modenum_mm;     // highlighted item 0..4, kept across visits
extern u8 twoControllers; // 1 while pads 0 and 4 are both connected; refreshed on every render
// The front end's tunes, one-stream playlists of the music view: 0 the menu tune, 1 the title, 2 the
// credits.
extern char* fe_playlist[3];
// Unless the menu tune plays already, makes it the music view's one-stream playlist and starts it.
void FE_StartMenuTune();
