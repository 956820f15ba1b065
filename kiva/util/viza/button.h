// The button control (node type 9): a focusable group whose look is its children. What pressing it does
// belongs to the screen's handlers and the screen manager's default handler.
#pragma once
#include "base/x_types.h"
#include "util/viza/SM_DList.h"

s32 SMB_ButtonProc(_smdlhdr* This, s32 Msg, s32 Param1, s32 Param2, s32 Param3); // 0 for every message
void SMB_RenderButton(_smdlhdr* This, _sm_dldc DC);
