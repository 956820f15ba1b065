// Whether a primitive can reach the 3D view: all vertices at once against one vertex at a time.
#include "Bases/VIEW/ParticleViewCull.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace {

// One vertex at a time, as the primitive layer's program sees them.
bool reachesOneByOne(const _kv_vertex* v, u32 n, const _kv_view& view) {
    const f32(&m)[4][4] = kvEngineGetLocalToScreen()->M;
    const f32 x0 = static_cast<f32>(2048 - (kvDisplayGetXRes() >> 1) + view.originX) - 1.0f;
    const f32 y0 = static_cast<f32>(2048 - (kvDisplayGetYRes() >> 1) + view.originY) - 1.0f;
    const f32 x1 = x0 + static_cast<f32>(view.viewPortWidth) + 1.0f;
    const f32 y1 = y0 + static_cast<f32>(view.viewPortHeight) + 1.0f;
    u32 left = 0, right = 0, above = 0, below = 0;
    for (u32 i = 0; i < n; ++i) {
        f32 r[4];
        for (int j = 0; j < 4; ++j)
            r[j] = v[i].x * m[0][j] + v[i].y * m[1][j] + v[i].z * m[2][j] + v[i].w * m[3][j];
        if (r[3] <= 0.0f) return false;
        const f32 iw = 1.0f / r[3], X = r[0] * iw, Y = r[1] * iw;
        left += X<x0, right += X> x1, above += Y<y0, below += Y> y1;
    }
    return left < n && right < n && above < n && below < n;
}

_kv_vertex at(f32 x, f32 y, f32 z, f32 w) { return _kv_vertex{x, y, z, w, 0, 0, 1, 0, 128, 128, 128, 128}; }

TEST(PrimReachesView, AllVerticesAtOnceAgreeWithOneAtATime) {
    // Screen x = (x + 1728 z + w / 2) / (z + w / 8), y = (y + 2200 z - w / 4) / (z + w / 8); the view is
    // the lower half of a 640 x 512 frame.
    _matrix4 toScreen{};
    const f32 rows[4][4] = {{1, 0, 0, 0}, {0, 1, 0, 0}, {1728, 2200, 0, 1}, {0.5f, -0.25f, 0, 0.125f}};
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j) toScreen.M[i][j] = rows[i][j];
    _matrix4* const saved = kvEngineLocalToScreen;
    const u16 savedX = kvDisplayXRes, savedY = kvDisplayYRes;
    kvEngineLocalToScreen = &toScreen;
    kvDisplayXRes = 640, kvDisplayYRes = 512;
    _kv_view view{};
    view.sytemFlags = KV_VIEW_3D;
    view.originX = 0, view.originY = 256, view.viewPortWidth = 640, view.viewPortHeight = 256;

    const f32 nan = std::nanf(""), inf = INFINITY;
    // {x, y, z, w}: the test's bounds are screen x 1727 .. 2368 and y 2047 .. 2304; the edges land on
    // them exactly.
    const f32 in[4] = {320, 300, 1, 1}, left[4] = {-10, 300, 1, 1}, right[4] = {1000, 300, 1, 1};
    const f32 above[4] = {320, 0, 1, 1}, below[4] = {320, 600, 1, 1};
    const f32 behind[4] = {320, 300, -1, 1}, onEye[4] = {0, 0, -0.125f, 1}, negZero[4] = {1, 1, -0.0f, 0};
    const f32 edgeLeft[4] = {214.375f, 300, 1, 1}, edgeRight[4] = {935.5f, 300, 1, 1};
    const f32 farLeft[4] = {-1e30f, 0, 1e-30f, 1}, notANumber[4] = {nan, 300, 1, 1};
    const f32 nanDepth[4] = {320, 300, nan, 1}, infinite[4] = {inf, 300, 1, 1};
    const std::vector<std::vector<const f32*>> cases = {
        {in, in},
        {left, left},
        {left, left, left},
        {left, left, in},
        {left, right, left, right},
        {above, above, above, above},
        {below, below, below, in},
        {below, below, below, below},
        {in, behind},
        {in, in, in, behind},
        {onEye, in, in},
        {negZero, in},
        {edgeLeft, edgeLeft, edgeLeft},
        {edgeRight, edgeRight},
        {left, edgeLeft},
        {farLeft, left, left},
        {notANumber, notANumber},
        {notANumber, left, left},
        {nanDepth, left},
        {infinite, infinite, right},
    };
    for (size_t c = 0; c < cases.size(); ++c) {
        // Past the n vertices lie ones that would change the answer if they were read.
        _kv_vertex v[4];
        for (_kv_vertex& p : v) p = at(-1e6f, -1e6f, -1, 1);
        const u32 n = static_cast<u32>(cases[c].size());
        for (u32 i = 0; i < n; ++i) v[i] = at(cases[c][i][0], cases[c][i][1], cases[c][i][2], cases[c][i][3]);
        EXPECT_EQ(PrimViewReach(&view)(v, n), reachesOneByOne(v, n, view)) << "case " << c;
    }
    // The answers themselves for a few: inside, all left, one behind the eye.
    _kv_vertex two[2] = {at(320, 300, 1, 1), at(320, 300, 1, 1)};
    EXPECT_TRUE(PrimViewReach(&view)(two, 2));
    two[0] = two[1] = at(-10, 300, 1, 1);
    EXPECT_FALSE(PrimViewReach(&view)(two, 2));
    two[1] = at(320, 300, -1, 1);
    EXPECT_FALSE(PrimViewReach(&view)(two, 2));

    kvEngineLocalToScreen = saved;
    kvDisplayXRes = savedX, kvDisplayYRes = savedY;
}

} // namespace
