/*
 * Provides the matrix, quaternion and triangle primitives beneath the vector code, with a division
 * that stays finite when the divisor is zero. The matrix product has an SSE2 and a plain form that
 * add their terms in the same order, so a change to one must be made in the other.
 */
#include "core/hardware/kvmath.h"

#include <cfloat>
#include <cmath>
#include <cstring>
#ifdef __SSE2__
#include <emmintrin.h>
#include <xmmintrin.h>
#endif

namespace {
// The vector unit's division: a division by zero gives the largest finite value with the quotient's sign.
inline f32 vuDiv(f32 a, f32 b) {
    if (b != 0.0f) return a / b;
    // The sign of a zero counts: 1 / -0 gives -FLT_MAX, and 0 / 0 gives FLT_MAX.
    return (std::signbit(a) != std::signbit(b)) ? -FLT_MAX : FLT_MAX;
}
} // namespace

void kvMathSetIdentityMatrix(_matrix4* m) {
    std::memset(m, 0, sizeof *m);
    m->M[0][0] = m->M[1][1] = m->M[2][2] = m->M[3][3] = 1.0f;
}

void kvMathMatrixCopy(_matrix4* dst, const _matrix4* src) { std::memcpy(dst, src, sizeof *dst); }
void kvMathQuaternionCopy(_quaternion* dst, const _quaternion* src) { std::memcpy(dst, src, sizeof *dst); }

void kvMathMatrixMultiply(_matrix4* dst, const _matrix4* a, const _matrix4* b) {
#ifdef __SSE2__
    // Row i of the product is B[i][0] A0 + B[i][1] A1 + B[i][2] A2 + B[i][3] A3 over the rows of A, added
    // in that order in each lane: element for element the sums below. Every row is made before the first
    // store, so dst may be a or b.
    const __m128 a0 = _mm_loadu_ps(a->M[0]), a1 = _mm_loadu_ps(a->M[1]), a2 = _mm_loadu_ps(a->M[2]),
                 a3 = _mm_loadu_ps(a->M[3]);
    auto row = [&](int i) {
        // The integer casts only relabel the bits so that one register can be shuffled; 0x00,
        // 0x55, 0xAA and 0xFF spread element 0, 1, 2 and 3 over all lanes.
        const __m128i bi = _mm_castps_si128(_mm_loadu_ps(b->M[i]));
        const __m128 s01 = _mm_add_ps(_mm_mul_ps(_mm_castsi128_ps(_mm_shuffle_epi32(bi, 0x00)), a0),
                                      _mm_mul_ps(_mm_castsi128_ps(_mm_shuffle_epi32(bi, 0x55)), a1));
        return _mm_add_ps(_mm_add_ps(s01, _mm_mul_ps(_mm_castsi128_ps(_mm_shuffle_epi32(bi, 0xAA)), a2)),
                          _mm_mul_ps(_mm_castsi128_ps(_mm_shuffle_epi32(bi, 0xFF)), a3));
    };
    const __m128 r0 = row(0), r1 = row(1), r2 = row(2), r3 = row(3);
    _mm_storeu_ps(dst->M[0], r0);
    _mm_storeu_ps(dst->M[1], r1);
    _mm_storeu_ps(dst->M[2], r2);
    _mm_storeu_ps(dst->M[3], r3);
#else
    const _matrix4 A = *a, B = *b;
    for (int i = 0; i < 4; ++i) {
        for (int j = 0; j < 4; ++j) {
            dst->M[i][j] = ((B.M[i][0] * A.M[0][j] + B.M[i][1] * A.M[1][j]) + B.M[i][2] * A.M[2][j]) +
                           B.M[i][3] * A.M[3][j];
        }
    }
#endif
}

void kvMathQuaternionOneOverSin(const _quaternion* q, f32* out) {
    *out = vuDiv(1.0f, kvMathSqrt(1.0f - q->S * q->S));
}

void kvMathVectorTriNormalAndPoint(f32* outHeight, _kv_vector3d* outNormal, const _kv_vector3d* p0,
                                   const _kv_vector3d* p1, const _kv_vector3d* p2,
                                   const _kv_vector3d* point) {
    const f32 e1x = p1->x - p0->x, e1y = p1->y - p0->y, e1z = p1->z - p0->z;
    const f32 e2x = p2->x - p0->x, e2y = p2->y - p0->y, e2z = p2->z - p0->z;
    const f32 nx = e1y * e2z - e1z * e2y, ny = e1z * e2x - e1x * e2z, nz = e1x * e2y - e1y * e2x;
    const f32 len = sqrtf(nx * nx + ny * ny + nz * nz);
    _kv_vector3d n{0.0f, 0.0f, 0.0f, 1.0f};
    // A triangle without area keeps the zero normal, which makes the height below a division by
    // zero.
    if (len > 0.0f) n = {nx / len, ny / len, nz / len, 1.0f};
    *outNormal = n;
    // The plane is n . p = d, solved for y. With p0 = (0, 2, 0), p1 = (0, 2, 1) and p2 = (1, 2,
    // 0), n is (0, 1, 0) and d is 2, so the height is 2 everywhere. p0 and point are read after
    // the normal is stored, so outNormal must be neither of them.
    const f32 d = n.x * p0->x + n.y * p0->y + n.z * p0->z;
    *outHeight = vuDiv(d - n.x * point->x - n.z * point->z, n.y);
}

void kvMathUniScaleZeroTranslation(_matrix4* m, const f32* scale) {
    // Read first, so scale may point into m. The scaling acts before the rest of m, and the local
    // origin still lands on row 3.
    const f32 s = *scale;
    for (int i = 0; i < 3; ++i) {
        for (f32& e : m->M[i]) e *= s;
    }
}

void kvMathCreateLocalToScreenLocalToClip(_matrix4* localToScreen, _matrix4* localToBoundingClip,
                                          _matrix4* localToClip, const _matrix4* localToWorld,
                                          const _matrix4* perspective, const _matrix4* boundingClip,
                                          const _matrix4* clip, const _matrix4* worldToCamera) {
    _matrix4 w;
    // The shared product is kept in a local, so an output may be localToWorld or worldToCamera.
    // localToScreen must not be boundingClip or clip, nor localToBoundingClip be clip, as those
    // are read after the earlier stores.
    kvMathMatrixMultiply(&w, worldToCamera, localToWorld);
    kvMathMatrixMultiply(localToScreen, perspective, &w);
    kvMathMatrixMultiply(localToBoundingClip, boundingClip, &w);
    kvMathMatrixMultiply(localToClip, clip, &w);
}
