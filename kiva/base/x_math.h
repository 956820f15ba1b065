// Scalar maths: the table sine and cosine, the polynomial arc tangent and arc sine, floor, ceiling and
// remainder in single precision, and power, exponential and logarithm in double precision.
// Angles are radians. Float-to-integer conversions truncate toward zero and must fit 32 bits.
#pragma once
#include "base/x_types.h"

// sin(i * 2 pi / 4096) * 32000, truncated; filled by x_InitMATH.
extern s16 x_SinTable[4096];

// Largest magnitude the double-precision group answers with (a single-precision value).
constexpr f64 X_HUGE_VALUE = 1.797693041465515e+38;

void x_InitMATH();

// Table lookups: no interpolation, one step is 2 pi / 4096 (about 0.088 degrees).
f32 x_sin(f32 a);
f32 x_cos(f32 a);
void x_sincos(f32 a, f32* sinOut, f32* cosOut);
// The C library's sinf and cosf, where table steps would show.
void x_accurateSincos(f32 a, f32* sinOut, f32* cosOut);

f32 x_atan2(f32 y, f32 x); // -pi .. pi; inputs within 1e-6 of zero count as zero
f32 x_asin(f32 s);         // -pi/2 .. pi/2, within about 0.00013 rad; s is clamped to -1 .. 1
f32 x_sqrt(f32 v);         // square root of |v|
f32 x_floor(f32 v);
f32 x_ceil(f32 v);
f32 x_fmod(f32 a, f32 b); // keeps the sign of a
s32 x_abs(s32 v);
f32 x_fabs(f32 v);

f64 x_pow(f64 x, f64 y);
f64 x_exp(f64 v);
f64 x_log(f64 v);
f64 x_ldexp(f64 v, s32 n);
