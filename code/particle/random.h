// The game's one pseudo-random generator: five running indices into a fixed byte permutation, mixed
// with a 32-bit accumulator. Deterministic: the state starts at zero and changes only through the
// three calls below, so the same sequence of calls gives the same numbers on every run.
#pragma once
#include "base/x_types.h"

// One step of the generator; the bits may be read as signed.
u32 GetRandom32Bits();

// A value from min towards max, driven by one step. Returns min without stepping when min <= max does
// not hold (min greater, or either not a number). The result can pass max by (max - min) / 65535.
f32 GetRandomNumber(f32 min, f32 max);

// Stirs the state with a caller's number (the frame counter of a key press, or 0 at race hand-over).
void UpdateRandom(long value);

// The generator's table and state. The state is shared by every caller; it is visible here so that its
// effect can be inspected, and nothing but the three calls above writes it.
extern const u8 random_table[256];
extern u8 ri0, ri1, ri2, ri3, ri4;
extern u32 Randomizer;
extern u32 RandomNumber;
