// A headless run of the 2D drawing path as the program uses it: boot, engine start-up, then frames with a
// background colour, flat and textured quads, lines and a line of text, and the display written as PNG.
#include "base/x_boot.h"
#include "base/x_memory.h"
#include "hal/display.h"
#include "hal/engine.h"
#include "hal/hardware/hdisplay.h"
#include "hal/hardware/hprim.h"
#include "hal/render.h"
#include "hal/texture.h"
#include "platform/ee/ee_memory.h"
#include "platform/gs/gs.h"
#include "platform/host/png_writer.h"
#include "util/font/font.h"

#include "support/display_png.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <vector>

namespace {

// Alpha defaults to 128, which the GS treats as 1.0 when it blends, so a caller that leaves it out
// gets a fully opaque colour.
_kv_vertex vertex(f32 x, f32 y, f32 s, f32 t, u32 r, u32 g, u32 b, u32 a = 128) {
    return _kv_vertex{x, y, 0, 1, s, t, 1, 0, r, g, b, a};
}

// Corners run clockwise from the top left, so v3 and v4 are the bottom pair; the shaded quad below
// relies on that. Texture coordinates go from 0 to 1, whatever the size of the quad.
_kv_quad quad(f32 x0, f32 y0, f32 x1, f32 y1, u32 r, u32 g, u32 b, u32 a = 128) {
    return _kv_quad{vertex(x0, y0, 0, 0, r, g, b, a), vertex(x1, y0, 1, 0, r, g, b, a),
                    vertex(x1, y1, 1, 1, r, g, b, a), vertex(x0, y1, 0, 1, r, g, b, a)};
}

TEST(Hal2dDemo, DrawsAFrameAndWritesItAsPng) {
    testing::internal::CaptureStdout();
    x_BuildHostPrefix(0, nullptr);
    x_HardwareBootSystem();
    kvEngineInit(0, nullptr);
    testing::internal::GetCapturedStdout();
    kvEngineSetMaxFPS(0);

    _kv_view overlay{};
    kvDisplayCreateView2D(&overlay, 0, 0, 640, 448, 0.5f, KV_VIEW_ASPECT_FROM_SIZE);
    _font* font = kvFontCreateFromFile("FONTS\\uni25yel.fnt", 0);
    ASSERT_NE(font, nullptr);

    // A 4-bit checker texture: palette entry 0 dark blue, 1 white.
    _FS_BITMAP checker{};
    checker.width = checker.height = 16;
    checker.bitsPerPixel = 4;
    checker.palettized = 1;
    checker.numColors = 16;
    // 16 x 16 pixels at 4 bits take 128 bytes, and 16 palette entries of 4 bytes take 64.
    auto* pixels = static_cast<u8*>(x_fn_malloc(128, "", 0));
    auto* palette = static_cast<u32*>(x_fn_malloc(64, "", 0));
    // A row is 8 bytes, so i / 8 / 4 numbers the bands of 4 rows and i % 8 / 2 the columns of 4
    // pixels. Equal parity gives palette entry 0, otherwise both nibbles are 1. Byte 2 (band 0,
    // column 1) becomes 0x11; byte 34 (band 1, column 1) becomes 0x00.
    for (u32 i = 0; i < 128; ++i) pixels[i] = ((i / 8 / 4) % 2) == ((i % 8) / 2 % 2) ? 0x00 : 0x11;
    std::memset(palette, 0, 64);
    // Red sits in the low byte: this is r 0x10, g 0x20, b 0x60, the value 0x602010 counted as dark
    // at the end.
    palette[0] = 0x80602010;
    palette[1] = 0x80FFFFFF;
    checker.pixdata = ee_addr(pixels);
    checker.coldata = ee_addr(palette);

    kvDisplaySetBackColor(32, 48, 96);
    for (int frame = 0; frame < 4; ++frame) {
        kvEngineBeginFrame();
        kvDisplayActivateView(&overlay);
        kvRenderContextDisable(KV_RENDER_TEXTURE | KV_RENDER_ALPHA);
        _kv_quad red = quad(40, 49, 200, 168, 255, 0, 0);
        kvPrimDrawQuad(&red);
        kvRenderContextEnable(KV_RENDER_SHADING);
        _kv_quad shaded = quad(240, 49, 400, 168, 0, 255, 0);
        // With shading on, the bottom corners turn blue while the top ones stay green, so the
        // middle must hold some of each.
        shaded.v3.g = shaded.v4.g = 0;
        shaded.v3.b = shaded.v4.b = 255;
        kvPrimDrawQuad(&shaded);
        kvRenderContextDisable(KV_RENDER_SHADING);
        for (int i = 0; i < 8; ++i) {
            _kv_line l{vertex(40, 210.0f + 4 * i, 0, 0, 255, 255, 0),
                       vertex(600, 210.0f + 4 * i + 20, 0, 0, 255, 255, 0)};
            kvPrimDrawLine(&l);
        }
        kvRenderContextEnable(KV_RENDER_TEXTURE);
        kvDisplaySetActiveTexture(kvTextureLoadTextureMem(&checker));
        // 128 is the factor 1.0 when the GS modulates a texture, so palette colours arrive
        // unchanged, as the exact comparisons below need.
        _kv_quad tex = quad(440, 49, 600, 168, 128, 128, 128);
        kvPrimDrawQuad(&tex);
        kvRenderContextDisable(KV_RENDER_TEXTURE);
        kvFontPrintfXY(font, 40, 300, "Kiva 2D: fla#che, Gru*sse, %d frames", frame + 1);
        kvEngineEndFrame();
    }
    kvEngineBeginFrame();
    kvEngineEndFrame();

    host::vector<uint32_t> shown;
    int w = 0, h = 0;
    ASSERT_TRUE(gs::readDisplay(shown, w, h));
    const char* path = "hal2d_demo.png";
    ASSERT_TRUE(host::writePng(path, shown.data(), w, h));
    std::printf("hal2d demo: display written to %s\n", path);

    int pw = 0, ph = 0;
    const std::vector<uint32_t> back = readPng(path, pw, ph);
    ASSERT_EQ(pw, 640);
    // The picture has 512 lines while the view spans 448 units, so the rows sampled below are
    // picture lines: the text printed at y 300 is looked for in rows 330 to 379.
    ASSERT_EQ(ph, 512);
    int differing = 0;
    for (size_t i = 0; i < back.size(); ++i) differing += (back[i] & 0xFFFFFF) != (shown[i] & 0xFFFFFF);
    EXPECT_EQ(differing, 0);
    auto at = [&](int x, int y) { return back[size_t(y) * 640 + x] & 0xFFFFFF; };
    EXPECT_EQ(at(10, 20), 0x603020u);   // background (r in the low byte)
    EXPECT_EQ(at(120, 120), 0x0000FFu); // flat red
    const u32 mid = at(320, 120);
    EXPECT_EQ(mid & 0xFF, 0u); // shaded green to blue: both, no red
    EXPECT_GT((mid >> 8) & 0xFF, 40u);
    EXPECT_GT((mid >> 16) & 0xFF, 40u);
    int white = 0, dark = 0, ink = 0;
    // The quad spans x 440 to 600, so these 140 columns stay inside it.
    for (int y = 70; y < 180; ++y)
        for (int x = 450; x < 590; ++x) {
            white += at(x, y) == 0xFFFFFFu;
            dark += at(x, y) == 0x602010u;
        }
    EXPECT_GT(white, 2000); // both checker colours show
    EXPECT_GT(dark, 2000);
    for (int y = 330; y < 380; ++y)
        for (int x = 40; x < 600; ++x) ink += (at(x, y) & 0xFF) > 200 && ((at(x, y) >> 8) & 0xFF) > 150;
    EXPECT_GT(ink, 500); // yellow text
    kvFontDestroy(font);
}

} // namespace
