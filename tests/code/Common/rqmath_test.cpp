// The game's vector maths.
#include "Common/Util.h"
#include "Common/rqmath.h"

#include "base/x_math.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

TEST(RqVector, ArithmeticKeepsTheLeftPad) {
    rqVector3d a(1.0f, 2.0f, 3.0f), b(4.0f, -5.0f, 6.0f);
    // The two pads differ so that the results tell the cases apart: adding them would give 8 and
    // subtracting 10, while 9 shows that the left operand's value passes through.
    a.pad = 9.0f, b.pad = -1.0f;
    rqVector3d s = a + b, d = a - b, m = a * 2.0f;
    EXPECT_EQ(s.x, 5.0f);
    EXPECT_EQ(s.y, -3.0f);
    EXPECT_EQ(s.pad, 9.0f);
    EXPECT_EQ(d.z, -3.0f);
    EXPECT_EQ(d.pad, 9.0f);
    EXPECT_EQ(m.y, 4.0f);
    EXPECT_EQ(m.pad, 9.0f);
    EXPECT_EQ(a * b, (4.0f + -10.0f) + 18.0f);
    rqVector3d q = a / 4.0f, r = a * 0.25f;
    // Comparing 16 bytes includes pad. As 4 is a power of two, 0.25 is exact and both routes agree
    // to the bit.
    EXPECT_EQ(0, std::memcmp(&q, &r, 16));
    a *= 3.0f;
    EXPECT_EQ(a.z, 9.0f);
    rqVector3d c(a);
    EXPECT_EQ(0, std::memcmp(&c, &a, 16));
    EXPECT_EQ(alignof(rqVector3d), 16u);
}

TEST(RqMath, DistancesLengthsAndNegation) {
    // The numbers give whole roots: the difference is (3, 4, 0), hence 25 and 5, and a has length
    // sqrt(1 + 4 + 4) = 3.
    rqVector3d a(1.0f, 2.0f, 2.0f), b(4.0f, 6.0f, 2.0f);
    float out;
    rqMathVectorDistanceSquared(&out, &a, &b);
    EXPECT_EQ(out, 25.0f);
    rqMathVectorDistance(&out, &a, &b);
    EXPECT_EQ(out, 5.0f);
    rqMathVectorLength(&out, &a);
    EXPECT_EQ(out, 3.0f);
    // This overwrites a, so the length check has to come first.
    rqMathVectorNormalize(&a);
    EXPECT_FLOAT_EQ(a.x, 1.0f / 3.0f);
    EXPECT_FLOAT_EQ(a.z, 2.0f / 3.0f);
    rqVector3d z(0.0f, 0.0f, 0.0f);
    // A zero vector must come back as zeros; dividing 0 by 0 would give NaN and fail each
    // comparison.
    rqMathVectorNormalize(&z);
    EXPECT_EQ(z.x, 0.0f);
    EXPECT_EQ(z.y, 0.0f);
    EXPECT_EQ(z.z, 0.0f);
    rqVector3d src(1.0f, -2.0f, 3.0f), dst(0.0f, 0.0f, 0.0f);
    src.pad = 7.0f;
    rqMathVectorNegate(&dst, &src);
    EXPECT_EQ(dst.x, -1.0f);
    EXPECT_EQ(dst.y, 2.0f);
    EXPECT_EQ(dst.pad, 7.0f);
    // The root is taken of the magnitude, where std::sqrt would return NaN.
    EXPECT_EQ(rqSqrt(-4.0f), 2.0f);
}

TEST(RqQuaternion, SetupFromVectors) {
    rqQuaternion q;
    rqQuaternion::setupFromVectors(&q, rqVector3d(1, 0, 0), rqVector3d(0, 1, 0));
    // A quaternion stores the half angle: for 90 degrees both cosine and sine of 45 are sqrt(0.5).
    EXPECT_FLOAT_EQ(q.S, std::sqrt(0.5f));
    EXPECT_EQ(q.Axis.x, 0.0f);
    EXPECT_EQ(q.Axis.y, 0.0f);
    EXPECT_FLOAT_EQ(q.Axis.z, std::sqrt(0.5f));
    // +90 degrees about Z turns +X into +Y
    _vector3d x{1, 0, 0}, out;
    Q_TransformVect(&q, &out, &x);
    EXPECT_NEAR(out.x, 0.0f, 1e-6);
    EXPECT_NEAR(out.y, 1.0f, 1e-6);
    // Parallel vectors of unequal length must give the identity, so length has no influence.
    rqVector3d a(0, 0, 3), b(0, 0, 5);
    rqQuaternion::setupFromVectors(&q, a, b);
    EXPECT_EQ(q.S, 1.0f);
    EXPECT_EQ(q.Axis.x, 0.0f);
    EXPECT_EQ(q.Axis.z, 0.0f);
    EXPECT_EQ(a.z, 3.0f); // taken by value
    // Opposite vectors define no single axis; the expected result is all zeros, which is not a
    // unit rotation.
    rqQuaternion::setupFromVectors(&q, rqVector3d(0, 2, 0), rqVector3d(0, -1, 0));
    EXPECT_EQ(q.S, 0.0f);
    EXPECT_EQ(q.Axis.x, 0.0f);
    EXPECT_EQ(q.Axis.y, 0.0f);
    EXPECT_EQ(q.Axis.z, 0.0f);
}

TEST(RqQuaternion, MultIsHamiltonWithAliasing) {
    rqQuaternion a, b, r;
    Q_SetupFromAngles(&a, 0.0f, 0.0f, 0.6f);
    Q_SetupFromAngles(&b, 0.3f, 0.0f, 0.0f);
    r.mult(&a, &b);
    // Q_PostMultOn writes into its first argument, so ref starts as a copy of a.
    _quaternion ref = a;
    Q_PostMultOn(&ref, &b);
    EXPECT_FLOAT_EQ(r.S, ref.S);
    EXPECT_FLOAT_EQ(r.Axis.x, ref.Axis.x);
    EXPECT_FLOAT_EQ(r.Axis.y, ref.Axis.y);
    EXPECT_FLOAT_EQ(r.Axis.z, ref.Axis.z);
    rqQuaternion sq = a;
    // Destination and operands are one object, so the inputs must be read before S or Axis is
    // overwritten.
    sq.mult(&sq, &sq); // angle doubles
    _quaternion want;
    Q_SetupFromAngles(&want, 0.0f, 0.0f, 1.2f);
    EXPECT_FLOAT_EQ(sq.S, want.S);
    EXPECT_FLOAT_EQ(sq.Axis.z, want.Axis.z);
}

TEST(CUtil, TruncatesTowardZero) {
    // Rounding down or to nearest would both give -3.
    EXPECT_EQ(CUtil::f32_to_s32(-2.7f), -2);
    EXPECT_EQ(CUtil::f32_to_s32(2.7f), 2);
    // Values beyond the s32 range clamp to its maximum, and NaN becomes 0; a plain C++ cast leaves
    // both undefined.
    EXPECT_EQ(CUtil::f32_to_s32(3e10f), 0x7FFFFFFF);
    EXPECT_EQ(CUtil::f32_to_s32(std::nanf("")), 0);
}
