// The game's vector maths over the base runtime's records: a 16-byte vector, a quaternion with a product
// and a between-directions constructor, and a few free functions. Same conventions as the base records:
// row vectors, right-handed rotations, quaternions scalar first (S, then Axis).
#pragma once
#include "base/x_types.h"
#include "base/x_vector.h"
#include "core/hardware/kvmath.h"

// x, y, z plus a fourth float that the arithmetic carries along but never reads. 16-byte aligned, so it
// can be handed to the engine's 128-bit vector operations.
struct alignas(16) rqVector3d : _vector3d {
    f32 pad;

    rqVector3d() {} // all four floats unset
    rqVector3d(f32 x_, f32 y_, f32 z_) { x = x_, y = y_, z = z_; }
    rqVector3d(const rqVector3d&) = default;
    rqVector3d& operator=(const rqVector3d&) = default;

    // Results keep the left operand's pad.
    rqVector3d operator+(const _vector3d& v) const;
    rqVector3d operator-(const _vector3d& v) const;
    rqVector3d operator*(f32 s) const;
    rqVector3d operator/(f32 s) const; // times 1 / s, formed once
    rqVector3d& operator*=(f32 s);
    f32 operator*(const _vector3d& v) const; // dot product (x x' + y y') + z z'
};
static_assert(sizeof(rqVector3d) == 16);

struct rqQuaternion : _quaternion {
    rqQuaternion() {} // all four floats unset

    // this = Qa Qb (Qb's rotation first, then Qa's); any of the three may be the same record.
    void mult(_quaternion* Qa, _quaternion* Qb);
    // q = the rotation that turns direction a into direction b; (0, 0, 0, 0) when they are opposite.
    static void setupFromVectors(rqQuaternion* q, rqVector3d a, rqVector3d b);
};

struct rqMatrix4 : _matrix4 {};

// Vector arguments are rqVector3d records (or the _vector3d inside one).
void rqMathVectorDistanceSquared(f32* out, const _vector3d* a, const _vector3d* b);
void rqMathVectorDistance(f32* out, _vector3d* a, _vector3d* b);
void rqMathVectorLength(f32* out, _vector3d* v);
void rqMathVectorNormalize(_vector3d* v);                // a zero vector stays zero
void rqMathVectorNegate(_vector3d* dst, _vector3d* src); // dst's fourth float receives src's
inline f32 rqSqrt(f32 v) { return kvMathSqrt(v); }       // square root of |v|
