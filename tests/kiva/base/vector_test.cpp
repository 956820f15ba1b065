/*
 * Tests vectors, matrices, quaternions, block copies and bitmap setup. Most matrix and quaternion
 * tests build a transform and judge it by where it sends a point, so they pin down the order and
 * handedness of the operations rather than the layout alone. The sine table must be filled before
 * these run, and results that depend on it get the wider tolerance kTableEps. Functions that
 * promise exact bytes are compared with memcmp.
 */
#include "base/x_bitmap.h"
#include "base/x_math.h"
#include "base/x_vector.h"
#include "core/hardware/kvmath.h"
#include "core/hardware/kvmemory.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <cstring>

namespace {

constexpr float kHalfPi = 1.57079637f;
constexpr float kTableEps = 0.002f; // one table step and the 1/32000 scale

class VectorMath : public ::testing::Test {
  protected:
    static void SetUpTestSuite() { x_InitMATH(); }
};

// Transforms the copy in place, so source and destination are the same vector; the translation in
// M[3] is included.
_vector3d apply(const _matrix4& m, _vector3d p) {
    M4_TransformVerts(&m, &p, &p, 1);
    return p;
}

void expectNear(const _vector3d& a, const _vector3d& b, float eps) {
    EXPECT_NEAR(a.x, b.x, eps);
    EXPECT_NEAR(a.y, b.y, eps);
    EXPECT_NEAR(a.z, b.z, eps);
}

void expectMatrixNear(const _matrix4& a, const _matrix4& b, float eps) {
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j) EXPECT_NEAR(a.M[i][j], b.M[i][j], eps) << i << "," << j;
}

// A positive quarter turn takes x to y about Z, y to z about X, and z to x about Y. The matrix and
// vector forms must agree on this.
TEST_F(VectorMath, RotationsAreRightHanded) {
    struct Case {
        void (*rotate)(_matrix4*, float);
        void (*rotateV)(_vector3d*, const _vector3d*, float);
        _vector3d from, to;
    } cases[] = {
        {M4_RotateZOn, V3_RotateZ, {1, 0, 0}, {0, 1, 0}},
        {M4_RotateXOn, V3_RotateX, {0, 1, 0}, {0, 0, 1}},
        {M4_RotateYOn, V3_RotateY, {0, 0, 1}, {1, 0, 0}},
        {M4_RotateYOn, V3_RotateY, {1, 0, 0}, {0, 0, -1}},
    };
    for (const Case& c : cases) {
        _matrix4 m;
        M4_Identity(&m);
        c.rotate(&m, kHalfPi);
        expectNear(apply(m, c.from), c.to, kTableEps);
        _vector3d v = c.from;
        // Input and output are the same vector, so the function must read both changing components
        // before it writes either.
        c.rotateV(&v, &v, kHalfPi);
        expectNear(v, c.to, kTableEps);
    }
}

TEST_F(VectorMath, ZeroAngleLeavesMatrixUntouched) {
    _matrix4 m;
    // Sixteen distinct values, so any element that is changed or moved shows up in the byte
    // comparison.
    for (int i = 0; i < 16; ++i) (&m.M[0][0])[i] = static_cast<float>(i * 3 + 1);
    _matrix4 before = m;
    M4_RotateXOn(&m, 0.0f);
    M4_RotateYOn(&m, 0.0f);
    M4_RotateZOn(&m, 0.0f);
    EXPECT_EQ(std::memcmp(&m, &before, sizeof m), 0);
    _vector3d zero{0, 0, 0};
    // Unlike the calls above, this one replaces the matrix: all the old values must be gone.
    M4_SetRotationsXYZ(&m, &zero);
    _matrix4 id;
    M4_Identity(&id);
    EXPECT_EQ(std::memcmp(&m, &id, sizeof m), 0);
}

TEST_F(VectorMath, MultAppliesSecondOperandFirst) {
    _matrix4 a, b, dst;
    M4_Identity(&a);
    _vector3d t{10, 0, 0};
    M4_TranslateBy(&a, &t);
    M4_Identity(&b);
    M4_RotateZOn(&b, kHalfPi);
    M4_Mult(&dst, &a, &b);
    // The rotation takes (1, 0, 0) to (0, 1, 0) and the translation then adds 10 to x. In the
    // other order the point would end at (0, 11, 0).
    expectNear(apply(dst, {1, 0, 0}), {10, 1, 0}, kTableEps);
    // dst may alias either operand.
    _matrix4 aa = a;
    M4_Mult(&aa, &aa, &b);
    EXPECT_EQ(std::memcmp(&aa, &dst, sizeof aa), 0);
    _matrix4 bb = b;
    M4_Mult(&bb, &a, &bb);
    EXPECT_EQ(std::memcmp(&bb, &dst, sizeof bb), 0);
}

