// The menu library's screen manager: a stack of screens (display lists of the menu resource), message
// delivery to screen procedures, control plug-ins and a default handler, focus moves along the controls'
// links, screen links by number, and the drawing of the shown screens once a frame. It also carries the
// loading bar that the entry and the race step while a race loads.
//
// Dispatch of a message to a control: the global hook, the screen procedure with the control, the screen
// procedure with the screen's root (ordinary messages), the control's own callback, its plug-in procedure,
// the default handler. A handler consumes a message by calling SM_AcknowledgeMsg; results are passed back
// unchanged (0 by convention).
#pragma once
#include "base/x_bitmap.h"
#include "base/x_types.h"
#include "hal/display.h"
#include "util/viza/SM_DList.h"

// Message codes. 0xe00-0xfff are system messages, 0x1000-0x1fff and 0x4000-0x7fff screen-only messages,
// everything else ordinary. Pad messages carry the device word (3 << 16 | pad) in Param1.
enum {
    SM_MSG_ACCEPT = 1,
    SM_MSG_CANCEL = 2,
    SM_MSG_START = 3,
    SM_MSG_UP = 5,
    SM_MSG_DOWN = 6,
    SM_MSG_LEFT = 7,
    SM_MSG_RIGHT = 8,
    SM_MSG_BUTTONPRESSED = 9,
    SM_MSG_BUTTONDOWN = 0xa,
    SM_MSG_BUTTONUP = 0xb,
    SM_MSG_FOCUSGAINED = 0xf,
    SM_MSG_FOCUSLOST = 0x10,
    SM_MSG_DEVICECHANGED = 0x11, // Param3 424 removed, 425 inserted
    SM_MSG_CIRCLE = 0x12,
    SM_MSG_SQUARE = 0x13,
    SM_MSG_L1 = 0x14,
    SM_MSG_R1 = 0x15,
    SM_MSG_L2 = 0x16,
    SM_MSG_R2 = 0x17,
    SM_MSG_LEFTSTICKPOLAR = 0x1a, // Param2 length, Param3 angle in whole degrees
    SM_MSG_RIGHTSTICKPOLAR = 0x1b,
    SM_MSG_LEFTSTICK = 0x1c, // Param2 x, Param3 y
    SM_MSG_RIGHTSTICK = 0x1d,
    SM_MSG_SAVESTATE = 0xe01, // Param1 the address of the screen's saved-data stream
    SM_MSG_RESTORESTATE = 0xe02,
    SM_MSG_DESTROY = 0xe03, // Param1 the screen that becomes current
    SM_MSG_CALLBACKREGISTERED = 0xe04,
    SM_MSG_SYSTEMKILLED = 0xe05,
    SM_MSG_PREINITIALUPDATE = 0xe06,
    SM_MSG_INITIALUPDATE = 0xe07,
    SM_MSG_SYNC = 0xe08,   // Param1 ms since the last Sync, Param2 now in ms
    SM_MSG_RENDER = 0xe0a, // Param1 0 before drawing, 1 after; Param2 the draw context's address (pass 0)
    SM_MSG_SELECT = 0xe0b,
};

constexpr s32 SM_ANY_CONTROL = 30000; // message-map Control matching any node
constexpr s32 SM_MAX_SMP = 64;
constexpr s32 SM_CONTROL_CACHE = 64;

typedef s32 (*SM_Handler)(_smdlhdr* This, s32 Msg, s32 Param1, s32 Param2, s32 Param3);
typedef s32 (*SM_VizaCallback)(s32 Msg, s32 Param1, s32 Param2, s32 Param3);
typedef void (*SM_RenderFunc)(_smdlhdr* This, _sm_dldc DC);
typedef SM_Handler (*SM_ScreenFinder)(s32 ScreenID);

// One row of a screen's message map; a map ends with a row whose Callback is null.
struct _sm_msgmapstruct {
    s32 Msg;
    s32 Control; // the screen's number, or SM_ANY_CONTROL
    SM_Handler Callback;
};
// The procedure of a screen over its map: the first row with the message and the node's ID (or any node)
// is called; 0 without a match.
s32 SM_WalkMessageMap(const _sm_msgmapstruct* Map, _smdlhdr* This, s32 Msg, s32 Param1, s32 Param2,
                      s32 Param3);

