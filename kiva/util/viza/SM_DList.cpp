/*
 * Draws a tree of menu nodes. Each node's position, scale, alpha and flags are combined with a
 * copy of its parent's context, and the result is handed down to its children. Sprites and
 * rectangles are drawn at once, but bitmap-font text is queued as a batch of strings sharing a
 * font, palette and clip area, so that a flush sets each glyph's texture once. Anything that would
 * cover queued text flushes it first to keep the drawing order. SM_InitDListModule must set the
 * screen size beforehand, and a pass has to end with SM_DLFlush or the last batch stays queued.
 */
#include "util/viza/SM_DList.h"

#include "base/x_memory.h"
#include "base/x_printf.h"
#include "base/x_string.h"
#include "util/font/font.h"
#include "util/viza/KivaDraw.h"
#include "util/viza/SM_Imprt.h"
#include "util/viza/SM_SMngr.h"

namespace {

s32 ResX = 1, ResY = 1; // screen width and height - 1

// The first nStrings slots are in use and each owns its glyph array through MemPtr;
// FlushTextBuffer frees the arrays and clears the slots.
_strbuf_string BufString[SM_DL_MAX_BUFSTRINGS];
s32 nStrings = 0;
s32 BufferedFont = -1, BufferedClut = -1;
// The clip area that was current when the batch began. Text under another area cannot join the
// batch, because the flush draws all of it under this one.
_dl_bound CurBounds = {0, 1, 0, 1};
s32 BufKern = 0, BufMaxHeight = 0, BufMaxOffsetY = 0; // metrics of the batch's font

// Instances nested deeper than this are taken for a loop in the data (an instance showing its own
// ancestor) and not drawn.
constexpr s32 MAX_INSTANCE_DEPTH = 16;
s32 InstanceDepth = 0;

// Damaged text nodes are reported once each, not every frame.
const _smdlhdr* Reported[16];
s32 NReported = 0;

void reportOnce(const _smdlhdr* node, const char* what, s32 value) {
    for (s32 i = 0; i < NReported; ++i)
        if (Reported[i] == node) return;
    if (NReported < 16) Reported[NReported++] = node;
    x_printf("SM_DList: node %d: %s %d out of range\n", node->ID, what, value);
}

bool isOne(f32 v) { return v == 1.0f; }

bool overlaps(const _dl_bound& a, const _dl_bound& b) {
    // Edges are inclusive: a box ending at column 10 overlaps one starting at 10, but not one
    // starting at 11.
    return !(a.R < b.L || b.R < a.L || a.B < b.T || b.B < a.T);
}

bool overlapsBufferedText(const _dl_bound& r) {
    for (s32 i = 0; i < nStrings; ++i)
        if (overlaps(r, BufString[i].Rgn)) return true;
    return false;
}

// The current clip area narrowed to a node's clip rectangle while the node draws.
struct ClipScope {
    bool set = false;
    s32 L = 0, T = 0, R = 0, B = 0;
    // False when the node clips and the intersection is empty: nothing is to be drawn.
    bool enter(const _smdlhdr* node, const _dl_bound& clip) {
        // Only the node's own flag counts. A clipping parent's scope is still alive while its
        // children draw, so its narrowing is already in the current area.
        if (!(node->Flags & SM_DLF_CLIP)) return true;
        ENG_Get2DClipArea(&L, &T, &R, &B);
        _dl_bound cur = {L, R, T, B};
        if (!SM_DLMergeBounds(&cur, &clip)) return false;
        ENG_Set2DClipArea(cur.L, cur.T, cur.R, cur.B);
        set = true;
        return true;
    }
    ~ClipScope() {
        // Without a narrowed area there is nothing saved, and restoring the zeros would wipe the
        // caller's clip area.
        if (set) ENG_Set2DClipArea(L, T, R, B);
    }
};

// A node combined with its parent's context and, when it clips, the clip area narrowed to it while it
// draws. drawn is false when nothing is to be drawn.
struct NodeScope {
    _sm_dldc dc;
    _dl_bound r{}, clip{};
    ClipScope scope;
    bool drawn;
    NodeScope(_smdlhdr* N, const _sm_dldc* DC) : dc(*DC) {
        // The order matters: clip is filled only when the combination succeeds. Working on the
        // copy dc keeps the parent's context unchanged for the node's siblings.
        drawn = SM_DLCombineWithDC(&r, &clip, N, &dc) && scope.enter(N, clip);
    }
};

void currentClip(_dl_bound* b) { ENG_Get2DClipArea(&b->L, &b->T, &b->R, &b->B); }

bool sameBounds(const _dl_bound& a, const _dl_bound& b) {
    return a.L == b.L && a.R == b.R && a.T == b.T && a.B == b.B;
}

// Draws the batch as a merge over glyph numbers. Each string's glyphs are sorted by ID, so one
// pass from the lowest to the highest ID meets all uses of a glyph together. With "ABA" and "B"
// queued, glyph 33 is fetched once and drawn twice, then glyph 34 is fetched once and drawn twice:
// two texture changes instead of four.
void FlushTextBuffer() {
    if (nStrings == 0) return;
    s32 L, T, R, B;
    ENG_Get2DClipArea(&L, &T, &R, &B);
    ENG_Set2DClipArea(CurBounds.L, CurBounds.T, CurBounds.R, CurBounds.B);
    s32 lo = 0x7FFFFFFF, hi = -1;
    for (s32 i = 0; i < nStrings; ++i) {
        const _strbuf_string& s = BufString[i];
        // The arrays are sorted, so the first and last entries hold the extremes. Reading them
        // needs at least one glyph per string, which SM_DLDrawTextString ensures by not queueing
        // empty ones.
        if (s.MemPtr[0].ID < lo) lo = s.MemPtr[0].ID;
        if (s.MemPtr[s.NumChar - 1].ID > hi) hi = s.MemPtr[s.NumChar - 1].ID;
    }
    for (s32 g = lo; g <= hi; ++g) {
        bool fetched = false;
        _vram_bitmap* image = nullptr;
        for (s32 i = 0; i < nStrings; ++i) {
            _strbuf_string& s = BufString[i];
            while (s.NumChar > 0 && s.Char->ID == g) {
                if (g != 0) { // the space has no picture
                    if (!fetched) {
                        // Set before the lookup result is known, so a glyph without an image is
                        // asked for once per flush and not again for every use.
                        fetched = true;
                        image = SM_GetCharImage(static_cast<u8>(g), BufferedFont, BufferedClut);
                        if (image && image->Handle) DRAW_SetTexture(image);
                    }
                    if (image && image->Handle)
                        DRAW_Sprite(s.Char->X, s.Char->Y, 0, s.Char->W, s.Char->H, s.Char->Color);
                }
                // Char walks through the array while MemPtr keeps its start, which x_free needs
                // below.
                ++s.Char;
                --s.NumChar;
            }
        }
    }
    ENG_Set2DClipArea(L, T, R, B);
    for (s32 i = 0; i < nStrings; ++i) {
        x_free(BufString[i].MemPtr);
        BufString[i] = _strbuf_string{};
    }
    nStrings = 0;
}

s32 BufCharCompare(const void* a, const void* b) {
    // IDs come from a byte less 0x20, at most 223, so the difference cannot overflow.
    return static_cast<s32>(static_cast<const _strbuf_char*>(a)->ID) -
           static_cast<s32>(static_cast<const _strbuf_char*>(b)->ID);
}

void startBatch(s32 font, s32 clut) {
    // Must come first: the flush still needs the old batch's font, palette and bounds, which the
    // lines below replace.
    FlushTextBuffer();
    currentClip(&CurBounds);
    BufferedFont = font;
    BufferedClut = clut;
    BufKern = SM_GetFontKern(font);
    BufMaxHeight = SM_GetFontMaxCharHeight(font);
    BufMaxOffsetY = SM_GetFontMaxOffsetY(font);
}

const char* nodeString(const _sm_dltext* t) {
    if (t->pString) return static_cast<const char*>(host_ptr(t->pString));
    if (t->StringIndex == -1) return nullptr;
    return SM_GetStringByID(t->StringIndex);
}

// Without a font table the count is 0, so every palette number fails the caller's range test. The
// font index itself must already be checked.
s32 fontCluts(s32 font) { return Resource.FontTable ? Resource.FontTable[font].NCluts : 0; }

} // namespace