TEST_F(VectorMath, ProductIsEachElementsSumsInOrder) {
    // dst[i][j] = ((b[i][0] a[0][j] + b[i][1] a[1][j]) + b[i][2] a[2][j]) + b[i][3] a[3][j], rounded step
    // by step, on values whose sums cancel, overflow, go subnormal or meet infinities and zeros.
    const float pool[] = {1.0f,     -1.0f,     0.0f,    -0.0f,       3.0e38f,  -3.0e38f,
                          1.0e-38f, 1.0e-45f,  0.1f,    -7.25f,      1.0e7f,   1.0e-7f,
                          INFINITY, 123456.7f, -0.333f, 16777217.0f, 2.5e-20f, 9.9e19f};
    const int kPool = sizeof pool / sizeof pool[0];
    unsigned seed = 12345;
    // Draws the elements from the pool with a fixed seed, so each run tests the same 200 pairs.
    auto pick = [&] {
        seed = seed * 1103515245u + 12345u;
        return pool[(seed >> 16) % kPool];
    };
    for (int round = 0; round < 200; ++round) {
        SCOPED_TRACE(round);
        _matrix4 a, b, dst;
        for (auto* m : {&a, &b})
            for (auto& row : m->M)
                for (float& v : row) v = pick();
        kvMathMatrixMultiply(&dst, &a, &b);
        for (int i = 0; i < 4; ++i)
            for (int j = 0; j < 4; ++j) {
                // volatile makes the compiler round every product and sum to float and stops it
                // fusing or regrouping them, so the reference has exactly one rounding per step.
                volatile float p0 = b.M[i][0] * a.M[0][j], p1 = b.M[i][1] * a.M[1][j];
                volatile float p2 = b.M[i][2] * a.M[2][j], p3 = b.M[i][3] * a.M[3][j];
                volatile float s = p0 + p1;
                s = s + p2;
                s = s + p3;
                const float want = s;
                // Infinity times zero, or infinities that cancel, give NaN, whose bits may differ
                // and are not compared. Other results must match bit for bit, which also tells -0
                // from +0.
                if (std::isnan(want))
                    EXPECT_TRUE(std::isnan(dst.M[i][j])) << i << " " << j;
                else
                    EXPECT_EQ(std::memcmp(&dst.M[i][j], &want, sizeof want), 0)
                        << i << " " << j << ": " << dst.M[i][j] << " vs " << want;
            }
    }
}

// The matrix first turns (1, 0, 0) into (0, 1, 0), and the translation then adds 5 to z.
TEST_F(VectorMath, TranslateIsAppliedAfterTheMatrix) {
    _matrix4 m;
    M4_Identity(&m);
    M4_RotateZOn(&m, kHalfPi);
    _vector3d t{0, 0, 5};
    M4_TranslateBy(&m, &t);
    expectNear(apply(m, {1, 0, 0}), {0, 1, 5}, kTableEps);
}

TEST_F(VectorMath, QuaternionMatrixMatchesRotations) {
    const _vector3d angles[] = {{0.3f, -1.1f, 2.0f}, {0.0f, 0.7f, 0.0f}, {-2.5f, 0.4f, -0.9f}};
    for (const _vector3d& a : angles) {
        _quaternion q;
        Q_SetupFromAngles(&q, a.x, a.y, a.z);
        _matrix4 fromQ, fromAngles;
        Q_SetupMatrix(&q, &fromQ);
        M4_SetRotationsXYZ(&fromAngles, &a);
        // Twice kTableEps, to leave room for the errors of three combined rotations.
        expectMatrixNear(fromQ, fromAngles, 0.004f);
        const _vector3d p{0.5f, -2.0f, 3.0f};
        _vector3d r;
        Q_TransformVect(&q, &r, &p);
        // Both sides start from the same quaternion, so table error cancels out and a much tighter
        // tolerance holds.
        expectNear(r, apply(fromQ, p), 1e-5f);
    }
}

