/*
 * Implements quaternion, matrix and vector arithmetic on records owned by the caller and keeps no
 * state of its own. Matrix copies and products go to the kvMath functions, while rotations are
 * built here from half-angle terms or by mixing two columns of a matrix in place. A rotation added
 * to a matrix acts after what the matrix already does, whereas Q_PostMultOn adds one that acts
 * before the quaternion's own.
 */
#include "base/x_vector.h"

#include "base/x_math.h"
#include "core/hardware/kvmath.h"

#include <cmath>
#include <cstring>

#ifdef __SSE2__
#include <xmmintrin.h>
#endif

void Q_Identity(_quaternion* q) { Q_Set(q, 0.0f, 0.0f, 0.0f, 1.0f); }

void Q_Set(_quaternion* q, f32 x, f32 y, f32 z, f32 w) {
    q->S = w;
    q->Axis = {x, y, z};
}

void Q_Copy(_quaternion* dst, const _quaternion* src) { kvMathQuaternionCopy(dst, src); }

void Q_Negate(_quaternion* dst, const _quaternion* src) { Q_Scale(dst, src, -1.0f); }

// Flipping S and x gives the negative of (S, x, -y, -z), which is the same rotation. When dst is
// not src, its y and z must already hold the source's values.
void Q_NegateX(_quaternion* dst, const _quaternion* src) {
    dst->S = -src->S;
    dst->Axis.x = -src->Axis.x;
}

void Q_Scale(_quaternion* dst, const _quaternion* src, f32 f) {
    dst->S = src->S * f;
    dst->Axis = {src->Axis.x * f, src->Axis.y * f, src->Axis.z * f};
}

void Q_Add(_quaternion* dst, const _quaternion* a, const _quaternion* b) {
    dst->S = a->S + b->S;
    dst->Axis = {a->Axis.x + b->Axis.x, a->Axis.y + b->Axis.y, a->Axis.z + b->Axis.z};
}

void Q_Normalize(_quaternion* q) {
    f32 len = kvMathSqrt(q->S * q->S + q->Axis.x * q->Axis.x + q->Axis.y * q->Axis.y + q->Axis.z * q->Axis.z);
    if (len == 0.0f) return;
    q->S /= len;
    q->Axis = {q->Axis.x / len, q->Axis.y / len, q->Axis.z / len};
}

// All eight components are read before the first store, so r may be q itself, which squares the
// rotation.
void Q_PostMultOn(_quaternion* q, const _quaternion* r) {
    const f32 s1 = q->S, px = q->Axis.x, py = q->Axis.y, pz = q->Axis.z;
    const f32 s2 = r->S, rx = r->Axis.x, ry = r->Axis.y, rz = r->Axis.z;
    q->S = s1 * s2 - (px * rx + py * ry + pz * rz);
    q->Axis.x = s1 * rx + s2 * px + (py * rz - pz * ry);
    q->Axis.y = s1 * ry + s2 * py + (pz * rx - px * rz);
    q->Axis.z = s1 * rz + s2 * pz + (px * ry - py * rx);
}

// Expands the product qz qy qx of three single-axis quaternions, so X turns first and Z last, the
// same order as M4_SetRotationsXYZ. For ax = pi/2 and the others 0, S and Axis.x both become about
// 0.7071 and the rest 0.
void Q_SetupFromAngles(_quaternion* q, f32 ax, f32 ay, f32 az) {
    const f32 sx = sinf(ax * 0.5f), cx = cosf(ax * 0.5f);
    const f32 sy = sinf(ay * 0.5f), cy = cosf(ay * 0.5f);
    const f32 sz = sinf(az * 0.5f), cz = cosf(az * 0.5f);
    q->S = cx * cy * cz + sx * sy * sz;
    q->Axis.x = sx * cy * cz - cx * sy * sz;
    q->Axis.y = cx * sy * cz + sx * cy * sz;
    q->Axis.z = cx * cy * sz - sx * sy * cz;
}

// 8192 becomes 0.5. The result is not normalised, so it keeps the rounding of the 16-bit values.
void Q_SetupFromFixed(_quaternion* q, const _fixed_quaternion* f) {
    q->S = f->S / 16384.0f;
    q->Axis = {f->x / 16384.0f, f->y / 16384.0f, f->z / 16384.0f};
}

// The terms are laid out for row vectors. A quarter turn about Z has s = z = 0.7071, so M[0][1] =
// 2 * 0.5 = 1 and M[0][0] = 0: row 0 sends +X to +Y. Another length than 1 would bring scale and
// skew into the 3x3 part.
void Q_SetupMatrix(const _quaternion* q, _matrix4* m) {
    const f32 s = q->S, x = q->Axis.x, y = q->Axis.y, z = q->Axis.z;
    f32(&M)[4][4] = m->M;
    M[0][0] = 1.0f - 2.0f * (y * y + z * z);
    M[0][1] = 2.0f * (x * y + z * s);
    M[0][2] = 2.0f * (x * z - y * s);
    M[0][3] = 0.0f;
    M[1][0] = 2.0f * (x * y - z * s);
    M[1][1] = 1.0f - 2.0f * (x * x + z * z);
    M[1][2] = 2.0f * (y * z + x * s);
    M[1][3] = 0.0f;
    M[2][0] = 2.0f * (x * z + y * s);
    M[2][1] = 2.0f * (y * z - x * s);
    M[2][2] = 1.0f - 2.0f * (x * x + y * y);
    M[2][3] = 0.0f;
    M[3][0] = M[3][1] = M[3][2] = 0.0f;
    M[3][3] = 1.0f;
}