void SM_InitDListModule(s32 X, s32 Y) {
    ResX = X - 1;
    ResY = Y - 1;
    CurBounds = {0, ResX, 0, ResY};
    NReported = 0;
}

void SM_KillDListModule() {}

// Narrows Current to its intersection with New: columns 0 to 100 with 50 to 200 leave 50 to 100.
// An overlap with equal edges counts as empty. On an empty result Current has still been changed,
// so callers pass a local copy and use it only when 1 is returned.
s32 SM_DLMergeBounds(_dl_bound* Current, const _dl_bound* New) {
    if (New->L > Current->L) Current->L = New->L;
    if (New->R < Current->R) Current->R = New->R;
    if (New->T > Current->T) Current->T = New->T;
    if (New->B < Current->B) Current->B = New->B;
    if (Current->R <= Current->L) {
        Current->R = Current->L + 1;
        return 0;
    }
    if (Current->B <= Current->T) {
        Current->B = Current->T + 1;
        return 0;
    }
    return 1;
}

// Works out where a node lands and turns DC into the context for its children. A return of 0 means
// nothing is to be drawn, but DC's flags, alpha and perhaps scale have been altered by then, so
// callers hand in a copy.
s32 SM_DLCombineWithDC(_dl_bound* Rgn, _dl_bound* Clip, _smdlhdr* N, _sm_dldc* DC) {
    DC->Flags |= N->Flags & (SM_DLF_HIGHLIGHTED | SM_DLF_DISABLED);
    DC->Flags |= N->Flags & (SM_DLF_DIMMED | SM_DLF_VISIBLE | SM_DLF_CLIP | SM_DLF_CLIPOFFSET);
    if (N->Alpha < 255) DC->Alpha = static_cast<u8>(DC->Alpha * N->Alpha / 255);
    // DIMMED is inherited through DC, so the halving is applied at each level: a dimmed group
    // under alpha 128 gets 64 and its child 32.
    if (DC->Flags & SM_DLF_DIMMED) DC->Alpha = static_cast<u8>(DC->Alpha >> 1);
    // Visibility is read from the node and not from DC, where a visible parent has already set the
    // bit.
    if (DC->Alpha == 0 || !(N->Flags & SM_DLF_VISIBLE)) return 0;

    const f32 PX = DC->XScale, PY = DC->YScale;
    const s32 x = N->x, y = N->y, w = N->w, h = N->h;
    s32 hw, hh;
    _dl_bound r;
    if (isOne(PX) && isOne(PY) && isOne(N->xScale) && isOne(N->yScale)) {
        r.L = DC->ox + x + N->xOffset;
        r.T = DC->oy + y + N->yOffset;
        r.R = r.L + w - 1;
        r.B = r.T + h - 1;
        hw = w >> 1;
        hh = h >> 1;
    } else {
        // The centre is placed with the parent's scale and the size grows around it with the
        // combined one. With a parent scale of 1, x 100, w 50 and a node scale of 2, the centre is
        // 125 and the half width 50, so the box runs from 75 to 175.
        const s32 XC = static_cast<s32>(PX * (x + N->xOffset + w / 2.0f));
        const s32 YC = static_cast<s32>(PY * (y + N->yOffset + h / 2.0f));
        DC->XScale = PX * N->xScale;
        DC->YScale = PY * N->yScale;
        hw = static_cast<s32>(w * DC->XScale / 2);
        hh = static_cast<s32>(h * DC->YScale / 2);
        r.L = DC->ox + XC - hw;
        r.R = DC->ox + XC + hw;
        r.T = DC->oy + YC - hh;
        r.B = DC->oy + YC + hh;
    }

    const s32 cx = static_cast<s32>(PX * (x + w / 2)), cy = static_cast<s32>(PY * (y + h / 2));
    _dl_bound c;
    // The two flags choose whether the clip rectangle follows the node's scaling and its offset.
    // For x 100, w 50, an offset of 10 and a node scale of 2 under an unscaled parent at 0, the
    // columns are 100 to 150 with neither, 75 to 175 with scale, 110 to 160 with offset, and 85 to
    // 185 with both.
    const u16 cf = N->Flags & (SM_DLF_CLIPSCALE | SM_DLF_CLIPOFFSET);
    if (cf == (SM_DLF_CLIPSCALE | SM_DLF_CLIPOFFSET)) {
        c = r;
    } else if (cf == 0) {
        c.L = DC->ox + (isOne(PX) ? x : static_cast<s32>(x * PX));
        c.T = DC->oy + (isOne(PY) ? y : static_cast<s32>(y * PY));
        c.R = c.L + w;
        c.B = c.T + h;
    } else if (cf == SM_DLF_CLIPSCALE) {
        c.L = DC->ox + cx - hw;
        c.R = DC->ox + cx + hw;
        c.T = DC->oy + cy - hh;
        c.B = DC->oy + cy + hh;
    } else {
        c.L = DC->ox + N->xOffset + cx - w / 2;
        c.R = DC->ox + N->xOffset + cx + w / 2;
        c.T = DC->oy + N->yOffset + cy - h / 2;
        c.B = DC->oy + N->yOffset + cy + h / 2;
    }
    // These tests run even for nodes that do not clip, so a group whose rectangle lies wholly off
    // the screen is skipped together with its children.
    if (c.L < 0) c.L = 0;
    if (c.L > ResX) return 0;
    if (c.R < 0) return 0;
    if (c.R > ResX) c.R = ResX;
    if (c.T < 0) c.T = 0;
    if (c.T > ResY) return 0;
    if (c.B < 0) return 0;
    if (c.B > ResY) c.B = ResY;
    if (c.R <= c.L) c.R = c.L + 1;
    if (c.B <= c.T) c.B = c.T + 1;

    // Children are placed relative to the drawn top left corner, so they move with the node's
    // offset and scaling.
    DC->ox = r.L;
    DC->oy = r.T;
    DC->Rgn = r;
    *Rgn = r;
    *Clip = c;
    return 1;
}

