// The GS rasterizer on a race-like load: a 640 x 448 PSMCT32 frame covered three times by textured,
// bilinear, alpha-blended, depth-tested triangles (perspective STQ), in 32 x 32 pixel cells.
#include "platform/gs/gs.h"
#include "platform/gs/gs_memory.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstring>
#include <vector>

namespace {

struct Gif {
    std::vector<uint64_t> q;
    void qw(uint64_t lo, uint64_t hi) {
        q.push_back(lo);
        q.push_back(hi);
    }
    void ad(uint64_t reg, uint64_t v) {
        qw(1 | 1ull << 60 | 0ull << 58, 0xE); // PACKED, NLOOP 1, NREG 1, A+D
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
    g.ad(0x4C, 0 | 10ull << 16);  // FRAME_1: page 0, 640 wide, PSMCT32
    g.ad(0x4E, 140 | 1ull << 24); // ZBUF_1: page 140, PSMZ24, written
    g.ad(0x18, 0);                // XYOFFSET_1
    g.ad(0x40, 0 | 639ull << 16 | 0ull << 32 | 447ull << 48);
    g.ad(0x47, 1ull << 16 | (load.depth ? 2ull : 1ull) << 17); // ZTE, GEQUAL (or ALWAYS)
    if (!load.depth) g.ad(0x4E, 140 | 1ull << 24 | 1ull << 32);
    g.ad(0x42, 0x44); // (Cs - Cd) * As + Cd
    g.ad(0x46, 1);
    uint64_t tex0 = 0x2300 | 4ull << 14 | uint64_t(texPsm) << 20 | 8ull << 26 | 8ull << 30 | 1ull << 34;
    if (texPsm == gs::PSMT8) tex0 |= 0x3F00ull << 37 | 1ull << 61;
    g.ad(0x06, tex0);                                // 256 x 256, RGBA, MODULATE
    g.ad(0x14, load.bilinear ? 1 << 5 | 1 << 6 : 0); // bilinear or nearest
    g.ad(0x08, 0);                                   // REPEAT
    // Each layer is a grid of cells, two triangles each, the layers shifted by a third of a cell.
    for (int layer = 0; layer < 3; ++layer) {
        for (int cy = 0; cy < 14; ++cy)
            for (int cx = 0; cx < 20; ++cx) {
                // PACKED: PRIM via PRE, then 6 vertices of (STQ, RGBA, XYZ2).
                // Triangle, Gouraud, textured, blended.
                const uint64_t prim = 3 | 1 << 3 | (load.textured ? 1 << 4 : 0) | (load.blended ? 1 << 6 : 0);
                g.qw(6 | 1ull << 46 | prim << 47 | 3ull << 60, 0x512);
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
    g.qw(0 | 1ull << 15, 0); // empty end-of-packet tag
    return g.q;
}

// The engine's flip: a full-screen clear (flat sprite writing colour and 24-bit Z) of the 640 x 448 frame,
// then its bilinear copy, 1:1 across and scaled 448 -> 512 down, onto a 640 x 512 display buffer.
std::vector<uint64_t> buildFlip(bool clear, bool copy) {
    Gif g;
    g.ad(0x18, 0); // XYOFFSET_1
    g.ad(0x40, 0 | 639ull << 16 | 0ull << 32 | 511ull << 48);
    g.ad(0x47, 1ull << 16 | 1ull << 17); // ZTE, ALWAYS
    if (clear) {
        g.ad(0x4C, 0 | 10ull << 16);  // FRAME_1: page 0, 640 wide, PSMCT32
        g.ad(0x4E, 140 | 1ull << 24); // ZBUF_1: page 140, PSMZ24, written
        g.ad(0x00, 6);                // PRIM: sprite
        g.ad(0x01, 0x20406080);       // RGBAQ
        g.ad(0x05, 0);                // XYZ2
        g.ad(0x05, 640 * 16 | 448ull * 16 << 16);
    }
    if (copy) {
        g.ad(0x4C, 280 | 10ull << 16);             // FRAME_1: the display buffer
        g.ad(0x4E, 140 | 1ull << 24 | 1ull << 32); // Z not written
        g.ad(0x06, 0x0000000EA8028000ull);         // TEX0_1: the frame, 1024 x 1024, DECAL
        g.ad(0x14, 0x0000000100000261ull);         // TEX1_1: bilinear
        g.ad(0x08, 0);                             // CLAMP_1: REPEAT
        g.ad(0x00, 6 | 1 << 4 | 1 << 8);           // PRIM: sprite, textured, UV
        g.ad(0x01, 0x80808080);
        g.ad(0x03, 0); // UV
        g.ad(0x05, 0);
        g.ad(0x03, 640 * 16 | 448ull * 16 << 16);
        g.ad(0x05, 640 * 16 | 512ull * 16 << 16);
    }
    g.qw(0 | 1ull << 15, 0);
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
