// The menu library's drawing back end over the engine: image handles (VRAM_), quads (DRAW_) and engine
// queries (ENG_).
#pragma once
#include "base/x_bitmap.h"
#include "base/x_types.h"

// A menu image handle: the bitmap record of a sprite or glyph image, null when there is no image.
struct _vram_bitmap {
    _x_bitmap* Handle;
};

void VRAM_InitInstance(_vram_bitmap* vram);                 // no image
s32 VRAM_SetupFromBMP(_vram_bitmap* vram, _x_bitmap* xbmp); // attaches the record; returns 0
// Frees the attached record (not the pixels or palette it points at) and clears the handle.
void VRAM_KillInstance(_vram_bitmap* vram);

// Page-flip count that the resource timers compare with; nothing advances it, so it stays 0.
s32 ENG_GetPageFlipCount();
