// The menu library's drawing back end over the engine: image handles (VRAM_), quads (DRAW_) and engine
// queries (ENG_). It keeps no drawing mode of its own: each sprite quad switches alpha blending and
// texturing on around itself, everything else draws with the render context as it stands.
#pragma once
#include "base/x_bitmap.h"
#include "base/x_types.h"

struct _font;
struct _kv_quad;

// A menu image handle: the bitmap record of a sprite or glyph image, null when there is no image.
struct _vram_bitmap {
    _x_bitmap* Handle;
};

void VRAM_InitInstance(_vram_bitmap* vram);                 // no image
s32 VRAM_SetupFromBMP(_vram_bitmap* vram, _x_bitmap* xbmp); // attaches the record; returns 0
// Frees the attached record (not the pixels or palette it points at) and clears the handle.
void VRAM_KillInstance(_vram_bitmap* vram);

// Depth of the sprite quads: the screen manager resets VIZA_Z to VIZA_ZBase at each render pass and every
// sprite quad adds VIZA_ZInc (-0.01). A 2D view replaces the depths, so in the menus they do not show.
extern f32 VIZA_ZBase, VIZA_Z, VIZA_ZInc;

void DRAW_ClearMode(); // there is no mode to clear; nothing changes
// Makes the image the current texture. An image without a bitmap record changes nothing.
void DRAW_SetTexture(_vram_bitmap* vb);
// A quad over the whole current texture.
void DRAW_Sprite(f32 X, f32 Y, f32 Z, f32 W, f32 H, u32 Color);
// A textured quad at depth VIZA_Z (Z is not used). The texture range always starts at the texture's corner:
// U0 and V0 only shorten it. Colours: alpha bits 24-31, red 16-23, green 8-15, blue 0-7; 128 is full.
void DRAW_SpriteUV(f32 X, f32 Y, f32 Z, f32 W, f32 H, f32 U0, f32 V0, f32 U1, f32 V1, u32 Color);
// An untextured quad with a colour per corner, drawn with the render context as it stands.
void DRAW_Rectangle(f32 X, f32 Y, f32 Z, f32 W, f32 H, u32 TLColor, u32 TRColor, u32 BLColor, u32 BRColor);

// Where the back end's output goes instead of the engine when set (a recording back end for tests and
// benchmarks): the texture record of each DRAW_SetTexture, each finished quad (textured for sprites) and
// each engine-font print of the display lists.
struct _viza_draw_sink {
    void (*Texture)(const _FS_BITMAP* tex);
    void (*Quad)(const _kv_quad* quad, s32 textured);
    void (*Print)(_font* font, s32 x, s32 y, const char* text);
};
extern _viza_draw_sink* DRAW_Sink;
// An engine-font print of the display lists, through the sink when one is set.
void DRAW_KivaFontPrint(_font* font, s32 x, s32 y, const char* text);

// The recorded 2D clip area (starts as 0, 0, 640, 224). It is not passed to the engine: quads are not
// cut to it; the display lists use it to skip nodes and to group texts.
void ENG_Set2DClipArea(s32 L, s32 T, s32 R, s32 B);
void ENG_Get2DClipArea(s32* L, s32* T, s32* R, s32* B);
// Page-flip count that the resource timers compare with; nothing advances it, so it stays 0.
s32 ENG_GetPageFlipCount();
void ENG_GetResolution(s32* Width, s32* Height); // the display's
f32 ENG_GetRunTime();                            // seconds of the base clock
