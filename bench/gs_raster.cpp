// The GS rasterizer on a race-like load: a 640 x 448 PSMCT32 frame covered three times by textured,
// bilinear, alpha-blended, depth-tested triangles (perspective STQ), in 32 x 32 pixel cells.
#include "platform/gs/gs.h"
#include "platform/gs/gs_memory.h"
#include "platform/gs/gs_regs.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstring>
#include <vector>

namespace {

using namespace gs::reg;

struct Gif {
    std::vector<uint64_t> q;
    void qw(uint64_t lo, uint64_t hi) {
        q.push_back(lo);
        q.push_back(hi);
    }
    void ad(uint64_t reg, uint64_t v) {
        qw(GifTag{.nloop = 1, .nreg = 1}.bits(), 0xE); // PACKED, A+D
        qw(v, reg);
    }
};

uint64_t floatBits(float f) {
    uint32_t b;
    std::memcpy(&b, &f, 4);
    return b;
}

// texPsm: PSMCT32 (256 x 256 texels at block 0x2300) or PSMT8 (with a CSM1 CT32 palette).
struct Load {
    uint32_t texPsm;
    bool textured, bilinear, blended, depth;
};

std::vector<uint64_t> buildFrame(const Load& load) {
    const uint32_t texPsm = load.texPsm;
    Gif g;
    g.ad(FRAME_1, Frame{.fbp = 0, .fbw = 10, .psm = gs::PSMCT32}.bits()); // 640 wide
    g.ad(ZBUF_1, Zbuf{.zbp = 140, .psm = 1}.bits());                      // PSMZ24, written
    g.ad(XYOFFSET_1, XyOffset{}.bits());
    g.ad(SCISSOR_1, Scissor{.x0 = 0, .x1 = 639, .y0 = 0, .y1 = 447}.bits());
    g.ad(TEST_1, gs::reg::Test{.zte = true, .ztst = load.depth ? 2u : 1u}.bits()); // GEQUAL (or ALWAYS)
    if (!load.depth) g.ad(ZBUF_1, Zbuf{.zbp = 140, .psm = 1, .zmsk = true}.bits());
    g.ad(ALPHA_1, Alpha{.a = 0, .b = 1, .c = 0, .d = 1}.bits()); // (Cs - Cd) * As + Cd
    g.ad(COLCLAMP, 1);
    Tex0 tex0{.tbp0 = 0x2300, .tbw = 4, .psm = texPsm, .tw = 8, .th = 8, .tcc = true}; // 256 x 256, MODULATE
    if (texPsm == gs::PSMT8) {
        tex0.cbp = 0x3F00;
        tex0.cld = 1;
    }
    g.ad(TEX0_1, tex0.bits());
    g.ad(TEX1_1, Tex1{.mmag = load.bilinear, .mmin = load.bilinear ? 1u : 0u}.bits()); // bilinear or nearest
    g.ad(CLAMP_1, Clamp{}.bits());                                                     // REPEAT
    // Each layer is a grid of cells, two triangles each, the layers shifted by a third of a cell.
    for (int layer = 0; layer < 3; ++layer) {
        for (int cy = 0; cy < 14; ++cy)
            for (int cx = 0; cx < 20; ++cx) {
                // PACKED: PRIM via PRE, then 6 vertices of (STQ, RGBA, XYZ2).
                // Triangle, Gouraud, textured, blended.
                const Prim prim{.type = 3, .iip = true, .tme = load.textured, .abe = load.blended};
                g.qw(GifTag{.nloop = 6, .pre = true, .prim = uint32_t(prim.bits()), .nreg = 3}.bits(), 0x512);
                const int corner[6][2] = {{0, 0}, {1, 0}, {0, 1}, {1, 0}, {1, 1}, {0, 1}};
                for (auto& c : corner) {
                    int x = (cx + c[0]) * 32, y = (cy + c[1]) * 32;
                    float q = 1.0f / (1.0f + 0.002f * float(y));
                    float s = (float(x) / 640.0f) * 2.0f * q, t = (float(y) / 448.0f) * 2.0f * q;
                    g.qw(floatBits(s) | floatBits(t) << 32, floatBits(q));
                    g.qw(uint64_t(128 + layer * 20) | uint64_t(200 - x / 8) << 32,
                         uint64_t(255 - y / 4) | 0x60ull << 32);
                    g.qw(uint64_t(x * 16) | uint64_t(y * 16) << 32, uint64_t(1000 + layer * 100));
                }
            }
    }
    g.qw(GifTag{.eop = true}.bits(), 0); // empty end-of-packet tag
    return g.q;
}

// The engine's flip: a full-screen clear (flat sprite writing colour and 24-bit Z) of the 640 x 448 frame,
// then its bilinear copy, 1:1 across and scaled 448 -> 512 down, onto a 640 x 512 display buffer.
std::vector<uint64_t> buildFlip(bool clear, bool copy) {
    Gif g;
    g.ad(XYOFFSET_1, XyOffset{}.bits());
    g.ad(SCISSOR_1, Scissor{.x0 = 0, .x1 = 639, .y0 = 0, .y1 = 511}.bits());
    g.ad(TEST_1, gs::reg::Test{.zte = true, .ztst = 1}.bits()); // ALWAYS
    if (clear) {
        g.ad(FRAME_1, Frame{.fbp = 0, .fbw = 10, .psm = gs::PSMCT32}.bits()); // 640 wide
        g.ad(ZBUF_1, Zbuf{.zbp = 140, .psm = 1}.bits());                      // PSMZ24, written
        g.ad(PRIM, Prim{.type = 6}.bits());                                   // sprite
        g.ad(RGBAQ, Rgbaq{.r = 0x80, .g = 0x60, .b = 0x40, .a = 0x20, .q = 0.0f}.bits());
        g.ad(XYZ2, Xyz{}.bits());
        g.ad(XYZ2, Xyz{.x = 640 * 16, .y = 448 * 16}.bits());
    }
    if (copy) {
        g.ad(FRAME_1, Frame{.fbp = 280, .fbw = 10, .psm = gs::PSMCT32}.bits()); // the display buffer
        g.ad(ZBUF_1, Zbuf{.zbp = 140, .psm = 1, .zmsk = true}.bits());
        // The frame as a 1024 x 1024 texture, DECAL; bilinear both ways.
        g.ad(
            TEX0_1,
            Tex0{.tbp0 = 0, .tbw = 10, .psm = gs::PSMCT32, .tw = 10, .th = 10, .tcc = true, .tfx = 1}.bits());
        g.ad(TEX1_1, Tex1{.lcm = 1, .mmag = true, .mmin = 1, .mtba = true, .k = 1}.bits());
        g.ad(CLAMP_1, Clamp{}.bits()); // REPEAT
        g.ad(PRIM, Prim{.type = 6, .tme = true, .fst = true}.bits());
        g.ad(RGBAQ, Rgbaq{.r = 0x80, .g = 0x80, .b = 0x80, .a = 0x80, .q = 0.0f}.bits());
        g.ad(UV, Uv{}.bits());
        g.ad(XYZ2, Xyz{}.bits());
        g.ad(UV, Uv{.u = 640 * 16, .v = 448 * 16}.bits());
        g.ad(XYZ2, Xyz{.x = 640 * 16, .y = 512 * 16}.bits());
    }
    g.qw(GifTag{.eop = true}.bits(), 0);
    return g.q;
}

void runFlip(benchmark::State& state, bool clear, bool copy) {
    gs::reset();
    std::vector<uint64_t> frame = buildFlip(clear, copy);
    double seconds = 0;
    for (auto _ : state) {
        auto t0 = std::chrono::steady_clock::now();
        gs::gifTransfer(3, frame.data(), uint32_t(frame.size() / 2));
        benchmark::ClobberMemory();
        seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    }
    const double pixels = 640.0 * 448.0 * (clear ? 1 : 0) + 640.0 * 512.0 * (copy ? 1 : 0),
                 frames = double(state.iterations());
    state.counters["ns_per_pixel"] = seconds * 1e9 / (pixels * frames);
    state.counters["fps"] = frames / seconds;
}

void setupTexture() {
    uint8_t* mem = gs::localMemory();
    const gs::Layout& L = *gs::layoutOf(gs::PSMCT32);
    const gs::Layout& L8 = *gs::layoutOf(gs::PSMT8);
    for (uint32_t y = 0; y < 256; ++y)
        for (uint32_t x = 0; x < 256; ++x) {
            uint32_t v = (x ^ y) | (x * 3 & 255) << 8 | (y * 5 & 255) << 16 | 0x80u << 24;
            gs::writePixel(mem, gs::PSMCT32, gs::pixelAddress(L, 0x2300, 4, x, y), v);
        }
    for (uint32_t i = 0; i < 256; ++i)
        gs::writePixel(mem, gs::PSMCT32, gs::pixelAddress(L, 0x3F00, 1, i & 15, i >> 4),
                       i * 0x010203u | 0x80000000u);
    (void)L8;
}

void run(benchmark::State& state, const Load& load) {
    const uint32_t psm = load.texPsm;
    gs::reset();
    std::vector<uint64_t> frame = buildFrame(load);
    setupTexture();
    if (psm == gs::PSMT8) {
        // Index texture over the same blocks.
        const gs::Layout& L8 = *gs::layoutOf(gs::PSMT8);
        for (uint32_t y = 0; y < 256; ++y)
            for (uint32_t x = 0; x < 256; ++x)
                gs::writePixel(gs::localMemory(), gs::PSMT8, gs::pixelAddress(L8, 0x2300, 4, x, y),
                               (x + y) & 255);
    }
    uint32_t qwc = uint32_t(frame.size() / 2);
    double seconds = 0;
    for (auto _ : state) {
        auto t0 = std::chrono::steady_clock::now();
        gs::gifTransfer(3, frame.data(), qwc);
        benchmark::ClobberMemory();
        seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    }
    const double pixels = 640.0 * 448.0 * 3.0, frames = double(state.iterations());
    state.counters["ns_per_pixel"] = seconds * 1e9 / (pixels * frames);
    state.counters["fps"] = frames / seconds;
}

// The target load, with a 32-bit and an 8-bit (palette) texture.
void BM_TexturedBilinearBlendedCT32(benchmark::State& s) { run(s, {gs::PSMCT32, true, true, true, true}); }
void BM_TexturedBilinearBlendedPSMT8(benchmark::State& s) { run(s, {gs::PSMT8, true, true, true, true}); }
// Lighter loads for comparison: nearest sampling, no blending; Gouraud only without depth.
void BM_TexturedNearestOpaqueCT32(benchmark::State& s) { run(s, {gs::PSMCT32, true, false, false, true}); }
void BM_GouraudOnly(benchmark::State& s) { run(s, {gs::PSMCT32, false, false, false, false}); }
// The engine's flip with nothing drawn: the frame clear, the display copy, and both.
void BM_FlipClear(benchmark::State& s) { runFlip(s, true, false); }
void BM_FlipCopy(benchmark::State& s) { runFlip(s, false, true); }
void BM_Flip(benchmark::State& s) { runFlip(s, true, true); }
// On a shared machine the fastest repetition is the figure to quote (--benchmark_repetitions=N).
double fastest(const std::vector<double>& v) {
    double m = v.empty() ? 0 : v[0];
    for (double x : v) m = x < m ? x : m;
    return m;
}
#define GS_BENCH(fn) BENCHMARK(fn)->Unit(benchmark::kMillisecond)->ComputeStatistics("min", fastest)
GS_BENCH(BM_TexturedBilinearBlendedCT32);
GS_BENCH(BM_TexturedBilinearBlendedPSMT8);
GS_BENCH(BM_TexturedNearestOpaqueCT32);
GS_BENCH(BM_GouraudOnly);
GS_BENCH(BM_FlipClear);
GS_BENCH(BM_FlipCopy);
GS_BENCH(BM_Flip);

} // namespace
