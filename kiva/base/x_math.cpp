/*
 * Supplies scalar maths: sine and cosine read from a 4096-entry table, polynomial inverse
 * trigonometry, rounding built on truncation, and a double-precision power made from a logarithm
 * and an exponential. x_InitMATH has to run before the table lookups, which read zeros until then;
 * the other functions do not touch the table. x_pow goes through x_log and x_exp, and x_exp leaves
 * its final scaling by a power of two to x_ldexp.
 */
#include "base/x_math.h"

#include "core/hardware/kvmath.h"

#include <cmath>
#include <cstdint>
#include <cstring>

s16 x_SinTable[4096];

namespace {
constexpr f32 kTableStep = 0.00153398083f;   // 2 pi / 4096
constexpr f32 kAngleToIndex = 651.898621f;   // 4096 / 2 pi
constexpr f32 kTableScale = 3.12500015e-05f; // 1 / 32000
constexpr f32 kPi = 3.14159274f;
constexpr f32 kHalfPi = 1.57079637f;
constexpr f32 kQuarterPi = 0.785398185f;
constexpr f32 kNearZero = 0.000001f;
// Largest float below 1. Floor and ceiling subtract it exactly (in double): the console's FPU rounds
// toward zero, so -2 - 0.999999881 stays above -3 there, as it does in exact arithmetic.
constexpr f64 kBelowOne = 0.999999881f;
constexpr f64 kTiny = 2.710504946537621e-20;
// ln 2 in two parts: the high one is 355/512, short enough that its product with an exponent n is
// exact; the low one carries the rest.
constexpr f64 kLn2Hi = 0.693359375;
constexpr f64 kLn2Lo = -0.00021219444170128554;

inline f32 trunc32(f64 v) { return static_cast<f32>(static_cast<s32>(v)); }
inline s32 tableIndex(f32 a) { return static_cast<s32>(a * kAngleToIndex); }
} // namespace

void x_InitMATH() {
    for (s32 i = 0; i < 4096; ++i) {
        x_SinTable[i] = static_cast<s16>(static_cast<s32>(sinf(static_cast<f32>(i) * kTableStep) * 32000.0f));
    }
}

// The mask wraps whole turns, negative indices included: -1 & 4095 is 4095. An angle of 1.0 gives
// 651.9, truncated to entry 651.
f32 x_sin(f32 a) { return x_SinTable[tableIndex(a) & 4095] * kTableScale; }
// A quarter turn is 1024 entries, and cos a = sin(a + pi/2).
f32 x_cos(f32 a) { return x_SinTable[(tableIndex(a) + 1024) & 4095] * kTableScale; }

void x_sincos(f32 a, f32* sinOut, f32* cosOut) {
    s32 i = tableIndex(a);
    *sinOut = x_SinTable[i & 4095] * kTableScale;
    *cosOut = x_SinTable[(i + 1024) & 4095] * kTableScale;
}

void x_accurateSincos(f32 a, f32* sinOut, f32* cosOut) {
    *sinOut = sinf(a);
    *cosOut = cosf(a);
}

f32 x_atan2(f32 y, f32 x) {
    if (x > -kNearZero && x < kNearZero) x = 0.0f;
    if (y > -kNearZero && y < kNearZero) y = 0.0f;
    if (x == 0.0f && y == 0.0f) return 0.0f;
    if (x == 0.0f) return y < 0.0f ? -kHalfPi : kHalfPi;
    if (y == 0.0f) return x < 0.0f ? kPi : 0.0f;
    // Offset by quadrant: bit 0 of q is x < 0, bit 1 is y < 0. For y = 1, x = -1: q = 1, r = -1, t
    // = 0, a = pi/4, result -pi/4 + pi = 3 pi/4.
    static const f32 base[4] = {0.0f, kPi, 0.0f, -kPi};
    s32 q = (x < 0.0f ? 1 : 0) | (y < 0.0f ? 2 : 0);
    f32 r = y / x;
    f32 ar = x_fabs(r);
    if (ar < kNearZero) return base[q];
    // Squeezes ar from 0..infinity into -1..1 for the polynomial, by atan(ar) = pi/4 + atan(t).
    f32 t = (ar - 1.0f) / (ar + 1.0f);
    f32 z = t * t;
    f32 a = kQuarterPi +
            t * (0.999999344f +
                 z * (-0.333298564f +
                      z * (0.199465364f +
                           z * (-0.139085338f +
                                z * (0.0964200422f +
                                     z * (-0.055909887f + z * (0.0218612291f - 0.00405405788f * z)))))));
    return (r < 0.0f ? -a : a) + base[q];
}

f32 x_asin(f32 s) {
    if (s > 1.0f) s = 1.0f;
    if (s < -1.0f) s = -1.0f;
    f32 u = x_fabs(s);
    // p * sqrt(1 - u) approximates acos(u); the clamp keeps 1 - u from going negative.
    f32 p = 1.57079625f +
            u * (-0.214598805f +
                 u * (0.0889789909f + u * (-0.0501743034f + u * (0.0308918804f - 0.0116805276f * u))));
    f32 r = kHalfPi - p * kvMathSqrt(1.0f - u);
    return s < 0.0f ? -r : r;
}

f32 x_sqrt(f32 v) { return kvMathSqrt(v); }