TEST_F(VectorMath, HamiltonProductOrder) {
    _quaternion q, r, qr;
    Q_SetupFromAngles(&q, 0.0f, 0.0f, 0.8f);
    Q_SetupFromAngles(&r, 0.5f, 0.0f, 0.0f);
    qr = q;
    Q_PostMultOn(&qr, &r);
    // q r rotates by r first, then by q.
    const _vector3d p{0.0f, 1.0f, 0.0f};
    _vector3d viaR, both, direct;
    // Applies r and then q in two steps, as the reference for the single product.
    Q_TransformVect(&r, &viaR, &p);
    Q_TransformVect(&q, &both, &viaR);
    Q_TransformVect(&qr, &direct, &p);
    expectNear(direct, both, 1e-5f);
    // Squaring doubles the angle.
    _quaternion sq = q;
    // The operand is also the destination, so the product must not read components it has already
    // overwritten.
    Q_PostMultOn(&sq, &sq);
    EXPECT_NEAR(Q_GetAngle(&sq), 1.6f, 3e-4f);
    EXPECT_NEAR(Q_GetAngle(&q), 0.8f, 3e-4f);
}

TEST_F(VectorMath, AxisAndIdentity) {
    _quaternion id;
    Q_Identity(&id);
    EXPECT_EQ(id.S, 1.0f);
    // Nonzero values show that the axis is really written: the identity has no axis, and zero is
    // reported for it.
    _vector3d axis{9, 9, 9};
    Q_GetAxis(&id, &axis);
    EXPECT_EQ(axis.x, 0.0f);
    EXPECT_EQ(axis.y, 0.0f);
    EXPECT_EQ(axis.z, 0.0f);
    _quaternion q;
    Q_SetupFromAngles(&q, 0.0f, 1.2f, 0.0f);
    Q_GetAxis(&q, &axis);
    expectNear(axis, {0, 1, 0}, 1e-5f);
    float k;
    // The sine is zero for the identity, so a plain reciprocal would be infinite.
    kvMathQuaternionOneOverSin(&id, &k);
    EXPECT_TRUE(std::isfinite(k));
}

TEST_F(VectorMath, SphericalBlendEnds) {
    _quaternion a, b, out;
    Q_SetupFromAngles(&a, 0.2f, 0.1f, 0.0f);
    Q_SetupFromAngles(&b, 0.0f, 1.0f, 0.5f);
    Q_BlendSpherical(&out, &a, &b, 0.0f);
    EXPECT_NEAR(out.S, a.S, 1e-6f);
    EXPECT_NEAR(out.Axis.y, a.Axis.y, 1e-6f);
    Q_BlendSpherical(&out, &a, &b, 1.0f);
    EXPECT_NEAR(out.S, b.S, 1e-5f);
    EXPECT_NEAR(out.Axis.z, b.Axis.z, 1e-5f);
    // b on the far side: the blend ends at -b.
    _quaternion nb;
    // Negating all four components leaves the rotation unchanged, so the blend may flip nb to stay
    // on the shorter arc. It therefore ends with the S of b, not that of nb.
    Q_Negate(&nb, &b);
    Q_BlendSpherical(&out, &a, &nb, 1.0f);
    EXPECT_NEAR(out.S, b.S, 1e-5f);
    // With equal ends the angle between them is zero, and the usual division by its sine would
    // give NaN. The input must come back byte for byte.
    Q_BlendSpherical(&out, &a, &a, 0.7f);
    EXPECT_EQ(std::memcmp(&out, &a, sizeof a), 0);
}

TEST_F(VectorMath, SmallQuaternionFunctions) {
    _quaternion q, r;
    // S is the last argument here, although it comes first in the structure's own initialiser.
    Q_Set(&q, 1, 2, 3, 4);
    EXPECT_EQ(q.S, 4.0f);
    EXPECT_EQ(q.Axis.x, 1.0f);
    Q_Set(&r, 7, 7, 7, 7);
    // Writes just S and Axis.x; the other two keep what the destination held before.
    Q_NegateX(&r, &q);
    EXPECT_EQ(r.S, -4.0f);
    EXPECT_EQ(r.Axis.x, -1.0f);
    EXPECT_EQ(r.Axis.y, 7.0f); // not written
    _quaternion zero{0, {0, 0, 0}};
    // A zero length must not be divided by, so the zero quaternion stays as it is.
    Q_Normalize(&zero);
    EXPECT_EQ(zero.S, 0.0f);
    Q_Normalize(&q);
    EXPECT_NEAR(q.S * q.S + q.Axis.x * q.Axis.x + q.Axis.y * q.Axis.y + q.Axis.z * q.Axis.z, 1.0f, 1e-6f);
    // 16384 stands for 1.0, so -8192 becomes -0.5 and 4096 becomes 0.25.
    _fixed_quaternion f{16384, -8192, 0, 4096};
    Q_SetupFromFixed(&r, &f);
    EXPECT_EQ(r.S, 1.0f);
    EXPECT_EQ(r.Axis.x, -0.5f);
    EXPECT_EQ(r.Axis.z, 0.25f);
}