void SM_DrawDisplayList(_smdlhdr* N, _sm_dldc* DC) {
    if (!N || !(N->Flags & SM_DLF_VISIBLE)) return;
    _sm_dldc dc = *DC;
    _dl_bound rgn, clip;
    if (!SM_DLCombineWithDC(&rgn, &clip, N, &dc)) return;
    ClipScope scope;
    // Tests the combined flags, so a clip flag already in the caller's context narrows the area
    // here as well.
    if (dc.Flags & SM_DLF_CLIP) {
        s32 L, T, R, B;
        ENG_Get2DClipArea(&L, &T, &R, &B);
        _dl_bound cur = {L, R, T, B};
        if (!SM_DLMergeBounds(&cur, &clip)) return;
        scope.L = L, scope.T = T, scope.R = R, scope.B = B, scope.set = true;
        ENG_Set2DClipArea(cur.L, cur.T, cur.R, cur.B);
    }
    // Takes the caller's DC, not the combined copy: the node's draw method combines again, and
    // with dc a node at x 20 would land at 40.
    DrawDisplayNode(N, DC);
}

void SM_DrawChildDisplayList(_smdlhdr* first, _sm_dldc* DC) {
    for (_smdlhdr* n = first; n; n = SM_DLNode(n->pNext))
        if (n->Flags & SM_DLF_VISIBLE) DrawDisplayNode(n, DC);
}