// Truncation alone would raise negatives: -2.25 becomes about -3.25 first, then -3.
f32 x_floor(f32 v) { return v >= 0.0f ? trunc32(v) : trunc32(static_cast<f64>(v) - kBelowOne); }

f32 x_ceil(f32 v) {
    f64 w = static_cast<f64>(v) + kBelowOne;
    // For negative w the offset comes off again, as truncating v is already its ceiling: -2.25
    // gives -2.
    return w >= 0.0 ? trunc32(w) : trunc32(w - kBelowOne);
}

f32 x_fmod(f32 a, f32 b) {
    f32 q = a / b;
    // Quotient rounded toward zero: -7.5 by 2 gives -3.75, n = -3, remainder -1.5. b must not be
    // zero.
    f32 n = q >= 0.0f ? trunc32(q) : x_ceil(q);
    return a - b * n;
}

s32 x_abs(s32 v) { return v < 0 ? -v : v; }
f32 x_fabs(f32 v) { return v < 0.0f ? -v : v; }

f64 x_log(f64 v) {
    if (v <= 0.0) return -X_HUGE_VALUE;
    s32 n;
    f64 f = std::frexp(v, &n);
    f64 num, den;
    if (f > 0.707106769) {
        num = (f - 0.5) - 0.5;
        den = f * 0.5 + 0.5;
    } else {
        // Works on 2f with one less in the exponent, keeping the argument near 1: v = 8 splits
        // into f = 0.5, n = 4, then n = 3, num = 0, leaving 3 ln 2.
        n -= 1;
        num = f - 0.5;
        den = num * 0.5 + 0.5;
    }
    f64 z = num / den;
    f64 w = z * z;
    f64 r = z + z * (w * ((16.383943557739258 - 0.7895611524581909 * w) * w - 64.12494659423828)) /
                    (((w - 35.66797637939453) * w + 312.0322265625) * w - 769.4993286132812);
    return (n * kLn2Lo + r) + n * kLn2Hi;
}

f64 x_exp(f64 v) {
    if (std::fabs(v) < kTiny) return 1.0;
    f64 t = v * 1.4426950216293335;
    // Far outside the double range either way: the answers x_ldexp would give, without an int overflow.
    if (t > 4096.0) return X_HUGE_VALUE;
    if (t < -4096.0) return 0.0;
    s32 n = static_cast<s32>(t);
    // Floor, then round to nearest, so that g stays small: t = -1.3 goes to -1, -2, and back to
    // -1.
    if (t < 0.0) n -= 1;
    if (t - n >= 0.5) n += 1;
    f64 g = (v - n * kLn2Hi) - n * kLn2Lo;
    f64 z = g * g;
    f64 p = g * (0.25 + z * (0.006943599786609411 + z * 1.652032915444579e-05));
    f64 q = 0.5 + z * (0.0555538684129715 + z * 0.00049586285604164);
    // The fraction approximates half of e^g, hence n + 1.
    return x_ldexp(0.5 + p / (q - p), n + 1);
}

f64 x_pow(f64 x, f64 y) {
    if (y == 0.0) return 1.0;
    if (x == 0.0) return y < 0.0 ? X_HUGE_VALUE : 0.0;
    if (x > 0.0) return x_exp(x_log(x) * y);
    if (std::trunc(y) == y) {
        f64 r = x_exp(x_log(-x) * y);
        return std::fmod(y, 2.0) != 0.0 ? -r : r;
    }
    f64 inv = 1.0 / y;
    // A negative base also has a real result when y is 1/k with k odd: -8 to 1/3 gives about -2.
    // The range test protects the cast to s32.
    if (std::fabs(inv) < 2147483647.0) {
        s32 k = static_cast<s32>(inv);
        f64 d = 1.0 - k * y;
        if ((k & 1) && d > -kTiny && d < kTiny) return -x_exp(x_log(-x) * y);
    }
    return -X_HUGE_VALUE;
}

f64 x_ldexp(f64 v, s32 n) {
    if (v == 0.0) return v;
    u64 bits;
    std::memcpy(&bits, &v, 8);
    s64 e = static_cast<s64>((bits >> 52) & 0x7FF);
    if (e == 0x7FF) return v; // infinity or NaN: nothing to scale
    if (e == 0) {             // subnormal input: normalise through 2^53
        v *= 9007199254740992.0;
        std::memcpy(&bits, &v, 8);
        e = static_cast<s64>((bits >> 52) & 0x7FF) - 53;
    }
    e += n;
    const bool negative = (bits >> 63) != 0;
    if (e > 0x7FE) return negative ? -X_HUGE_VALUE : X_HUGE_VALUE;
    // Below 2^-1075, half the smallest subnormal, so it rounds to zero; this also keeps e + 53
    // positive below.
    if (e <= -53) return negative ? -0.0 : 0.0;
    if (e >= 1) {
        bits = (bits & ~(0x7FFull << 52)) | (static_cast<u64>(e) << 52);
        std::memcpy(&v, &bits, 8);
        return v;
    }
    // Subnormal result: build it 2^53 too large, then scale down.
    bits = (bits & ~(0x7FFull << 52)) | (static_cast<u64>(e + 53) << 52);
    std::memcpy(&v, &bits, 8);
    return v * (1.0 / 9007199254740992.0);
}
