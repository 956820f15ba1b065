// The menu library's input translator: every input event becomes messages to the current screen (Accept,
// Cancel, Start, directions, face and shoulder buttons, button down, pressed and up, stick messages, pad
// changes). Held buttons do not repeat their message; stick deflection accumulated over time gives
// repeated direction messages, faster the further the stick is pushed.
#pragma once
#include "base/x_types.h"
#include "util/viza/E_InputQ.h"

// One row of a button map: the gadget and its button index.
struct _gadget_map {
    s16 Gadget;
    s32 Msg;
};

struct _locator_pos {
    s16 OldX, OldY, OldZ;
    s16 X, Y, Z;
    f32 lastTimeChecked;    // seconds of ENG_GetRunTime
    f32 waitingX, waitingY; // accumulated deflection x seconds
};

typedef s32 (*SM_EventTransCallback)(_input_event* ev); // 1 consumes the event

struct _trans_data {
    SM_EventTransCallback Callback;
    const _gadget_map* KbdButtonMap;
    const _gadget_map* PCJButtonMap;
    const _gadget_map* N64BtnMap;
    const _gadget_map* PSXBtnMap;
    const _gadget_map* SDCBtnMap;
    const _gadget_map* PS2BtnMap; // the only map set
    _locator_pos MouseLoc[2][4];
    _locator_pos JoyLoc[16][16]; // a pad stick: row DeviceNum, entry GadgetID - 443
    s32 KbdKey[16][4];
    u8 MouseBtn[4];
    u8 JoyBtn[16][4]; // held buttons: button b of pad n is bit b % 8 of byte b / 8 of row n
};

extern const _gadget_map PS2ButtonMap[17];
extern _trans_data* TransData;

void SM_InitTranslatorModule();
void SM_KillTranslatorModule();
void SM_RegisterEventTransCallback(SM_EventTransCallback hook);
void SM_TranslateEvent(_input_event* ev); // may change the event's DeviceType
