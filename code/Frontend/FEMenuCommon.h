// Pieces the item menus share (main menu, options, event type): the node lookup that names a missing
// node, the three banner bands scrolling behind the items, and the items flying in from both sides.
#pragma once
#include "base/x_types.h"
#include "util/viza/SM_DList.h"

// The node of the current screen with this ID. A missing node is named on the console (screen and ID)
// and a scratch node stands in for it, so the screen goes on; FE_IsNode tells the two apart.
_smdlhdr* FE_Node(s32 id);
bool FE_IsNode(const _smdlhdr* node);
// The screen node's default focus; a stand-in node is never given the focus.
void FE_SetDefaultFocus(_smdlhdr* screen, _smdlhdr* node);

// Two copies of each band, placed side by side so a band scrolls without a gap.
extern _smdlhdr* Bannertop[2];
extern _smdlhdr* Bannermid[2];
extern _smdlhdr* Bannerlow[2];
// ids: top 0 and 1, middle 0 and 1, low 0 and 1. Alphas 64, 76, 52; each band starts at a random place
// (r = rand() % 640; top and low: copy 0 at w - r, copy 1 at -r; middle: copy 0 at r - w, copy 1 at r).
void FE_SetUpBanners(const s16 ids[6]);
// One frame: top 1 px left, middle 1 px right, low 2 px left, a copy wrapping to the far side once gone.
void FE_ScrollBanners();

// Resource x of each flying item, saved when its screen opens.
extern s16 modesx[5];
// Saves each item's x, then moves odd items to x 640 (they enter from the right) and even ones to -210.
void FE_FlyInStart(_smdlhdr* const* items, s32 count);
// One frame, e seconds after the screen opened: each item closes 1.5 x e of its distance (whole pixels,
// low 8 bits; a last pixel alone) and fades to 255 (the highlighted one) or 127 over 1 / 2.3 s.
void FE_FlyInStep(_smdlhdr* const* items, s32 count, s32 highlighted, f32 e);
