/*
 * Finds and animates the nodes that the item menus have in common. A screen calls FE_SetUpBanners
 * and FE_FlyInStart once when it opens, then FE_ScrollBanners and FE_FlyInStep on each sync. The
 * band pointers and modesx are shared between screens, so each opening has to fill them again
 * before the first step.
 */
#include "Frontend/FEMenuCommon.h"

#include "base/x_printf.h"
#include "base/x_string.h"
#include "util/viza/SM_SMngr.h"

#include <cstdlib>

_smdlhdr* Bannertop[2];
_smdlhdr* Bannermid[2];
_smdlhdr* Bannerlow[2];
s16 modesx[5];

namespace {
// Large enough for any node record a screen casts to (the screen node is the largest, 76 bytes).
alignas(16) u8 scratchNode[128];

// Keeps the two copies exactly one width apart. With w 640 and r 200, fromLeft gives x -440 and
// 200, otherwise 440 and -200.
void place(_smdlhdr** band, bool fromLeft) {
    const s32 r = std::rand() % 640;
    const s32 w = band[0]->w;
    band[0]->x = static_cast<s16>(fromLeft ? r - w : w - r);
    band[1]->x = static_cast<s16>(fromLeft ? r : -r);
}

void scrollLeft(_smdlhdr* n, s32 step) {
    if (n->x <= -n->w) n->x = n->w;
    n->x = static_cast<s16>(n->x - step);
}
} // namespace

// Does not return null, so callers write to the result untested. Missing nodes share one scratch
// record, cleared on each miss, so nothing kept in it lasts.
_smdlhdr* FE_Node(s32 id) {
    if (_smdlhdr* n = SM_FindControlByID(id)) return n;
    x_printf("Frontend: screen %d has no node %d\n", SM_GetCurScreen(), id);
    x_memset(scratchNode, 0, sizeof scratchNode);
    return reinterpret_cast<_smdlhdr*>(scratchNode);
}

bool FE_IsNode(const _smdlhdr* node) {
    return node && node != reinterpret_cast<const _smdlhdr*>(scratchNode);
}

void FE_SetDefaultFocus(_smdlhdr* screen, _smdlhdr* node) {
    if (!FE_IsNode(screen)) return;
    reinterpret_cast<_sm_dlscreen*>(screen)->DefaultFocus = FE_IsNode(node) ? SM_DLLink(node) : 0;
}

void FE_SetUpBanners(const s16 ids[6]) {
    _smdlhdr** bands[3] = {Bannertop, Bannermid, Bannerlow};
    const u8 alpha[3] = {64, 76, 52};
    for (s32 b = 0; b < 3; ++b)
        for (s32 c = 0; c < 2; ++c) {
            bands[b][c] = FE_Node(ids[b * 2 + c]);
            bands[b][c]->Alpha = alpha[b];
        }
    place(Bannertop, false);
    place(Bannermid, true);
    place(Bannerlow, false);
}

void FE_ScrollBanners() {
    for (s32 c = 0; c < 2; ++c) {
        scrollLeft(Bannertop[c], 1);
        _smdlhdr* m = Bannermid[c];
        if (m->x >= m->w) m->x = static_cast<s16>(-m->w);
        m->x = static_cast<s16>(m->x + 1);
        scrollLeft(Bannerlow[c], 2);
    }
}

void FE_FlyInStart(_smdlhdr* const* items, s32 count) {
    // The limit of 5 is the size of modesx. Call this once per opening: a second call would save
    // the off-screen x as the resting place.
    for (s32 i = 0; i < count && i < 5; ++i) {
        modesx[i] = items[i]->x;
        items[i]->x = static_cast<s16>(i & 1 ? 640 : -210);
    }
}

void FE_FlyInStep(_smdlhdr* const* items, s32 count, s32 highlighted, f32 e) {
    f32 a = 2.3f * e;
    if (a > 1.0f) a = 1.0f;
    for (s32 i = 0; i < count && i < 5; ++i) {
        _smdlhdr* n = items[i];
        const s32 target = static_cast<u16>(modesx[i]);
        const s32 d = i & 1 ? n->x - target : target - n->x;
        s32 step = 1;
        // A last pixel is stepped directly, because 1.5 x e x 1 would truncate to 0 until e
        // reaches 2/3 s. Otherwise d 100 at e 0.2 moves 30 pixels, and an item already at its
        // target gets step 0.
        if (d != 1) {
            const f32 s = 1.5f * e * static_cast<f32>(d);
            step = s > 0.0f ? static_cast<s32>(static_cast<u32>(s) & 0xFF) : 0;
        }
        n->x = static_cast<s16>(i & 1 ? n->x - step : n->x + step);
        n->Alpha = static_cast<u8>((i == highlighted ? 255.0f : 127.0f) * a);
    }
}
