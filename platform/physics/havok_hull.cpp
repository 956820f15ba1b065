#include "platform/physics/havok_hull.h"

#include <cfloat>
#ifdef __SSE2__
#include <emmintrin.h>
#endif

namespace Havok {

void KitHullShape::finishPoints() {
    const btVector3* p = getUnscaledPoints();
    m_points = getNumPoints();
    const int groups = (m_points + 3) / 4;
    m_groups.assign(size_t(groups) * 12, 0.0f);
    for (int i = 0; i < groups * 4; ++i) {
        const btVector3& v = p[i < m_points ? i : 0];
        float* g = m_groups.data() + (i / 4) * 12 + (i % 4);
        g[0] = v.x();
        g[4] = v.y();
        g[8] = v.z();
    }
}

#ifdef __SSE2__
namespace {
// Each product with NaN or at most -FLT_MAX (never a support point) becomes -FLT_MAX: the greatest
// value is then found without NaN, and the first point holding it is the answer (point 0 when all
// are -FLT_MAX, as when no point is greater).
inline __m128 dots4(const float* g, __m128 vx, __m128 vy, __m128 vz) {
    const __m128 d =
        _mm_add_ps(_mm_add_ps(_mm_mul_ps(_mm_loadu_ps(g), vx), _mm_mul_ps(_mm_loadu_ps(g + 4), vy)),
                   _mm_mul_ps(_mm_loadu_ps(g + 8), vz));
    return _mm_max_ps(d, _mm_set1_ps(-FLT_MAX)); // the second operand where d is NaN
}

inline __m128 greatest(__m128 top) {
    top = _mm_max_ps(top, _mm_shuffle_ps(top, top, _MM_SHUFFLE(1, 0, 3, 2)));
    return _mm_max_ps(top, _mm_shuffle_ps(top, top, _MM_SHUFFLE(2, 3, 0, 1)));
}

// The bikes' hulls (up to eight points, two groups; the second of copies of point 0 for four or
// fewer): both groups' products at once, no loop. Point 0 holds the greatest value when a copy does.
inline int firstTopOfTwo(const float* g, int points, const btVector3& v) {
    const __m128 vx = _mm_set1_ps(v.x()), vy = _mm_set1_ps(v.y()), vz = _mm_set1_ps(v.z());
    const __m128 d0 = dots4(g, vx, vy, vz);
    const __m128 d1 = points > 4 ? dots4(g + 12, vx, vy, vz) : d0;
    const __m128 top = greatest(_mm_max_ps(d0, d1));
    const unsigned lanes = unsigned(_mm_movemask_ps(_mm_cmpeq_ps(d0, top))) |
                           unsigned(_mm_movemask_ps(_mm_cmpeq_ps(d1, top))) << 4;
    return __builtin_ctz(lanes);
}
} // namespace

int KitHullShape::firstTopOf(const btVector3& v) const {
    const __m128 vx = _mm_set1_ps(v.x()), vy = _mm_set1_ps(v.y()), vz = _mm_set1_ps(v.z());
    __m128 dots[kMaxPoints / 4];
    __m128 top = _mm_set1_ps(-FLT_MAX);
    const float* g = m_groups.data();
    const int groups = (m_points + 3) / 4;
    for (int k = 0; k < groups; ++k, g += 12) {
        dots[k] = dots4(g, vx, vy, vz);
        top = _mm_max_ps(top, dots[k]);
    }
    top = greatest(top);
    for (int k = 0;; ++k)
        if (const int lanes = _mm_movemask_ps(_mm_cmpeq_ps(dots[k], top)))
            return 4 * k + __builtin_ctz(unsigned(lanes));
}

int KitHullShape::firstTopOf8(const btVector3& v) const {
    return firstTopOfTwo(m_groups.data(), m_points, v);
}
#endif

btVector3 KitHullShape::localGetSupportingVertexWithoutMargin(const btVector3& dir) const {
    const btVector3* p = getUnscaledPoints();
    const int n = getNumPoints();
    if (n <= 0) return btVector3(0, 0, 0);
    const btVector3 v = dir * m_localScaling;
    int best = -1;
#ifdef __SSE2__
    if (n == m_points && n <= kMaxPoints) {
        best = n <= 8 ? firstTopOfTwo(m_groups.data(), n, v) : firstTopOf(v);
    } else
#endif
    {
        float top = -FLT_MAX;
        for (int i = 0; i < n; ++i) {
            const float d = p[i].x() * v.x() + p[i].y() * v.y() + p[i].z() * v.z();
            if (d > top) top = d, best = i;
        }
    }
    return p[best < 0 ? 0 : best] * m_localScaling;
}

} // namespace Havok
