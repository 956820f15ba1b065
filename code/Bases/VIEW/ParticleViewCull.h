// Whether a primitive the primitive layer is about to draw in a 3D view can put a pixel into it. The
// layer's VU1 program projects each vertex with the local-to-screen matrix and kicks nothing when a
// vertex lies at or behind the eye (w <= 0); the view's scissor keeps every pixel inside its viewport.
// A primitive that cannot reach the view would only take a DMA task and primitive-buffer space.
#pragma once
#include "hal/display.h"
#include "hal/engine.h"
#include "hal/hardware/hprim.h"

// n vertices (at most 4) in world coordinates, with the view active and its matrices built.
inline bool primReachesView(const _kv_vertex* v, u32 n, const _kv_view* view) {
    if (!view || !(view->sytemFlags & KV_VIEW_3D)) return true;
    const f32(&m)[4][4] = kvEngineGetLocalToScreen()->M;
    if (m[0][3] == 0.0f && m[1][3] == 0.0f && m[2][3] == 0.0f && m[3][3] == 0.0f) return true; // none built
    // The view in screen pixels, one pixel wider on each side than its scissor.
    const f32 x0 = static_cast<f32>(2048 - (kvDisplayGetXRes() >> 1) + view->originX) - 1.0f;
    const f32 y0 = static_cast<f32>(2048 - (kvDisplayGetYRes() >> 1) + view->originY) - 1.0f;
    const f32 x1 = x0 + static_cast<f32>(view->viewPortWidth) + 1.0f;
    const f32 y1 = y0 + static_cast<f32>(view->viewPortHeight) + 1.0f;
    u32 left = 0, right = 0, above = 0, below = 0;
    for (u32 i = 0; i < n; ++i) {
        const _kv_vertex& p = v[i];
        f32 r[4];
        for (int j = 0; j < 4; ++j) r[j] = p.x * m[0][j] + p.y * m[1][j] + p.z * m[2][j] + p.w * m[3][j];
        if (r[3] <= 0.0f) return false; // the program draws none of it
        const f32 iw = 1.0f / r[3], X = r[0] * iw, Y = r[1] * iw;
        if (X < x0) ++left;
        if (X > x1) ++right;
        if (Y < y0) ++above;
        if (Y > y1) ++below;
    }
    return left < n && right < n && above < n && below < n;
}
