#include "util/viza/button.h"

#include "util/viza/KivaDraw.h"

s32 SMB_ButtonProc(_smdlhdr*, s32, s32, s32, s32) { return 0; }

void SMB_RenderButton(_smdlhdr* This, _sm_dldc DC) {
    _dl_bound rgn, clip;
    if (!SM_DLCombineWithDC(&rgn, &clip, This, &DC)) return;
    s32 L, T, R, B;
    ENG_Get2DClipArea(&L, &T, &R, &B);
    if (This->Flags & SM_DLF_CLIP) {
        // Set even when empty (one pixel wide or high then): the children still draw.
        _dl_bound cur = {L, R, T, B};
        SM_DLMergeBounds(&cur, &clip);
        ENG_Set2DClipArea(cur.L, cur.T, cur.R, cur.B);
    }
    SM_DrawChildDisplayList(SM_DLNode(This->pChildren), &DC);
    ENG_Set2DClipArea(L, T, R, B);
}
