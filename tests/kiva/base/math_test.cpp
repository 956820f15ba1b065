/*
 * Tests the scalar maths against exact expected values, special cases and the standard library.
 * x_InitMATH fills the sine table once for the whole suite, before any test reads it. Table
 * functions are held to the width of a table step, and the double-precision group to about nine
 * digits.
 */
#include "base/x_math.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

constexpr float kPi = 3.14159274f;
constexpr float kHalfPi = 1.57079637f;

class ScalarMath : public ::testing::Test {
  protected:
    static void SetUpTestSuite() { x_InitMATH(); }
};

// The table divides a full turn into 4096 steps and scales sines by 32000, so a quarter turn is
// entry 1024.
TEST_F(ScalarMath, SineTableEntries) {
    EXPECT_EQ(x_SinTable[0], 0);
    EXPECT_EQ(x_SinTable[1024], 32000);
    EXPECT_EQ(x_SinTable[3072], -32000);
    int lo = 0, hi = 0;
    for (short v : x_SinTable) lo = std::min<int>(lo, v), hi = std::max<int>(hi, v);
    EXPECT_EQ(hi, 32000);
    EXPECT_EQ(lo, -32000);
    // Truncated toward zero from the single-precision product.
    for (int i : {1, 100, 513, 2049, 4095}) {
        EXPECT_EQ(x_SinTable[i], static_cast<int>(sinf(i * 0.00153398083f) * 32000.0f)) << i;
    }
}

// The angle becomes a table index by truncation: -0.001 is about -0.65 of a step and lands on
// entry 0, where rounding down would wrap to 4095.
TEST_F(ScalarMath, TableSineAndCosine) {
    struct Case {
        float a, sin, cos;
    } cases[] = {
        {0.0f, 0.0f, 1.0f},
        {kHalfPi, 1.0f, 0.0f},
        {-kHalfPi, -1.0f, 0.0f},
        {-0.001f, 0.0f, 1.0f}, // truncation toward zero before the wrap
    };
    for (const Case& c : cases) {
        EXPECT_EQ(x_sin(c.a), c.sin) << c.a;
        EXPECT_EQ(x_cos(c.a), c.cos) << c.a;
        float s, co;
        x_sincos(c.a, &s, &co);
        EXPECT_EQ(s, c.sin);
        EXPECT_EQ(co, c.cos);
    }
    EXPECT_EQ(x_sin(-0.001f), x_sin(0.0f));
    // One step is 2 pi / 4096, about 0.001534; with the 1/32000 scale the error stays under
    // 0.0016.
    EXPECT_NEAR(x_sin(1.0f), std::sin(1.0), 0.0016);
    EXPECT_NEAR(x_cos(-2.5f), std::cos(-2.5), 0.0016);
}

TEST_F(ScalarMath, ArcTangentFlushesAndQuadrants) {
    // A tiny y counts as zero. Left in, it would pull the result one float below kPi.
    EXPECT_EQ(x_atan2(0.0000005f, -3.0f), kPi);
    EXPECT_EQ(x_atan2(0.0f, 0.0f), 0.0f);
    EXPECT_EQ(x_atan2(1.0f, 0.0f), kHalfPi);
    EXPECT_EQ(x_atan2(-1.0f, 0.0f), -kHalfPi);
    EXPECT_EQ(x_atan2(0.0f, 2.0f), 0.0f);
    // The signs cover all four quadrants, and the sizes cover both steep and shallow slopes.
    for (float y : {-3.0f, -1.0f, -0.2f, 0.5f, 1.0f, 7.0f}) {
        for (float x : {-4.0f, -1.0f, -0.3f, 0.25f, 1.0f, 9.0f}) {
            EXPECT_NEAR(x_atan2(y, x), std::atan2(y, x), 2e-6) << y << "," << x;
        }
    }
}

TEST_F(ScalarMath, ArcSinePolynomial) {
    // Inputs above 1 are clamped, not turned into NaN.
    EXPECT_EQ(x_asin(1.5f), x_asin(1.0f));
    EXPECT_EQ(x_asin(1.0f), kHalfPi);
    // Zero comes out as 2^-23, a leftover of the approximation.
    EXPECT_EQ(x_asin(0.0f), 1.1920929e-07f);
    EXPECT_EQ(x_asin(-0.5f), -x_asin(0.5f));
    for (float s = -1.0f; s <= 1.0f; s += 0.0625f) EXPECT_NEAR(x_asin(s), std::asin(s), 0.00014) << s;
}