namespace {

void drawGroup(_smdlhdr* N, _sm_dldc* DC) {
    NodeScope ns(N, DC);
    if (ns.drawn) SM_DrawChildDisplayList(SM_DLNode(N->pChildren), &ns.dc);
}

} // namespace

void DrawDisplayNode(_smdlhdr* N, _sm_dldc* DC) {
    switch (N->Type) {
    case SM_DL_GROUP: drawGroup(N, DC); break;
    case SM_DL_SCREEN: SM_DLDrawScreen(N, DC); break;
    case SM_DL_SPRITE: SM_DLDrawSprite(N, DC); break;
    case SM_DL_TEXT: SM_DLDrawTextString(N, DC); break;
    case SM_DL_GOURAUDRECT: SM_DLDrawGouraudRect(N, DC); break;
    case SM_DL_INSTANCE: SM_DLDrawInstance(N, DC); break;
    default:
        // Types not built in are drawn only when bit 0 of their flags is set. They receive the
        // parent's context, not yet combined with the node.
        if (SM_GetSMPFlags(N->Type) & 1) SM_RenderSMP(N, *DC);
        break;
    }
}

void SM_DLDrawScreen(_smdlhdr* N, _sm_dldc* DC) { drawGroup(N, DC); }

void SM_DLDrawSprite(_smdlhdr* N, _sm_dldc* DC) {
    NodeScope ns(N, DC);
    if (!ns.drawn) return;
    const _sm_dldc& dc = ns.dc;
    const _dl_bound& r = ns.r;
    // Queued text belongs to earlier nodes and has to lie beneath this sprite, so it is drawn now
    // if the two overlap.
    if (overlapsBufferedText(r)) FlushTextBuffer();
    // A resource without sprites has no sprite 0 to fall back on: such a node draws nothing.
    _vram_bitmap* image = SM_GetSpriteImage(reinterpret_cast<_sm_dlsprite*>(N)->TextureID, SM_HOLD_NORMAL);
    if (!image || !image->Handle) return;
    DRAW_SetTexture(image);
    // The bounds are inclusive, hence the 1: L 10 and R 59 make a width of 50.
    DRAW_Sprite(static_cast<f32>(r.L), static_cast<f32>(r.T), 0.0f, static_cast<f32>(r.R - r.L + 1),
                static_cast<f32>(r.B - r.T + 1), (static_cast<u32>(dc.Alpha) << 24) | 0x808080);
}