TEST_F(VectorMath, VectorHelpers) {
    float rx, ry;
    _vector3d up{0, 1, 0};
    // Turning +Z up to +Y takes a quarter turn backwards about X, because a positive one carries Y
    // to Z. With no sideways part the Y angle is 0.
    V3_ZToVecRot(&up, &rx, &ry);
    EXPECT_EQ(rx, -kHalfPi);
    EXPECT_EQ(ry, 0.0f);
    _vector3d a{1, 2, 3}, b{4, 5, 6};
    EXPECT_EQ(V3_Dot(&a, &b), 32.0f);
    _matrix4 m;
    // The pattern marks the elements that M4_SetRows must leave alone: the last one of each M[i],
    // and the whole of M[3].
    std::memset(&m, 0x55, sizeof m);
    _matrix4 keep = m;
    _vector3d c{7, 8, 9};
    // Each vector is spread over the first index: a fills M[0][0], M[1][0] and M[2][0], so it acts
    // as a row when points are transformed.
    M4_SetRows(&m, &a, &b, &c);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(m.M[i][0], (&a.x)[i]);
        EXPECT_EQ(m.M[i][1], (&b.x)[i]);
        EXPECT_EQ(m.M[i][2], (&c.x)[i]);
        EXPECT_EQ(m.M[i][3], keep.M[i][3]);
    }
    EXPECT_EQ(std::memcmp(m.M[3], keep.M[3], 16), 0);
}

TEST_F(VectorMath, TriangleNormalAndHeight) {
    struct Case {
        // Height of the horizontal triangle.
        float lift;
    } cases[] = {{0.0f}, {5.0f}};
    for (const Case& c : cases) {
        // The point's own height of -100 must not matter: the function returns the height of the
        // triangle's plane at its x and z.
        _kv_vector3d p0{0, c.lift, 0, 0}, p1{0, c.lift, 1, 0}, p2{1, c.lift, 0, 0}, pt{0.3f, -100, 0.2f, 0};
        _kv_vector3d n;
        float h;
        kvMathVectorTriNormalAndPoint(&h, &n, &p0, &p1, &p2, &pt);
        EXPECT_EQ(n.x, 0.0f);
        EXPECT_EQ(n.y, 1.0f);
        EXPECT_EQ(n.z, 0.0f);
        EXPECT_EQ(n.w, 1.0f);
        EXPECT_EQ(h, c.lift);
    }
    // Degenerate and vertical triangles stay finite.
    _kv_vector3d p{1, 1, 1, 0}, q{0, 0, 0, 0}, r{0, 5, 0, 0}, s{1, 0, 0, 0}, n;
    float h;
    // Three equal corners give a zero cross product, which cannot be normalised by plain division.
    kvMathVectorTriNormalAndPoint(&h, &n, &p, &p, &p, &q);
    EXPECT_TRUE(std::isfinite(h) && std::isfinite(n.x) && std::isfinite(n.y));
    // This triangle stands upright, so its normal has no y part, and solving the plane for height
    // would divide by zero.
    kvMathVectorTriNormalAndPoint(&h, &n, &q, &r, &s, &p);
    EXPECT_TRUE(std::isfinite(h));
}

TEST_F(VectorMath, EngineMatrixHelpers) {
    _matrix4 m;
    for (int i = 0; i < 16; ++i) (&m.M[0][0])[i] = static_cast<float>(i + 1);
    _matrix4 before = m;
    const float two = 2.0f;
    // Scales the first three rows, all four elements each, and leaves the translation row M[3]
    // alone.
    kvMathUniScaleZeroTranslation(&m, &two);
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 4; ++j) EXPECT_EQ(m.M[i][j], 2.0f * before.M[i][j]);
    EXPECT_EQ(std::memcmp(m.M[3], before.M[3], 16), 0);
    EXPECT_EQ(kvMathSqrt(-4.0f), 2.0f);

    // localToScreen = localToWorld, then worldToCamera, then perspective.
    _matrix4 lw, wc, persp, bclip, clip, ls, lbc, lc;
    M4_Identity(&lw);
    _vector3d t{1, 2, 3};
    M4_TranslateBy(&lw, &t);
    M4_Identity(&wc);
    M4_RotateZOn(&wc, kHalfPi);
    M4_Identity(&persp);
    persp.M[0][0] = 2.0f;
    M4_Identity(&bclip);
    bclip.M[1][1] = 3.0f;
    M4_Identity(&clip);
    clip.M[2][2] = 4.0f;
    // The origin moves to (1, 2, 3) and turns to (-2, 1, 3). From there the perspective doubles x,
    // bclip triples y and clip multiplies z by 4, each on its own path.
    kvMathCreateLocalToScreenLocalToClip(&ls, &lbc, &lc, &lw, &persp, &bclip, &clip, &wc);
    _vector3d p{0, 0, 0};
    expectNear(apply(ls, p), {-4, 1, 3}, kTableEps);
    expectNear(apply(lbc, p), {-2, 3, 3}, kTableEps);
    expectNear(apply(lc, p), {-2, 1, 12}, kTableEps);
}

