// Fixed-size types of the base runtime. Record fields that hold console addresses are u32.
#pragma once
#include <cstdint>

typedef uint8_t u8;
typedef uint16_t u16;
typedef uint32_t u32;
typedef uint64_t u64;
typedef int8_t s8;
typedef int16_t s16;
typedef int32_t s32;
typedef int64_t s64;
typedef float f32;
typedef double f64;
typedef int xbool;

// The console's 128-bit quadword (DMA tags, GIF tags, VU data).
typedef struct alignas(16) u128 {
    u64 lo;
    u64 hi;
} u128;
