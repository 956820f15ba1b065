// Shared set-up of the 2D drawing tests: the engine started as the program's entry does it (the engine
// layer's fixture), a full-screen 2D view without the default aspect, and the displayed picture.
#pragma once
#include "tests/hal/hal_fixture.h"

#include "hal/hardware/hprim.h"
#include "hal/render.h"
#include "hal/texture.h"
#include "base/x_memory.h"

#include <functional>

class Hal2dTest : public HalTest {
  protected:
    _kv_view view2d{};

    void SetUp() override {
        HalTest::SetUp();
        kvDisplayCreateView2D(&view2d, 0, 0, 640, 448, 0.5f, KV_VIEW_ASPECT_FROM_SIZE);
    }

    // Frames drawn with draw() until the last one is on the display.
    static void showFrames(const std::function<void()>& draw, int frames = 3) {
        for (int i = 0; i < frames; ++i) {
            kvEngineBeginFrame();
            draw();
            kvEngineEndFrame();
        }
        kvEngineBeginFrame();
        kvEngineEndFrame();
    }

    // The displayed 640 x 512 picture, RGBA8 (r in the low byte).
    static std::vector<uint32_t> display() {
        host::vector<uint32_t> img;
        int w = 0, h = 0;
        EXPECT_TRUE(gs::readDisplay(img, w, h));
        EXPECT_EQ(w, 640);
        EXPECT_EQ(h, 512);
        return std::vector<uint32_t>(img.begin(), img.end());
    }

    static _kv_quad flatQuad(f32 x0, f32 y0, f32 x1, f32 y1, u32 r, u32 g, u32 b, u32 a = 128) {
        _kv_quad q{};
        const f32 xs[4] = {x0, x1, x1, x0}, ys[4] = {y0, y0, y1, y1};
        _kv_vertex* v = &q.v1;
        for (int i = 0; i < 4; ++i) v[i] = _kv_vertex{xs[i], ys[i], 0, 1, 0, 0, 1, 0, r, g, b, a};
        return q;
    }
};

// A bitmap in console memory: pixels (and palette) in heap blocks that the test owns.
struct HeapBitmap {
    _FS_BITMAP bm{};
    std::vector<void*> blocks;
    HeapBitmap(u16 bpp, u32 w, u32 h, u32 colours = 0) {
        bm.width = w;
        bm.height = h;
        bm.bitsPerPixel = bpp;
        const u32 bytes = bpp == 4 ? (w * h + 1) / 2 : w * h * (bpp / 8);
        bm.pixdata = ee_addr(alloc(bytes));
        if (colours) {
            bm.palettized = 1;
            bm.numColors = colours;
            bm.coldata = ee_addr(alloc(colours * 4));
        }
    }
    ~HeapBitmap() {
        for (void* b : blocks) x_free(b);
    }
    void* alloc(u32 bytes) {
        void* p = x_fn_malloc(static_cast<s32>(bytes ? bytes : 16), "", 0);
        std::memset(p, 0, bytes);
        blocks.push_back(p);
        return p;
    }
};
