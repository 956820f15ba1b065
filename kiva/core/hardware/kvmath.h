// The engine's maths primitives. Matrix conventions are those of base/x_vector.h; every matrix,
// quaternion and vector operand is 16-byte aligned.
#pragma once
#include "base/x_types.h"
#include "base/x_vector.h"

#include <cmath>

// The engine's 16-byte vector: x, y, z and a fourth float (w, or a colour's intensity).
struct alignas(16) _kv_vector3d {
    f32 x, y, z, w;
};
static_assert(sizeof(_kv_vector3d) == 16);

void kvMathSetIdentityMatrix(_matrix4* m);
void kvMathMatrixCopy(_matrix4* dst, const _matrix4* src);
void kvMathQuaternionCopy(_quaternion* dst, const _quaternion* src);
// dst = b a (b applied first, then a); all of a and b is read first, so dst may be either.
void kvMathMatrixMultiply(_matrix4* dst, const _matrix4* a, const _matrix4* b);
// Square root of |v|; inline, as it is asked inside many loops.
inline f32 kvMathSqrt(f32 v) { return sqrtf(std::fabs(v)); }
// *out = 1 / sqrt(|1 - S^2|); the largest finite float when that is 0.
void kvMathQuaternionOneOverSin(const _quaternion* q, f32* out);
// Unit normal of the triangle (winding p0, p1, p2; w = 1) and the y of its plane over point's x and z.
// Degenerate or vertical triangles give finite values (the largest finite float for a division by 0).
void kvMathVectorTriNormalAndPoint(f32* outHeight, _kv_vector3d* outNormal, const _kv_vector3d* p0,
                                   const _kv_vector3d* p1, const _kv_vector3d* p2, const _kv_vector3d* point);
// Rows 0 to 2 (all four elements) times *scale; row 3 unchanged.
void kvMathUniScaleZeroTranslation(_matrix4* m, const f32* scale);
// W = localToWorld then worldToCamera; localToScreen = W perspective, localToBoundingClip = W boundingClip,
// localToClip = W clip (each product applies its left factor first).
void kvMathCreateLocalToScreenLocalToClip(_matrix4* localToScreen, _matrix4* localToBoundingClip,
                                          _matrix4* localToClip, const _matrix4* localToWorld,
                                          const _matrix4* perspective, const _matrix4* boundingClip,
                                          const _matrix4* clip, const _matrix4* worldToCamera);