void SM_DLDrawGouraudRect(_smdlhdr* N, _sm_dldc* DC) {
    NodeScope ns(N, DC);
    if (!ns.drawn) return;
    const _sm_dldc& dc = ns.dc;
    const _dl_bound& r = ns.r;
    if (overlapsBufferedText(r)) FlushTextBuffer();
    const _sm_dlgouraudrect* g = reinterpret_cast<const _sm_dlgouraudrect*>(N);
    // Scales a corner's own alpha by the context's and keeps its colour: 128 under 128 gives 64.
    auto shade = [&](u32 c) { return (c & 0xFFFFFF) | ((dc.Alpha * (c >> 24) / 255) << 24); };
    DRAW_Rectangle(static_cast<f32>(r.L), static_cast<f32>(r.T), 0.0f, static_cast<f32>(r.R - r.L + 1),
                   static_cast<f32>(r.B - r.T + 1), shade(g->Color1), shade(g->Color2), shade(g->Color3),
                   shade(g->Color4));
}

void SM_DLDrawInstance(_smdlhdr* N, _sm_dldc* DC) {
    _sm_dldc dc = *DC;
    _dl_bound r, clip;
    if (!SM_DLCombineWithDC(&r, &clip, N, &dc)) return;
    const _sm_dlinstance* inst = reinterpret_cast<const _sm_dlinstance*>(N);
    // Disabled wins over highlighted when both are set. The flags are the combined ones, so a
    // highlighted parent also switches the link.
    const u32 link = (dc.Flags & SM_DLF_DISABLED)      ? inst->pLinkDisabled
                     : (dc.Flags & SM_DLF_HIGHLIGHTED) ? inst->pLinkHighlighted
                                                       : inst->pLink;
    _smdlhdr* target = SM_DLNode(link);
    if (!target) return;
    if (InstanceDepth >= MAX_INSTANCE_DEPTH) {
        reportOnce(N, "instance nesting", InstanceDepth);
        return;
    }
    // Takes away the target's own position, which its draw method adds again. Unscaled, an
    // instance at x 200 showing a node at x 30 passes on 170, and the node lands at 200.
    dc.ox -= static_cast<s32>(target->x * dc.XScale);
    dc.oy -= static_cast<s32>(target->y * dc.YScale);
    ++InstanceDepth;
    DrawDisplayNode(target, &dc);
    --InstanceDepth;
}

s32 SM_DLTextPixelWidth(s32 Font, const char* pString, s32 StringLen) {
    const _sm_font* f = SM_GetFont(Font);
    s32 w = 0;
    for (s32 i = 0; i < StringLen; ++i) {
        const s32 g = static_cast<u8>(pString[i]) - 0x20;
        if (g >= 0 && g < SM_FONT_NCHARS) w += f->CharInfo[g].PhysicalWidth;
    }
    // The kern goes between glyphs only: three glyphs of 10 with a kern of 2 measure 34.
    return w + (StringLen - 1) * SM_GetFontKern(Font);
}

