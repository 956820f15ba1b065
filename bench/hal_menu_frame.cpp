// A menu-like 2D frame: a full-screen textured background, 40 textured quads (icons) and 300 glyphs of
// text in the menu font, through the whole path (texture uploads, primitive packets, DMA, the VU1
// primitive program, the GS rasterizer and the flip). Reports frames per second of host time on the
// virtual clock, on one core.
#include "base/x_memory.h"
#include "hal/display.h"
#include "hal/engine.h"
#include "hal/hardware/hprim.h"
#include "hal/render.h"
#include "hal/texture.h"
#include "platform/ee/ee_memory.h"
#include "platform/host/options.h"
#include "platform/iop/folders.h"
#include "util/font/font.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>

namespace {

// Builds a palettized bitmap with a made-up pixel pattern. Four bits a pixel pack two pixels into
// a byte, so a 32 x 32 icon takes 512 bytes, and every other depth is counted as one byte a pixel.
// Both heap buffers stay allocated, as the bitmap holds their addresses.
_FS_BITMAP makeBitmap(u16 bpp, u32 w, u32 h, u32 colours) {
    _FS_BITMAP b{};
    b.width = w;
    b.height = h;
    b.bitsPerPixel = bpp;
    b.palettized = 1;
    b.numColors = colours;
    const u32 bytes = bpp == 4 ? w * h / 2 : w * h;
    auto* px = static_cast<u8*>(x_fn_malloc(static_cast<s32>(bytes), "", 0));
    auto* pal = static_cast<u32*>(x_fn_malloc(static_cast<s32>(colours * 4), "", 0));
    for (u32 i = 0; i < bytes; ++i) px[i] = static_cast<u8>(i * 37 + i / w);
    // The mask keeps the product out of the top byte: entry 255 gives 0x010100FD, which is cut to
    // 0x0100FD and stored as 0x800100FD.
    for (u32 i = 0; i < colours; ++i) pal[i] = 0x80000000u | (i * 0x010203u & 0xFFFFFF);
    b.pixdata = ee_addr(px);
    b.coldata = ee_addr(pal);
    return b;
}

// The corners run round the edge from (x0, y0) through (x1, y0) and (x1, y1) to (x0, y1), with the
// texture stretched once over the quad. The loop steps from v1 through the vertices that follow
// it.
_kv_quad quad(f32 x0, f32 y0, f32 x1, f32 y1) {
    _kv_quad q{};
    const f32 xs[4] = {x0, x1, x1, x0}, ys[4] = {y0, y0, y1, y1}, ss[4] = {0, 1, 1, 0}, ts[4] = {0, 0, 1, 1};
    _kv_vertex* v = &q.v1;
    for (int i = 0; i < 4; ++i) v[i] = _kv_vertex{xs[i], ys[i], 0, 1, ss[i], ts[i], 1, 0, 128, 128, 128, 128};
    return q;
}

void BM_MenuFrame(benchmark::State& state) {
    // The library may call this function several times while it settles the iteration count, so
    // the setup is kept in statics and done once. A missing font leaves the pointer null, and
    // later calls skip again without a second engine start.
    static bool started = false;
    static _kv_view view;
    static _FS_BITMAP background, icon;
    static _font* font;
    if (!started) {
        iop::setDiscFolder(host::defaultDiscDir().c_str());
        std::fflush(stdout);
        kvEngineInit(0, nullptr);
        kvDisplayCreateView2D(&view, 0, 0, 640, 448, 0.5f, KV_VIEW_ASPECT_FROM_SIZE);
        background = makeBitmap(8, 256, 256, 256);
        icon = makeBitmap(4, 32, 32, 16);
        font = kvFontCreateFromFile("FONTS\\uni18.fnt", 0);
        started = true;
    }
    if (!font) {
        state.SkipWithError("FONTS\\uni18.fnt is not on the disc");
        return;
    }
    kvEngineSetMaxFPS(0);
    static const char line[] = "SingleRaceCareerOptionsOK"; // 25 glyphs
    for (auto _ : state) {
        kvEngineBeginFrame();
        kvDisplayActivateView(&view);
        kvRenderContextEnable(KV_RENDER_TEXTURE);
        kvRenderContextDisable(KV_RENDER_ALPHA); // the background is opaque
        kvDisplaySetActiveTexture(kvTextureLoadTextureMem(&background));
        _kv_quad bg = quad(0, 0, 640, 448);
        kvPrimDrawQuad(&bg);
        kvRenderContextEnable(KV_RENDER_ALPHA);
        kvDisplaySetActiveTexture(kvTextureLoadTextureMem(&icon));
        // Ten icons a row: the last, i = 39, starts at (560, 170) and ends at (600, 210), clear of
        // the text that begins at y = 230.
        for (int i = 0; i < 40; ++i) {
            const f32 x = 20.0f + (i % 10) * 60.0f, y = 20.0f + (i / 10) * 50.0f;
            _kv_quad q = quad(x, y, x + 40, y + 40);
            kvPrimDrawQuad(&q);
        }
        for (int i = 0; i < 12; ++i) kvFontPrintfXY(font, 40, 230 + i * 17, "%s", line); // 12 x 25 = 300
        kvEngineEndFrame();
    }
    state.counters["frames_per_s"] =
        benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_MenuFrame)->Unit(benchmark::kMillisecond);

} // namespace