namespace {
inline _vector3d cross(const _vector3d& a, const _vector3d& b) {
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}
} // namespace

// Computes p + 2S(u x p) + 2u x (u x p), which equals q p q* for a unit q without building a
// matrix. For a quarter turn about Z and p = (1, 0, 0), uv is (0, 0.7071, 0) and uuv is (-0.5, 0,
// 0), giving (0, 1, 0). The local copies allow out to be v.
void Q_TransformVect(const _quaternion* q, _vector3d* out, const _vector3d* v) {
    const _vector3d u = q->Axis, p = *v;
    const _vector3d uv = cross(u, p);
    const _vector3d uuv = cross(u, uv);
    const f32 s2 = 2.0f * q->S;
    out->x = p.x + s2 * uv.x + 2.0f * uuv.x;
    out->y = p.y + s2 * uv.y + 2.0f * uuv.y;
    out->z = p.z + s2 * uv.z + 2.0f * uuv.z;
}

f32 Q_GetAngle(const _quaternion* q) {
    f32 s = q->S;
    // Rounding can push S slightly past 1, outside the arcsine's domain. The result is 2 acos(S),
    // from 0 to 2 pi: S = 0.5 gives about 2.094, or 120 degrees.
    if (s > 1.0f) s = 1.0f;
    if (s < -1.0f) s = -1.0f;
    return 2.0f * (1.57079637f - x_asin(s));
}

void Q_GetAxis(const _quaternion* q, _vector3d* axis) {
    // Without this test the reciprocal below would come back as the largest finite float and blow
    // up any rounding residue in the axis.
    if (1.0f - q->S * q->S == 0.0f) {
        *axis = {0.0f, 0.0f, 0.0f};
        return;
    }
    f32 k;
    kvMathQuaternionOneOverSin(q, &k);
    *axis = {q->Axis.x * k, q->Axis.y * k, q->Axis.z * k};
}

void Q_BlendSpherical(_quaternion* out, const _quaternion* a, const _quaternion* b, f32 t) {
    f32 d = a->S * b->S + a->Axis.x * b->Axis.x + a->Axis.y * b->Axis.y + a->Axis.z * b->Axis.z;
    _quaternion nb = *b;
    // q and -q are the same rotation; flipping b when the dot product is not positive makes the
    // blend take the shorter arc.
    if (d <= 0.0f) {
        Q_Negate(&nb, b);
        d = -d;
    }
    const f32 s = kvMathSqrt(1.0f - d * d);
    // The two are almost equal here, and dividing by so small a sine would magnify rounding, so
    // the result is a whatever t is.
    if (s < 0.001f) {
        *out = *a;
        return;
    }
    // w is the angle between the two quaternions, at most a quarter turn after the flip. With d =
    // 0 and t = 0.5, w is pi/2 and s is 1, so both weights are about 0.7071. t = 0 gives a and t =
    // 1 gives b, or its negative if it was flipped.
    const f32 w = x_atan2(s, d);
    const f32 k0 = sinf(w - t * w) / s;
    const f32 k1 = sinf(t * w) / s;
    // Copied because out may be a; nb already protects b.
    const _quaternion qa = *a;
    out->S = k0 * qa.S + k1 * nb.S;
    out->Axis.x = k0 * qa.Axis.x + k1 * nb.Axis.x;
    out->Axis.y = k0 * qa.Axis.y + k1 * nb.Axis.y;
    out->Axis.z = k0 * qa.Axis.z + k1 * nb.Axis.z;
}

void M4_Identity(_matrix4* m) { kvMathSetIdentityMatrix(m); }
void M4_Copy(_matrix4* dst, const _matrix4* src) { kvMathMatrixCopy(dst, src); }
void M4_Mult(_matrix4* dst, const _matrix4* a, const _matrix4* b) { kvMathMatrixMultiply(dst, a, b); }

// m R for a rotation that mixes columns i and j: column i' = c i - s j, column j' = s i + c j.
static void rotateColumns(_matrix4* m, f32 angle, int i, int j) {
    f32 s, c;
    x_sincos(angle, &s, &c);
    // Row 3 is turned along with the others, so an existing translation swings around the origin
    // too.
    for (auto& row : m->M) {
        const f32 a = row[i], b = row[j];
        row[i] = a * c - b * s;
        row[j] = a * s + b * c;
    }
}