void SM_DLDrawTextString(_smdlhdr* N, _sm_dldc* DC) {
    _sm_dltext* t = reinterpret_cast<_sm_dltext*>(N);
    const s32 F = t->Font;
    if (F < 0 || F >= Resource.NFonts || !Resource.Font) return;
    if (Resource.Font[F].IsKivaFormat) {
        SM_DLDrawTextStringKivaFont(N, DC);
        return;
    }
    const char* str = nodeString(t);
    if (!str) return;
    NodeScope ns(N, DC);
    if (!ns.drawn) return;
    const _sm_dldc& dc = ns.dc;
    const _dl_bound& r = ns.r;

    s32 font = F, clut = t->FontClut;
    if (dc.Flags & SM_DLF_DISABLED)
        font = t->FontDisabled, clut = t->FontDisabledClut;
    else if (dc.Flags & SM_DLF_HIGHLIGHTED)
        font = t->FontHighlighted, clut = t->FontHighlightedClut;
    // A look's font or palette outside the resource's tables falls back to the node's own, like -1.
    if (font != -1 && (font < 0 || font >= Resource.NFonts || Resource.Font[font].IsKivaFormat)) {
        reportOnce(N, "font", font);
        font = -1;
    }
    if (font == -1) font = F;
    if (clut != -1 && (clut < 0 || clut >= fontCluts(font))) {
        reportOnce(N, "palette", clut);
        clut = -1;
    }
    if (clut == -1) clut = t->FontClut;
    // The node's own palette may not exist in the look's font, so the fallback is tested too; with
    // nothing left to try, the node is not drawn.
    if (clut < 0 || clut >= fontCluts(font)) {
        reportOnce(N, "palette", clut);
        return;
    }

    _dl_bound area;
    currentClip(&area);
    // Has to run before the layout below, which uses the font metrics that startBatch loads.
    if (!(nStrings > 0 && sameBounds(area, CurBounds) && font == BufferedFont && clut == BufferedClut))
        startBatch(font, clut);

    const s32 len = x_strlen(str);
    const s32 width = static_cast<s32>(dc.XScale * SM_DLTextPixelWidth(font, str, len));
    f32 x, y;
    switch (t->TextFlags & SM_TF_HMASK) {
    // In a box from 100 to 199, a text 40 wide starts at 129 when centred and at 160 when set
    // right, where its last column is 199.
    case SM_TF_CENTRE: x = static_cast<f32>((r.L + r.R) / 2 - width / 2); break;
    case SM_TF_RIGHT: x = static_cast<f32>(r.R - (width - 1)); break;
    case SM_TF_SCREENX: x = 0.0f; break;
    default: x = static_cast<f32>(r.L); break;
    }
    const f32 YS = dc.YScale;
    switch (t->TextFlags & SM_TF_VMASK) {
    case SM_TF_VCENTRE: y = (r.T + r.B) / 2 - BufMaxOffsetY * YS - (BufMaxHeight / 2) * YS; break;
    case SM_TF_BOTTOM: y = r.B - (BufMaxHeight + BufMaxOffsetY) * YS; break;
    case SM_TF_SCREENY: y = -BufMaxOffsetY * YS; break;
    // The font's top offset is taken off here and comes back through the glyph offsets and in
    // sr.T: with r.T 50 and an offset of 4, y is 46 and sr.T is 50.
    default: y = r.T - BufMaxOffsetY * YS; break;
    }
    _dl_bound sr;
    sr.L = static_cast<s32>(x);
    sr.R = sr.L + width;
    sr.T = static_cast<s32>(BufMaxOffsetY * YS) + static_cast<s32>(y);
    sr.B = sr.T + static_cast<s32>(BufMaxHeight * YS);
    if (sr.R <= sr.L) sr.R = sr.L + 1;
    if (sr.B <= sr.T) sr.B = sr.T + 1;
    // A flush draws in glyph order, not string order, so overlapping strings in one batch could
    // cover each other the wrong way round. The font is the same, so the metrics used above still
    // hold.
    if (overlapsBufferedText(sr)) startBatch(font, clut);

    const _sm_font* sf = SM_GetFont(font);
    auto* glyphs =
        len > 0 ? static_cast<_strbuf_char*>(x_fn_malloc(len * s32(sizeof(_strbuf_char)), "", 0)) : nullptr;
    if (len > 0 && !glyphs) return;
    s32 n = 0;
    const u32 colour = (static_cast<u32>(dc.Alpha) << 24) | 0x808080;
    for (s32 i = 0; i < len; ++i) {
        const s32 g = static_cast<u8>(str[i]) - 0x20;
        if (g < 0 || g >= SM_FONT_NCHARS) continue;
        const _sm_font_char& ci = sf->CharInfo[g];
        _strbuf_char e;
        e.Color = colour;
        e.X = x;
        e.Y = y + ci.BaselineOffset * YS;
        e.W = ci.Width * dc.XScale;
        e.H = static_cast<f32>(ci.ScaledHeight) * YS;
        e.ID = static_cast<u16>(g);
        // Glyphs wholly off the left or right of the screen are left out, but x still advances so
        // that the rest keep their places.
        if (e.X < ResX && e.X + e.W > 0) glyphs[n++] = e;
        x += (ci.PhysicalWidth + BufKern) * dc.XScale;
    }
    if (n == 0) {
        if (glyphs) x_free(glyphs);
        return;
    }
    x_qsort(glyphs, n, sizeof(_strbuf_char), BufCharCompare);
    _strbuf_string& slot = BufString[nStrings++];
    slot.Rgn = sr;
    slot.Char = slot.MemPtr = glyphs;
    slot.NumChar = n;
    // Flushing as soon as the table is full guarantees a free slot for the next string.
    if (nStrings == SM_DL_MAX_BUFSTRINGS) FlushTextBuffer();
}

