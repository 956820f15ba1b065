// The menu library's pad input devices: once a frame the eight physical pads are polled through the pad
// layer and every change becomes an input event in the queue (E_InputQ): pad removed or inserted, one
// event per button that changed, and two stick events per connected pad on every poll.
#pragma once
#include "base/x_types.h"
#include "util/viza/E_InputQ.h"

struct _ps2_controller {
    s32 Connected;
    u16 Buttons; // the pad's 16-bit digital word, bit set while pressed
    s8 LStickX, LStickY, RStickX, RStickY;
};

constexpr s32 INPUT_NUM_PADS = 8;

// Entry points of the menu library; they do nothing while the screen manager is not initialised.
void SM_InitInputModule();
void SM_KillInputModule();
void SM_InputCheckDevices();                // the poll
s32 SM_InputGetNextEvent(_input_event* ev); // 1 and the oldest event, 0 when none

void INPUT_InitModule();
void INPUT_KillModule();
void INPUT_CheckDevices();
s32 INPUT_GetNextEvent(_input_event* ev);
// The pad's current stick values as the last fetched stick event left them: gadget 445 the left stick,
// 446 the right one, 0 for any other gadget.
s8 INPUT_GetLocatorX(s32 pad, s32 gadget);
s8 INPUT_GetLocatorY(s32 pad, s32 gadget);
s8 INPUT_GetLocatorZ(s32 pad, s32 gadget);
void Event_Button(s32 pad, s32 bit, s32 pressed);
void Event_Stick(s32 pad, s32 gadget, s32 x, s32 y);
