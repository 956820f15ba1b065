// Shared set-up of the 2D drawing tests: the engine started as the program's entry does it (the engine
// layer's fixture), a full-screen 2D view without the default aspect, and the displayed picture.
#pragma once
#include "tests/support/hal_fixture.h"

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

  public:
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

// The primitive batches queued so far this frame (VIF1 tasks with channel control 0), as packets.
struct Packet {
    enum Kind { ENVIRONMENT, PROJECTION, PRIMITIVE } kind;
    const u32* words; // first quadword
    u32 qwc;
};
struct Batch {
    const _kv_dma_tag* tag;
    std::vector<Packet> packets;
};

inline std::vector<Batch> primitiveBatches(s32 fromTask = 0) {
    std::vector<Batch> out;
    for (s32 i = fromTask; i < kvDmaBuild->numTasks; ++i) {
        const _kv_dma_task& t = kvDmaBuild->dma[i];
        if (t.channel != 1 || t.chcr != 0) continue;
        Batch b{static_cast<const _kv_dma_tag*>(host_ptr(t.dmaAdr)), {}};
        const u32* w = reinterpret_cast<const u32*>(b.tag + 1);
        for (u32 q = 0; q < b.tag->qwc;) {
            const u32* p = w + 4 * q;
            Packet k{};
            if (p[3] == 0x5000000C)
                k = {Packet::ENVIRONMENT, p, 13};
            else if (p[3] == 0x6C0C0000)
                k = {Packet::PROJECTION, p, 13};
            else if (p[3] == 0x6C038000)
                k = {Packet::PRIMITIVE, p, 5 + 3 * (p[8] / 2) + 1};
            else {
                ADD_FAILURE() << "unknown packet code " << std::hex << p[3];
                break;
            }
            b.packets.push_back(k);
            q += k.qwc;
        }
        out.push_back(b);
    }
    return out;
}

inline const _kv_vertex* verticesOf(const Packet& p) {
    return reinterpret_cast<const _kv_vertex*>(p.words + 20);
}
inline const sceGifTag* gifTagOf(const Packet& p) { return reinterpret_cast<const sceGifTag*>(p.words + 12); }

// The quads drawn since task fromTask, as their four vertices.
inline std::vector<std::vector<_kv_vertex>> drawnQuads(s32 fromTask) {
    std::vector<std::vector<_kv_vertex>> out;
    for (const Batch& b : primitiveBatches(fromTask))
        for (const Packet& p : b.packets)
            if (p.kind == Packet::PRIMITIVE && p.words[8] == 8)
                out.emplace_back(verticesOf(p), verticesOf(p) + 4);
    return out;
}
