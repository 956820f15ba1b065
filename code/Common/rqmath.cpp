/*
 * Component arithmetic on 16-byte vectors and scalar-first quaternions. The binary vector
 * operators start from a copy of the left operand, which is how its fourth float reaches the
 * result. Building a quaternion from two directions relies on the normalising function and the dot
 * product here.
 */
#include "Common/rqmath.h"

#include "base/x_math.h"
#include "core/hardware/kvmath.h"

rqVector3d rqVector3d::operator+(const _vector3d& v) const {
    rqVector3d r(*this);
    r.x = x + v.x, r.y = y + v.y, r.z = z + v.z;
    return r;
}

rqVector3d rqVector3d::operator-(const _vector3d& v) const {
    rqVector3d r(*this);
    r.x = x - v.x, r.y = y - v.y, r.z = z - v.z;
    return r;
}

rqVector3d rqVector3d::operator*(f32 s) const {
    rqVector3d r(*this);
    r.x = x * s, r.y = y * s, r.z = z * s;
    return r;
}

// s must not be zero, as the reciprocal is formed unchecked.
rqVector3d rqVector3d::operator/(f32 s) const { return *this * (1.0f / s); }

rqVector3d& rqVector3d::operator*=(f32 s) {
    x *= s, y *= s, z *= s;
    return *this;
}

f32 rqVector3d::operator*(const _vector3d& v) const { return (x * v.x + y * v.y) + z * v.z; }

void rqQuaternion::mult(_quaternion* Qa, _quaternion* Qb) {
    // Copied because S and Axis are overwritten while later lines still need both operands.
    const _quaternion a = *Qa, b = *Qb;
    const _vector3d& p = a.Axis;
    const _vector3d& r = b.Axis;
    S = a.S * b.S - ((p.x * r.x + p.y * r.y) + p.z * r.z);
    Axis.x = a.S * r.x + b.S * p.x + (p.y * r.z - p.z * r.y);
    Axis.y = a.S * r.y + b.S * p.y + (p.z * r.x - p.x * r.z);
    Axis.z = a.S * r.z + b.S * p.z + (p.x * r.y - p.y * r.x);
}

// Half-angle identities give the quaternion without trigonometric calls. For a = (1, 0, 0) and b =
// (0, 1, 0) the dot product is 0, so both halves are about 0.707 and the cross product is (0, 0,
// 1): a 90 degree turn about z.
void rqQuaternion::setupFromVectors(rqQuaternion* q, rqVector3d a, rqVector3d b) {
    rqMathVectorNormalize(&a);
    rqMathVectorNormalize(&b);
    const f32 costheta = a * b;
    const f32 costhetaover2 = x_sqrt(0.5f * (1.0f + costheta));
    const f32 sinthetaover2 = x_sqrt(0.5f * (1.0f - costheta));
    rqVector3d c(a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x);
    // The cross product's length is the sine of the full angle, so it must be made unit before
    // scaling by the half-angle sine. For equal directions it stays zero and q is the identity.
    rqMathVectorNormalize(&c);
    q->S = costhetaover2;
    q->Axis.x = c.x * sinthetaover2;
    q->Axis.y = c.y * sinthetaover2;
    q->Axis.z = c.z * sinthetaover2;
}

void rqMathVectorDistanceSquared(f32* out, const _vector3d* a, const _vector3d* b) {
    const f32 dx = a->x - b->x, dy = a->y - b->y, dz = a->z - b->z;
    *out = (dx * dx + dy * dy) + dz * dz;
}

void rqMathVectorDistance(f32* out, _vector3d* a, _vector3d* b) {
    f32 d2;
    rqMathVectorDistanceSquared(&d2, a, b);
    *out = kvMathSqrt(d2);
}

void rqMathVectorLength(f32* out, _vector3d* v) {
    *out = kvMathSqrt(v->x * v->x + v->y * v->y + v->z * v->z);
}

void rqMathVectorNormalize(_vector3d* v) {
    const f32 len2 = v->x * v->x + v->y * v->y + v->z * v->z;
    // Avoids dividing by zero; a vector so short that its squares underflow to zero is also left
    // unscaled.
    if (len2 == 0.0f) return;
    const f32 k = 1.0f / kvMathSqrt(len2);
    v->x *= k, v->y *= k, v->z *= k;
}

void rqMathVectorNegate(_vector3d* dst, _vector3d* src) {
    // Both are the vector part of 16-byte records; the fourth float travels with the copy.
    const f32 w = reinterpret_cast<const f32*>(src)[3];
    // Negating in place works, since each component depends only on its own source.
    dst->x = -src->x, dst->y = -src->y, dst->z = -src->z;
    reinterpret_cast<f32*>(dst)[3] = w;
}