// Prints at once through the engine font instead of joining the batch.
void SM_DLDrawTextStringKivaFont(_smdlhdr* N, _sm_dldc* DC) {
    _sm_dltext* t = reinterpret_cast<_sm_dltext*>(N);
    const char* str = nodeString(t);
    if (!str) return;
    NodeScope ns(N, DC);
    if (!ns.drawn) return;
    const _sm_dldc& dc = ns.dc;
    const _dl_bound& r = ns.r;
    const s32 font = (dc.Flags & SM_DLF_DISABLED)      ? t->FontDisabled
                     : (dc.Flags & SM_DLF_HIGHLIGHTED) ? t->FontHighlighted
                                                       : t->Font;
    if (font < 0) return;
    // Past the font table, or a font that is not an engine font: nothing to print with.
    if (font >= Resource.NFonts || !Resource.Font[font].IsKivaFormat || !Resource.Font[font].KivaFont) {
        reportOnce(N, "engine font", font);
        return;
    }
    _font* kf = Resource.Font[font].KivaFont;
    const s32 kern = SM_GetFontKern(font);
    if (kern == 0) {
        DRAW_KivaFontPrint(kf, r.L, r.T, str);
        return;
    }
    // Spacing and colour are stored in the font record and outlast the print, so they are saved
    // here and put back afterwards for its other users.
    const s32 spacing = kvFontGetSpacing(kf);
    const u32 colour = kvFontGetColor(kf);
    kvFontSetColor(kf, (colour & 0xFFFFFF) | (static_cast<u32>(dc.Alpha) << 24));
    kvFontSetSpacing(kf, kern);
    s32 x = r.L;
    if (t->TextFlags & 1) {
        kvFontSetHorizontalAlignment(kf, 1);
        // With alignment 1 the text is centred on the pen, so the pen moves to the middle of the
        // node.
        x = r.L + N->w / 2;
    }
    if (t->TextFlags & 2) kvFontSetHorizontalAlignment(kf, 2);
    DRAW_KivaFontPrint(kf, x, r.T, str);
    kvFontSetSpacing(kf, spacing);
    kvFontSetColor(kf, colour);
}

void SM_DLFlush() {
    FlushTextBuffer();
    CurBounds = {0, ResX, 0, ResY};
}

void SM_DLSetHighlighted(_smdlhdr* pObject, s32 State) {
    if (State)
        pObject->Flags |= SM_DLF_HIGHLIGHTED;
    else
        pObject->Flags &= static_cast<u16>(~SM_DLF_HIGHLIGHTED);
}

// Searches depth first: a node, then its children, then its next sibling. With duplicate IDs the
// first in that order is returned. Nodes reached only through an instance's link are not searched.
_smdlhdr* SM_DLFindObjectByID(_smdlhdr* pObject, u16 ID) {
    for (_smdlhdr* n = pObject; n; n = SM_DLNode(n->pNext)) {
        if (n->ID == static_cast<s32>(ID)) return n;
        if (_smdlhdr* found = SM_DLFindObjectByID(SM_DLNode(n->pChildren), ID)) return found;
    }
    return nullptr;
}