void M4_RotateXOn(_matrix4* m, f32 angle) {
    if (angle != 0.0f) rotateColumns(m, angle, 1, 2);
}
void M4_RotateYOn(_matrix4* m, f32 angle) {
    // The pair is (2, 0), not (0, 2): the order sets the direction, and swapping it would turn the
    // opposite way.
    if (angle != 0.0f) rotateColumns(m, angle, 2, 0);
}
void M4_RotateZOn(_matrix4* m, f32 angle) {
    if (angle != 0.0f) rotateColumns(m, angle, 0, 1);
}

void M4_TranslateBy(_matrix4* m, const _vector3d* v) {
    for (auto& row : m->M) {
        // Weighting by column 3 makes this a true product with a translation matrix: in an affine
        // matrix only row 3, whose weight is 1, moves, while a projection also changes its other
        // rows.
        row[0] += row[3] * v->x;
        row[1] += row[3] * v->y;
        row[2] += row[3] * v->z;
    }
}

void M4_SetRotationsXYZ(_matrix4* m, const _vector3d* angles) {
    kvMathSetIdentityMatrix(m);
    M4_RotateXOn(m, angles->x);
    M4_RotateYOn(m, angles->y);
    M4_RotateZOn(m, angles->z);
}

// With row vectors, putting a, b and c in the columns makes the transformed x, y and z the dot
// products of the point with them. Row 3 and column 3 are not written, so the caller must fill
// them.
void M4_SetRows(_matrix4* m, const _vector3d* a, const _vector3d* b, const _vector3d* c) {
    const f32* va = &a->x;
    const f32* vb = &b->x;
    const f32* vc = &c->x;
    for (int i = 0; i < 3; ++i) {
        m->M[i][0] = va[i];
        m->M[i][1] = vb[i];
        m->M[i][2] = vc[i];
    }
}

void M4_TransformVerts(const _matrix4* m, _vector3d* dst, const _vector3d* src, s32 n) {
    const f32(&M)[4][4] = m->M;
#ifdef __SSE2__
    // The rows once, then per point each lane takes the sums below in their order; a point is read
    // before its result is stored, so dst may be src.
    const __m128 r0 = _mm_loadu_ps(M[0]), r1 = _mm_loadu_ps(M[1]), r2 = _mm_loadu_ps(M[2]),
                 r3 = _mm_loadu_ps(M[3]);
    for (s32 k = 0; k < n; ++k) {
        const __m128 x = _mm_set1_ps(src[k].x), y = _mm_set1_ps(src[k].y), z = _mm_set1_ps(src[k].z);
        const __m128 t =
            _mm_add_ps(_mm_add_ps(_mm_add_ps(_mm_mul_ps(x, r0), _mm_mul_ps(y, r1)), _mm_mul_ps(z, r2)), r3);
        // Two partial stores write exactly the 12 bytes of a point; a full 16-byte store would
        // overwrite the x of the next one.
        _mm_storel_pi(reinterpret_cast<__m64*>(&dst[k].x), t);
        _mm_store_ss(&dst[k].z, _mm_movehl_ps(t, t));
    }
#else
    for (s32 k = 0; k < n; ++k) {
        const _vector3d p = src[k];
        dst[k].x = p.x * M[0][0] + p.y * M[1][0] + p.z * M[2][0] + M[3][0];
        dst[k].y = p.x * M[0][1] + p.y * M[1][1] + p.z * M[2][1] + M[3][1];
        dst[k].z = p.x * M[0][2] + p.y * M[1][2] + p.z * M[2][2] + M[3][2];
    }
#endif
}

f32 V3_Dot(const _vector3d* a, const _vector3d* b) { return (a->x * b->x + a->y * b->y) + a->z * b->z; }

void V3_RotateX(_vector3d* dst, const _vector3d* src, f32 angle) {
    f32 s, c;
    x_sincos(angle, &s, &c);
    const _vector3d p = *src;
    *dst = {p.x, p.y * c - p.z * s, p.y * s + p.z * c};
}

void V3_RotateY(_vector3d* dst, const _vector3d* src, f32 angle) {
    f32 s, c;
    x_sincos(angle, &s, &c);
    const _vector3d p = *src;
    *dst = {p.x * c + p.z * s, p.y, p.z * c - p.x * s};
}

void V3_RotateZ(_vector3d* dst, const _vector3d* src, f32 angle) {
    f32 s, c;
    x_sincos(angle, &s, &c);
    const _vector3d p = *src;
    *dst = {p.x * c - p.y * s, p.x * s + p.y * c, p.z};
}

// rotY is the heading in the XZ plane and rotX the elevation above it, negated because a positive
// turn about X moves +Z toward -Y. For v = (0, 1, 1), rotY is 0 and rotX about -pi/4.
void V3_ZToVecRot(const _vector3d* v, f32* rotX, f32* rotY) {
    *rotY = x_atan2(v->x, v->z);
    *rotX = -x_atan2(v->y, x_sqrt(v->x * v->x + v->z * v->z));
}