TEST_F(ScalarMath, FloorCeilRemainder) {
    struct Case {
        float v, floor, ceil;
    } cases[] = {{-2.0f, -2.0f, -2.0f}, {-2.5f, -3.0f, -2.0f}, {2.5f, 2.0f, 3.0f},
                 {2.0f, 2.0f, 2.0f},    {0.0f, 0.0f, 0.0f},    {-0.25f, -1.0f, 0.0f}};
    for (const Case& c : cases) {
        EXPECT_EQ(x_floor(c.v), c.floor) << c.v;
        EXPECT_EQ(x_ceil(c.v), c.ceil) << c.v;
    }
    // The remainder takes the sign of the dividend, whatever the sign of the divisor.
    EXPECT_EQ(x_fmod(-7.0f, 3.0f), -1.0f);
    EXPECT_EQ(x_fmod(7.0f, 3.0f), 1.0f);
    EXPECT_EQ(x_fmod(7.5f, -2.0f), 1.5f);
    // The root is taken of the magnitude, so a negative input gives no NaN.
    EXPECT_EQ(x_sqrt(-4.0f), 2.0f);
    EXPECT_EQ(x_abs(-5), 5);
    EXPECT_EQ(x_fabs(-0.5f), 0.5f);
}

TEST_F(ScalarMath, DoublePrecisionGroup) {
    for (int n = 0; n <= 12; ++n) EXPECT_EQ(x_pow(2.0, n), std::ldexp(1.0, n)) << n;
    EXPECT_EQ(x_pow(2.0, 12.0), 4096.0);
    EXPECT_EQ(x_pow(0.0, -1.0), X_HUGE_VALUE);
    EXPECT_EQ(x_pow(0.0, 2.0), 0.0);
    EXPECT_EQ(x_pow(5.0, 0.0), 1.0);
    EXPECT_EQ(x_log(0.0), -X_HUGE_VALUE);
    EXPECT_EQ(x_log(-1.0), -X_HUGE_VALUE);
    EXPECT_EQ(x_exp(1e-21), 1.0);
    EXPECT_EQ(x_exp(1e12), X_HUGE_VALUE);
    EXPECT_EQ(x_exp(-1e12), 0.0);
    EXPECT_EQ(x_exp(800.0), X_HUGE_VALUE); // beyond the double range through x_ldexp
    EXPECT_NEAR(x_pow(-2.0, 3.0), -8.0, 1e-9);
    EXPECT_NEAR(x_pow(-2.0, 2.0), 4.0, 1e-9);
    // An exponent of 1/3 gives the real cube root, where std::pow would return NaN. The square
    // root of a negative number has no real value and gives -X_HUGE_VALUE.
    EXPECT_NEAR(x_pow(-8.0, 1.0 / 3.0), -2.0, 1e-9);
    EXPECT_EQ(x_pow(-8.0, 0.5), -X_HUGE_VALUE);
    for (double v : {0.001, 0.3, 1.0, 2.718281828, 10.0, 12345.0})
        EXPECT_NEAR(x_log(v), std::log(v), 1e-9) << v;
    for (double v : {-20.0, -1.0, -0.5, 0.5, 1.0, 30.0}) {
        // Compares the ratio, because the results run from about 2e-9 to 1e13 and no absolute
        // tolerance would suit both.
        EXPECT_NEAR(x_exp(v) / std::exp(v), 1.0, 1e-9) << v;
    }
}

TEST_F(ScalarMath, LdexpRanges) {
    EXPECT_EQ(x_ldexp(0.0, 100), 0.0);
    EXPECT_EQ(x_ldexp(3.0, 4), 48.0);
    EXPECT_EQ(x_ldexp(-1.0, 2000), -X_HUGE_VALUE);
    EXPECT_EQ(x_ldexp(1.0, 2000), X_HUGE_VALUE);
    EXPECT_EQ(x_ldexp(1.0, -1100), 0.0);
    EXPECT_TRUE(std::signbit(x_ldexp(-1.0, -1100)));
    EXPECT_EQ(x_ldexp(1.0, -1074), std::ldexp(1.0, -1074));                 // smallest subnormal
    // A subnormal has no exponent bits of its own to adjust, so it must be normalised first: -1070
    // + 70 = -1000.
    EXPECT_EQ(x_ldexp(std::ldexp(1.0, -1070), 70), std::ldexp(1.0, -1000)); // subnormal input
}

} // namespace
