// Display-list nodes of the menu library. The records are stored exactly like this in the screen blocks of
// the menu resource (little-endian); the import relocates the links in place. Every link, string pointer and
// callback is a 32-bit console address (0 = none), so the records keep their stored sizes on the host.
#pragma once
#include "base/x_types.h"
#include "base/x_memmap.h"

// Node types (`_smdlhdr::Type`). Any other value is drawn through the control-type registry.
enum {
    SM_DL_GROUP = 1,
    SM_DL_SCREEN = 2,
    SM_DL_SPRITE = 3,
    SM_DL_TEXT = 4,
    SM_DL_GOURAUDRECT = 6,
    SM_DL_INSTANCE = 8,
    SM_DL_BUTTON = 9,
    SM_DL_LISTBOX = 11, // built at run time, never stored
};

// Node flag bits (`_smdlhdr::Flags`).
enum {
    SM_DLF_DIMMED = 0x0001,      // alpha halved at this node and every level below
    SM_DLF_VISIBLE = 0x0008,     // without it neither the node nor anything below is drawn
    SM_DLF_FOCUSLINKS = 0x0010,  // the node is an _sm_dlbaseinfo; its focus links are relocated
    SM_DLF_HIGHLIGHTED = 0x0040, // passes down the tree
    SM_DLF_DISABLED = 0x0100,    // disabled look; passes down; skipped by focus moves
    SM_DLF_CLIP = 0x0200,        // clip the node and its children to its clip rectangle
    SM_DLF_CLIPOFFSET = 0x0400,  // the clip rectangle includes the offsets
    SM_DLF_CLIPSCALE = 0x0800,   // the clip rectangle includes the scale; set on every screen node
    SM_DLF_OVERLAY = 0x1000,     // screen drawn over the screens below it
};

// Text placement bits (`_sm_dltext::TextFlags`).
enum {
    SM_TF_LEFT = 0,
    SM_TF_CENTRE = 1,
    SM_TF_RIGHT = 2,
    SM_TF_SCREENX = 3, // at x 0 of the screen
    SM_TF_HMASK = 3,
    SM_TF_TOP = 0,
    SM_TF_VCENTRE = 4,
    SM_TF_BOTTOM = 8,
    SM_TF_SCREENY = 12, // at y 0 of the screen
    SM_TF_VMASK = 12,
};

struct _smdlhdr {
    u32 pParent;   // _smdlhdr
    u32 pNext;     // _smdlhdr, next sibling
    u32 pChildren; // _smdlhdr, first child
    s16 ID;        // searches and message maps; screens carry their number
    u16 Type;
    u8 Alpha; // 255 inherits unchanged, else the context's alpha is scaled by Alpha / 255
    u8 Pad;
    u16 Flags;
    s16 x, y; // pixels, relative to the parent's region
    s16 w, h;
    s16 xOffset, yOffset; // extra displacement of the drawn region
    f32 xScale, yScale;   // about the node's centre; 1.0 = none
    s32 UserData;
};
static_assert(sizeof(_smdlhdr) == 44);

typedef _smdlhdr _sm_dlgroup;

struct _sm_dllink {
    u32 pUp, pDown, pLeft, pRight; // _smdlhdr, focus neighbours
    s32 pScreen;                   // screen number Accept links to
};
static_assert(sizeof(_sm_dllink) == 20);

// Base of every node that can hold the focus (flag SM_DLF_FOCUSLINKS).
struct _sm_dlbaseinfo {
    _smdlhdr Hdr;
    _sm_dllink Links;
    u32 Callback; // the node's message handler; cleared at import, set by the screen manager
};
static_assert(sizeof(_sm_dlbaseinfo) == 68);

struct _sm_dlscreen {
    _sm_dlbaseinfo Base;
    u32 DefaultFocus; // _smdlhdr
    u32 pForwardLink; // _smdlhdr; cleared at import
};
static_assert(sizeof(_sm_dlscreen) == 76);

struct _sm_dlsprite {
    _smdlhdr Hdr;
    s32 TextureID; // sprite number; one outside the sprite table is set to 0 at import
};
static_assert(sizeof(_sm_dlsprite) == 48);