TEST(FastMemory, CopiesAndFillsExactly) {
    alignas(16) unsigned char src[96], dst[112];
    for (int i = 0; i < 96; ++i) src[i] = static_cast<unsigned char>(i + 1);
    // Aligned and unaligned starts are combined with a length of 41, which is no multiple of a
    // word, so leading and trailing bytes need handling too.
    for (int so : {0, 3}) {
        for (int dofs : {0, 5, 16}) {
            std::memset(dst, 0xEE, sizeof dst);
            void* end = kvMemCpy(dst + dofs, src + so, 41);
            EXPECT_EQ(end, dst + dofs + 41);
            EXPECT_EQ(std::memcmp(dst + dofs, src + so, 41), 0);
            // At offset 0 there is no byte before the copy, so the marker is compared with itself.
            EXPECT_EQ(dst + dofs == dst ? 0xEE : dst[dofs - 1], 0xEE);
            EXPECT_EQ(dst[dofs + 41], 0xEE);
        }
    }
    alignas(16) unsigned char buf[48];
    std::memset(buf, 0, sizeof buf);
    EXPECT_EQ(kvMemSet(buf + 8, 0xAB, 24), buf + 32);
    for (int i = 0; i < 48; ++i) EXPECT_EQ(buf[i], (i >= 8 && i < 32) ? 0xAB : 0) << i;
    EXPECT_EQ(kvMemSet16(buf, 1, 16), buf + 16);
    EXPECT_EQ(kvMemSet8(buf, 2, 8), buf + 8);
    // The 16-byte fill wrote 1 here, and the later 8-byte fill must have stopped just short of it.
    EXPECT_EQ(buf[8], 1);
    // Copies four blocks of 16 bytes and returns the start, where kvMemCpy returns the end.
    EXPECT_EQ(kvMemCpyQuadWord4(dst, src), dst);
    EXPECT_EQ(std::memcmp(dst, src, 64), 0);
}

TEST(Bitmap, SetupAndShallowCopy) {
    static unsigned char pixels[16], palette[64];
    _x_bitmap b;
    // The fill shows that setup writes Flags and the padding itself instead of trusting a cleared
    // structure.
    std::memset(&b, 0x77, sizeof b);
    BMP_SetupBitmap(&b, 3, 4, 4, 8, 8, 0, 16, pixels, 0, 64, palette, 16);
    EXPECT_EQ(b.Flags, 0);
    EXPECT_EQ(b.Format, 3);
    EXPECT_EQ(b.NClutColors, 16);
    EXPECT_EQ(b.PW, 8);
    EXPECT_EQ(b.Data, static_cast<u32>(reinterpret_cast<uintptr_t>(pixels)));
    EXPECT_EQ(b.Pad[0] | b.Pad[1] | b.Pad[2] | b.Pad[3], 0);
    // The two arguments that were 0 are now 5 and 9, and each counts just as nonzero, setting one
    // of the two low flag bits. The format keeps its low byte: 70000 becomes 112.
    BMP_SetupBitmap(&b, 70000, 4, 4, 8, 8, 5, 16, pixels, 9, 64, palette, 16);
    EXPECT_EQ(b.Flags, 3);
    EXPECT_EQ(b.Format, 70000 & 0xFF);
    BMP_InitInstance(&b);
    _x_bitmap zero{};
    EXPECT_EQ(std::memcmp(&b, &zero, sizeof b), 0);

    _FS_BITMAP a{}, copy{};
    a.width = 64;
    a.pixdata = 0x02001000;
    a.coldata = 0x02002000;
    std::strcpy(a.texName, "LOADBAR");
    // Plain assignment copies the two addresses, not the data behind them, so both structures
    // refer to the same pixels and colours.
    copy = a;
    EXPECT_EQ(copy.pixdata, a.pixdata);
    EXPECT_EQ(copy.coldata, a.coldata);
    EXPECT_EQ(std::memcmp(&copy, &a, sizeof a), 0);
}

} // namespace
