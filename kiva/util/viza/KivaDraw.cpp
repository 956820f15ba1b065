/*
 * Turns the menu library's images, quads and texts into engine calls. DRAW_SetTexture fills one
 * shared texture record and makes it current; the sprite calls that follow take their size and
 * picture from it, so an image has to be set before the sprites that use it. While DRAW_Sink is
 * set, finished data goes to its callbacks and the engine's drawing calls are skipped. The clip
 * area is plain state kept here for the display lists to read back.
 */
#include "util/viza/KivaDraw.h"

#include "base/x_clock.h"
#include "base/x_memory.h"
#include "hal/display.h"
#include "hal/hardware/hprim.h"
#include "hal/render.h"
#include "hal/texture.h"
#include "util/font/font.h"

f32 VIZA_ZBase = 0.0f;
f32 VIZA_Z = 0.0f;
f32 VIZA_ZInc = -0.01f;
_viza_draw_sink* DRAW_Sink = nullptr;

namespace {

_FS_BITMAP texture{};                  // the record handed to the texture manager for the current image
kv_texture_handle* pTexture = nullptr; // what the texture manager returned for it

s32 Clip2DL = 0, Clip2DT = 0, Clip2DR = 640, Clip2DB = 224;
s32 FrameNumber = 0;
f32 m_StartTime = 0.0f;

// w 1: the primitive program projects (x, y, z, w); the spare word stays 0.
void setColour(_kv_vertex& v, u32 c) {
    v.w = 1.0f;
    // For example 0x80FF4020 gives alpha 128, red 255, green 64 and blue 32.
    v.r = (c >> 16) & 0xFF;
    v.g = (c >> 8) & 0xFF;
    v.b = c & 0xFF;
    v.a = c >> 24;
}

} // namespace

void VRAM_InitInstance(_vram_bitmap* vram) { vram->Handle = nullptr; }

s32 VRAM_SetupFromBMP(_vram_bitmap* vram, _x_bitmap* xbmp) {
    // From here on the handle owns the record: VRAM_KillInstance passes it to x_free, so it must
    // come from the matching allocator.
    vram->Handle = xbmp;
    return 0;
}

void VRAM_KillInstance(_vram_bitmap* vram) {
    if (vram->Handle) x_free(vram->Handle);
    vram->Handle = nullptr;
}

void DRAW_ClearMode() {}

void DRAW_SetTexture(_vram_bitmap* vb) {
    if (!vb || !vb->Handle) return;
    const _x_bitmap& R = *vb->Handle;
    texture.numColors = static_cast<u32>(R.NClutColors);
    switch (R.Format) {
    case 0x0C: texture.bitsPerPixel = 32, texture.palettized = 0; break;
    case 8: texture.bitsPerPixel = 24, texture.palettized = 0; break;
    case 4: texture.bitsPerPixel = 16, texture.palettized = 0; break;
    case 0x12: texture.bitsPerPixel = 4, texture.palettized = 1; break;
    case 0x1C: texture.bitsPerPixel = 8, texture.palettized = 1; break;
    default: break; // unknown codes leave both as they were
    }
    texture.height = static_cast<u32>(R.H);
    texture.width = static_cast<u32>(R.W);
    texture.pixdata = R.Data;
    texture.coldata = R.Clut;
    texture.deviceInfo[0] = texture.deviceInfo[1] = 0;
    // The record is shared and refilled by the next call, so a sink that wants to keep it has to
    // copy it.
    if (DRAW_Sink) {
        if (DRAW_Sink->Texture) DRAW_Sink->Texture(&texture);
        return;
    }
    pTexture = kvTextureLoadTextureMem(&texture);
    kvDisplaySetActiveTexture(pTexture);
}

void DRAW_Sprite(f32 X, f32 Y, f32 Z, f32 W, f32 H, u32 Color) {
    DRAW_SpriteUV(X, Y, Z, W, H, 0.0f, 0.0f, static_cast<f32>(texture.width),
                  static_cast<f32>(texture.height), Color);
}

