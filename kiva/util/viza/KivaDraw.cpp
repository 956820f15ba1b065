#include "util/viza/KivaDraw.h"
#include "base/x_memory.h"

namespace {
s32 FrameNumber = 0;
}

void VRAM_InitInstance(_vram_bitmap* vram) { vram->Handle = nullptr; }

s32 VRAM_SetupFromBMP(_vram_bitmap* vram, _x_bitmap* xbmp) {
    vram->Handle = xbmp;
    return 0;
}

void VRAM_KillInstance(_vram_bitmap* vram) {
    if (vram->Handle) x_free(vram->Handle);
    vram->Handle = nullptr;
}

s32 ENG_GetPageFlipCount() { return FrameNumber; }
