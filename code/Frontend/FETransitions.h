// The look and feel the menu screens share: the 0.2 s fade-in with the title sliding in from half its x,
// the blocking 0.2 s fade-out before a link, the sound cue pairs, and the filter by controller.
#pragma once
#include "base/x_types.h"
#include "util/viza/SM_DList.h"

extern f32 currenttime;       // clock seconds when the running animation started
extern f32 newtime;           // clock seconds of the current frame
extern _smdlhdr* mmhead;      // the current screen's title
extern _smdlhdr* mmheadsw;    // its companion, fading with it but not moving
extern _smdlhdr* swooshes[5]; // row highlight bars of a screen with rows
extern _smdlhdr* modes[5];    // row labels of a screen with rows

// Title T and companion T - 1 of the current screen: the title starts at minus half its x and both at
// alpha 0; the clock starts.
void FE_StartTitle(s32 titleId);
// Once a frame (Sync): the screen fades in over 0.2 s, the title slides one pixel right and fades with
// its companion until it stands at its place. The caller acknowledges.
void FE_EntryAnimation(_smdlhdr* screen);
// Sync of a screen without a title of its own: only the screen's 0.2 s fade-in.
void FE_ScreenFadeIn(_smdlhdr* screen);
// The standard Sync handler: the entry animation, acknowledged.
s32 FE_StandardSync(_smdlhdr* This, s32 Msg, s32 Param1, s32 Param2, s32 Param3);
// Without a pad in port 2, "Please Enter" at (x, y1) and "Controller 2" at (x, y2) in the menu font
// (the same words in every language).
void FE_AskForController2(s32 x, s32 y1, s32 y2);
// Samples first and second together at 22050 Hz; a sample that gets no voice is skipped.
void FE_PlayCue(s32 first, s32 second);
// Fades the screen out over 0.2 s, drawing its own frames (no input is read meanwhile).
void FE_AcceptFade(_smdlhdr* screen);
// The fade, then a link to screen target.
void FE_ExitFade(_smdlhdr* screen, s32 target);
// Whether a pad message (its first parameter) comes from controller pad: 0 port 1, 4 port 2.
bool FE_FromController(s32 param1, s32 pad);
// The controller filter of a handler: true for a message of controller pad; a message of another
// controller is acknowledged (swallowed) and false returned.
bool FE_ControllerFilter(s32 param1, s32 pad);

// Cancel on a player's choice screen: the controller filter, then the back cue, left unacknowledged so
// the screen manager goes back. Player 2's screens (pad 4) return 1.
template <s32 Pad> s32 FE_PlayerCancel(_smdlhdr*, s32, s32 Param1, s32, s32) {
    if (!FE_ControllerFilter(Param1, Pad)) return 0;
    FE_PlayCue(8, 9);
    return Pad ? 1 : 0;
}