void DRAW_SpriteUV(f32 X, f32 Y, f32, f32 W, f32 H, f32 U0, f32 V0, f32 U1, f32 V1, u32 Color) {
    _kv_quad q{};
    _kv_vertex* v[4] = {&q.v1, &q.v2, &q.v3, &q.v4};
    const f32 xs[4] = {X, X + W, X + W, X}, ys[4] = {Y, Y, Y + H, Y + H};
    // A zero-sized record (a damaged image) maps to the texture's corner rather than to infinity.
    const f32 tw = static_cast<f32>(texture.width), th = static_cast<f32>(texture.height);
    // On a 64 pixel wide texture, U0 16 and U1 48 give su 0.5, so s runs from 0 to 0.5.
    const f32 su = tw > 0 ? (U1 - U0) / tw : 0.0f, tv = th > 0 ? (V1 - V0) / th : 0.0f;
    const f32 ss[4] = {0, su, su, 0}, ts[4] = {0, 0, tv, tv};
    for (int i = 0; i < 4; ++i) {
        v[i]->x = xs[i];
        v[i]->y = ys[i];
        v[i]->z = VIZA_Z;
        v[i]->s = ss[i];
        v[i]->t = ts[i];
        v[i]->q = 1.0f;
        setColour(*v[i], Color);
    }
    // The depth moves on before the sink and texture tests, so it advances by the same step
    // whether or not the quad reaches the engine.
    VIZA_Z += VIZA_ZInc;
    if (DRAW_Sink) {
        if (DRAW_Sink->Quad) DRAW_Sink->Quad(&q, 1);
        return;
    }
    // The texture manager refused the image (a depth it cannot take): the quad is skipped.
    if (!pTexture) return;
    kvRenderContextEnable(KV_RENDER_ALPHA);
    kvRenderContextEnable(KV_RENDER_TEXTURE);
    kvPrimDrawQuad(&q);
    // Both states end up off, whatever they were before the call; later untextured quads depend on
    // texturing being off.
    kvRenderContextDisable(KV_RENDER_ALPHA);
    kvRenderContextDisable(KV_RENDER_TEXTURE);
}

void DRAW_Rectangle(f32 X, f32 Y, f32 Z, f32 W, f32 H, u32 TLColor, u32 TRColor, u32 BLColor, u32 BRColor) {
    _kv_quad q{};
    q.v1.x = X, q.v1.y = Y;
    q.v2.x = X + W, q.v2.y = Y;
    q.v3.x = X + W, q.v3.y = Y + H;
    q.v4.x = X, q.v4.y = Y + H;
    q.v1.z = q.v2.z = q.v3.z = q.v4.z = Z;
    setColour(q.v1, TLColor);
    setColour(q.v2, TRColor);
    // The vertices run round the quad from the top left, while the parameters go row by row, so
    // the bottom right colour belongs to the third vertex.
    setColour(q.v3, BRColor);
    setColour(q.v4, BLColor);
    if (DRAW_Sink) {
        if (DRAW_Sink->Quad) DRAW_Sink->Quad(&q, 0);
        return;
    }
    kvPrimDrawQuad(&q);
}

void DRAW_KivaFontPrint(_font* font, s32 x, s32 y, const char* text) {
    if (DRAW_Sink) {
        if (DRAW_Sink->Print) DRAW_Sink->Print(font, x, y, text);
        return;
    }
    // Passed as an argument rather than as the format, so a percent sign in a menu text prints as
    // itself.
    kvFontPrintfXY(font, x, y, "%s", text);
}

void ENG_Set2DClipArea(s32 L, s32 T, s32 R, s32 B) {
    Clip2DL = L;
    Clip2DT = T;
    Clip2DR = R;
    Clip2DB = B;
}

void ENG_Get2DClipArea(s32* L, s32* T, s32* R, s32* B) {
    *L = Clip2DL;
    *T = Clip2DT;
    *R = Clip2DR;
    *B = Clip2DB;
}

s32 ENG_GetPageFlipCount() { return FrameNumber; }

void ENG_GetResolution(s32* Width, s32* Height) {
    *Width = kvDisplayGetXRes();
    *Height = kvDisplayGetYRes();
}

f32 ENG_GetRunTime() { return x_GetTime() - m_StartTime; }
