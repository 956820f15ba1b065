// The options menu (screen 17): controller settings, audio settings, load, save, credits.
#pragma once
#include "base/x_types.h"
#include "util/viza/SM_DList.h"

extern s8 cyclehold; // render passes the popup's wait text has been up, 0..2

// The memory-card popup's part of the screen (Render, Circle, Square, and Cross while the popup is up).
s32 Options_OnRender(_smdlhdr* This, s32 Msg, s32 Param1, s32 Param2, s32 Param3);
s32 Options_OnCircle(_smdlhdr* This, s32 Msg, s32 Param1, s32 Param2, s32 Param3);
s32 Options_OnSquare(_smdlhdr* This, s32 Msg, s32 Param1, s32 Param2, s32 Param3);
s32 Options_OnPopupAccept(_smdlhdr* This, s32 Msg, s32 Param1, s32 Param2, s32 Param3);
