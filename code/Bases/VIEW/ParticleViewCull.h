// Whether a primitive the primitive layer is about to draw in a 3D view can put a pixel into it. The
// layer's VU1 program projects each vertex with the local-to-screen matrix and kicks nothing when a
// vertex lies at or behind the eye (w <= 0); the view's scissor keeps every pixel inside its viewport.
// A primitive that cannot reach the view would only take a DMA task and primitive-buffer space.
#pragma once
#include "hal/display.h"
#include "hal/engine.h"
#include "hal/hardware/hprim.h"

#ifdef __SSE2__
#include <xmmintrin.h>
#endif

// The test for one view, made once for a run of primitives drawn while the view's matrices stay as
// built (the primitive layer only reads them).
class PrimViewReach {
  public:
    explicit PrimViewReach(const _kv_view* view) {
        if (!view || !(view->sytemFlags & KV_VIEW_3D)) return;
        const f32(&m)[4][4] = kvEngineGetLocalToScreen()->M;
        if (m[0][3] == 0.0f && m[1][3] == 0.0f && m[2][3] == 0.0f && m[3][3] == 0.0f) return; // none built
        m_every = false;
        // The view in screen pixels, one pixel wider on each side than its scissor.
        m_x0 = static_cast<f32>(2048 - (kvDisplayGetXRes() >> 1) + view->originX) - 1.0f;
        m_y0 = static_cast<f32>(2048 - (kvDisplayGetYRes() >> 1) + view->originY) - 1.0f;
        m_x1 = m_x0 + static_cast<f32>(view->viewPortWidth) + 1.0f;
        m_y1 = m_y0 + static_cast<f32>(view->viewPortHeight) + 1.0f;
#ifdef __SSE2__
        for (int i = 0; i < 4; ++i)
            for (int j = 0; j < 4; ++j) m_m[i][j] = _mm_set1_ps(m[i][j]);
#else
        for (int i = 0; i < 4; ++i)
            for (int j = 0; j < 4; ++j) m_m[i][j] = m[i][j];
#endif
    }

    // n vertices (1 to 4) in world coordinates.
    bool operator()(const _kv_vertex* v, u32 n) const {
        if (m_every) return true;
#ifdef __SSE2__
        // The vertices one to a lane, the lanes past n copies of the first: a test that holds for
        // every lane then holds for every vertex. Each lane takes the same products, sums (in the same
        // order), division and compares as one vertex at a time would.
        __m128 px = _mm_load_ps(&v[0].x), py = _mm_load_ps(&v[n > 1 ? 1 : 0].x);
        __m128 pz = _mm_load_ps(&v[n > 2 ? 2 : 0].x), pw = _mm_load_ps(&v[n > 3 ? 3 : 0].x);
        _MM_TRANSPOSE4_PS(px, py, pz, pw);
        __m128 r[4];
        for (int j = 0; j < 4; ++j)
            r[j] = _mm_add_ps(_mm_add_ps(_mm_add_ps(_mm_mul_ps(px, m_m[0][j]), _mm_mul_ps(py, m_m[1][j])),
                                         _mm_mul_ps(pz, m_m[2][j])),
                              _mm_mul_ps(pw, m_m[3][j]));
        if (_mm_movemask_ps(_mm_cmple_ps(r[3], _mm_setzero_ps())))
            return false; // the program draws none of it
        const __m128 iw = _mm_div_ps(_mm_set1_ps(1.0f), r[3]);
        const __m128 X = _mm_mul_ps(r[0], iw), Y = _mm_mul_ps(r[1], iw);
        const int all = 0xF;
        return _mm_movemask_ps(_mm_cmplt_ps(X, _mm_set1_ps(m_x0))) != all &&
               _mm_movemask_ps(_mm_cmpgt_ps(X, _mm_set1_ps(m_x1))) != all &&
               _mm_movemask_ps(_mm_cmplt_ps(Y, _mm_set1_ps(m_y0))) != all &&
               _mm_movemask_ps(_mm_cmpgt_ps(Y, _mm_set1_ps(m_y1))) != all;
#else
        u32 left = 0, right = 0, above = 0, below = 0;
        for (u32 i = 0; i < n; ++i) {
            const _kv_vertex& p = v[i];
            f32 r[4];
            for (int j = 0; j < 4; ++j)
                r[j] = p.x * m_m[0][j] + p.y * m_m[1][j] + p.z * m_m[2][j] + p.w * m_m[3][j];
            if (r[3] <= 0.0f) return false; // the program draws none of it
            const f32 iw = 1.0f / r[3], X = r[0] * iw, Y = r[1] * iw;
            if (X < m_x0) ++left;
            if (X > m_x1) ++right;
            if (Y < m_y0) ++above;
            if (Y > m_y1) ++below;
        }
        return left < n && right < n && above < n && below < n;
#endif
    }

  private:
    bool m_every = true; // not a 3D view, or its matrices not built: every primitive may reach it
    f32 m_x0 = 0, m_y0 = 0, m_x1 = 0, m_y1 = 0;
#ifdef __SSE2__
    __m128 m_m[4][4]; // the local-to-screen matrix, each element in every lane
#else
    f32 m_m[4][4];
#endif
};