struct _sm_stream {
    void* Data; // heap block or null
    u64 Size, ReadPtr, WritePtr;
};

struct _sm_screen_data {
    _smdlhdr* CurScreen; // the screen's root, null while the screen is covered
    s32 ScreenID;
    _smdlhdr* SelectedControl;
    _sm_stream SavedData;
};

struct _sm_smp {
    s32 ObjectType; // node type served; -1 = free
    SM_Handler SMPCallback;
    SM_Handler TempSMPCallback; // returned instead of SMPCallback while set; cleared at every normal link
    SM_RenderFunc RenderCallback;
    u32 Flags; // bit 0: the display lists draw the type through RenderCallback
};

struct _sm_control {
    s32 ID;
    _smdlhdr* Ptr;
    _smdlhdr* Screen;
};

struct _sm_viza {
    SM_VizaCallback VIZACallback;
    s32 ScreenStackTop; // -1 when empty
    s32 RenderStart;    // lowest shown entry
    _sm_screen_data* pStack;
    SM_ScreenFinder ScreenFinder;
    s32 JoyThreshold;   // stick value a stick must exceed
    s32 JoySensitivity; // deflection x seconds per direction message
    s32 MaxScreens;
    _sm_smp SMPTable[SM_MAX_SMP];
    s32 Ack;
    u32 LastSync; // ms
    s32 LastScreen;
    s32 TopScreenActive;
    s32 ScreenOfsX, ScreenOfsY;
    _sm_control* ControlLookup;
    s32 NCCacheElements;
    s32 ScreenLinkSavesFocus;
};

extern _sm_viza* Viza;

void SM_InitSystem(s32 MaxScreenDepth, SM_ScreenFinder Finder);
void SM_KillSystem();
s32 SM_SystemIsInitialised();
void SM_RegisterVIZACallback(SM_VizaCallback Callback);
void SM_RegisterSMP(s32 CtrlType, SM_Handler Callback, SM_RenderFunc RenderFunc, u32 Flags);
SM_Handler SM_GetSMPCallback(s32 ID);
u32 SM_GetSMPFlags(s32 ID);
void SM_SetJoystickThreshold(s32 Threshold);
s32 SM_GetJoystickThreshold();
s32 SM_GetJoystickSensitivity();

s32 SM_SendMessage(s32 ControlID, s32 Msg, s32 Param1, s32 Param2, s32 Param3);
void SM_AcknowledgeMsg();

// Makes a screen current. A number outside the screen table, or a push beyond MaxScreens entries, is
// refused with a console message.
void SM_ScreenLink(s32 ScreenID);
void SM_PopScreen();
void SM_GoBack();
s32 SM_GetCurScreen();
s32 SM_GetPrevScreen(s32 HowFarBack);
s32 SM_GetSelectedControl();
s32 SM_GetCtlSaved();
_smdlhdr* SM_FindControlByID(s32 ID);
void SM_SwitchControlFocus(s32 NewID);

void SM_Render();
s32 SM_RenderSMP(_smdlhdr* This, _sm_dldc DC);
void SM_StreamFlush(_sm_stream* Stream);

// The loading bar: its own full-screen 2D view, an optional background and a bar bitmap stretched to
// currentValue x (w / (max - min)) pixels (one more per step when that quotient is below 2), at most w.
struct _progressBar {
    _kv_view progressView;
    _FS_BITMAP* pBackground;
    _FS_BITMAP* pProgressBar;
    s32 x, y, w, h;
    s32 min, max, increment;
    s32 currentValue;
    s32 bUnloadTextures;
};

_progressBar* SM_InitProgressBar(_FS_BITMAP* pBackgroundScreen, _FS_BITMAP* pProgressBar, s32 x, s32 y, s32 w,
                                 s32 h, s32 min, s32 max, s32 increment);
// Ends the frame in progress and draws a frame of its own; returns the new value (max at once, drawing
// nothing, once max is reached; -1 for a null bar).
s32 SM_StepProgressBar(_progressBar* pProgressBar, s32 nSteps);
void SM_DestroyProgressBar(_progressBar* pProgressBar);