struct _sm_dltext {
    _smdlhdr Hdr;
    s8 Font, FontClut; // -1 = none
    s8 FontHighlighted, FontHighlightedClut;
    s8 FontDisabled, FontDisabledClut;
    u16 TextFlags;
    s32 StringIndex; // string of the loaded language; -1 = none
    u32 pString;     // char; null after import (strings are looked up at draw time)
};
static_assert(sizeof(_sm_dltext) == 60);

struct _sm_dlgouraudrect {
    _smdlhdr Hdr;
    u32 Color1, Color2, Color3, Color4; // top-left, top-right, bottom-left, bottom-right; alpha 128 opaque
};
static_assert(sizeof(_sm_dlgouraudrect) == 60);

struct _sm_dlinstance {
    _smdlhdr Hdr;
    u32 pLink, pLinkHighlighted, pLinkDisabled; // _smdlhdr; stored as screen x 65536 + offset in its block
};
static_assert(sizeof(_sm_dlinstance) == 56);

// A node link as a host pointer and back (links are console addresses; 0 is null).
inline _smdlhdr* SM_DLNode(u32 link) { return static_cast<_smdlhdr*>(host_ptr(link)); }
inline u32 SM_DLLink(const void* node) { return ee_addr(node); }

// A rectangle in screen pixels; empty when R <= L or B <= T.
struct _dl_bound {
    s32 L, R, T, B;
};

// The draw context, passed by value down a display list while it is drawn.
struct _sm_dldc {
    s32 ox, oy;         // screen position of the parent's region
    u32 Flags;          // flag bits collected from the ancestors
    f32 XScale, YScale; // accumulated scale
    u8 Alpha;           // accumulated alpha; 128 is opaque
    _dl_bound Rgn;      // region of the last node combined
};

// Bitmap-font text is buffered (at most this many strings) and drawn glyph by glyph at the next flush.
constexpr s32 SM_DL_MAX_BUFSTRINGS = 16;

struct _strbuf_char {
    u32 Color;
    f32 X, Y, W, H; // screen rectangle of the glyph
    u16 ID;         // glyph 0-95
};

struct _strbuf_string {
    _dl_bound Rgn;        // the string's screen rectangle
    _strbuf_char* Char;   // next glyph to draw
    _strbuf_char* MemPtr; // the string's glyphs, sorted by ID (owned)
    s32 NumChar;          // glyphs not yet drawn
};

void SM_InitDListModule(s32 X, s32 Y); // screen width and height
void SM_KillDListModule();
void SM_DrawDisplayList(_smdlhdr* pDisplayList, _sm_dldc* DC);
void SM_DrawChildDisplayList(_smdlhdr* pDisplayList, _sm_dldc* DC); // the visible nodes of a sibling chain
void DrawDisplayNode(_smdlhdr* pDisplayNode, _sm_dldc* DC);
// Draws and empties the text buffer; the batch's clip area becomes the whole screen again.
void SM_DLFlush();
// 1 when the node is to be drawn: fills its region and clip rectangle and makes DC the node's context.
s32 SM_DLCombineWithDC(_dl_bound* Rgn, _dl_bound* Clip, _smdlhdr* pObj, _sm_dldc* DC);
// Current becomes the intersection; 0 (and a one-pixel rectangle) when it is empty.
s32 SM_DLMergeBounds(_dl_bound* Current, const _dl_bound* New);
void SM_DLSetHighlighted(_smdlhdr* pObject, s32 State);
// Depth first from pObject over its siblings and all subtrees; null when no node has the ID.
_smdlhdr* SM_DLFindObjectByID(_smdlhdr* pObject, u16 ID);
// Unscaled width of the first StringLen characters in a bitmap font.
s32 SM_DLTextPixelWidth(s32 Font, const char* pString, s32 StringLen);

void SM_DLDrawSprite(_smdlhdr* pNode, _sm_dldc* DC);
void SM_DLDrawGouraudRect(_smdlhdr* pNode, _sm_dldc* DC);
void SM_DLDrawTextString(_smdlhdr* pNode, _sm_dldc* DC);
void SM_DLDrawTextStringKivaFont(_smdlhdr* pNode, _sm_dldc* DC);
void SM_DLDrawInstance(_smdlhdr* pNode, _sm_dldc* DC);
void SM_DLDrawScreen(_smdlhdr* pNode, _sm_dldc* DC);
