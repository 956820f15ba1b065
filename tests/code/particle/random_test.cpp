// The table-driven random generator: its formulas, edge cases and determinism.
#include "particle/random.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

namespace {

const u8* T = random_table;

// A snapshot of the generator's globals: the five byte indices into the table, the running sum and
// the last number drawn.
struct State {
    u8 r[5];
    u32 randomizer, number;
};
State save() { return {{ri0, ri1, ri2, ri3, ri4}, Randomizer, RandomNumber}; }
void restore(const State& s) {
    ri0 = s.r[0], ri1 = s.r[1], ri2 = s.r[2], ri3 = s.r[3], ri4 = s.r[4];
    Randomizer = s.randomizer, RandomNumber = s.number;
}
// The globals outlive a test, so a test that draws numbers first sets them, here or through
// restore, and does not depend on the order of the tests.
void zero() { restore({{0, 0, 0, 0, 0}, 0, 0}); }

} // namespace

TEST(Random, TableIsAPermutationWithTheGivenStart) {
    const u8 start[16] = {0x7A, 0x1B, 0x55, 0x2E, 0x7C, 0x88, 0xBE, 0x41,
                          0x79, 0xF2, 0x19, 0xC1, 0x5B, 0xAC, 0xB0, 0xA4};
    EXPECT_TRUE(std::equal(start, start + 16, T));
    std::vector<u8> v(T, T + 256);
    // After sorting, value i at place i for all 256 places means that each byte value occurs
    // exactly once.
    std::sort(v.begin(), v.end());
    for (int i = 0; i < 256; ++i) EXPECT_EQ(v[i], i);
}

TEST(Random, FirstStepFromZero) {
    zero();
    // The indices move before they are used, by 17, 23, 29, 37 and 19. The first four pick the
    // bytes of a word, lowest first; the sum reads the table at ri4 and at ri4 plus ri3, ri2 and
    // ri1: 19, 19 + 37 = 56, 48 and 42. The casts to u32 keep a byte of 128 or more from
    // overflowing an int when shifted by 24.
    u32 want = (u32(T[17]) | u32(T[23]) << 8 | u32(T[29]) << 16 | u32(T[37]) << 24) ^
               (u32(T[19]) + 257u * T[56] + 59617u * T[48] + 16605227u * T[42]);
    EXPECT_EQ(GetRandom32Bits(), want);
    EXPECT_EQ(RandomNumber, want);
    EXPECT_EQ(ri0, 17);
    EXPECT_EQ(ri3, 37);
    EXPECT_EQ(ri4, 19);
}

TEST(Random, IndicesWrapModulo256) {
    zero();
    for (int i = 0; i < 256; ++i) GetRandom32Bits();
    // 256 steps of an odd stride bring every index back to 0
    EXPECT_EQ(ri0, 0);
    EXPECT_EQ(ri1, 0);
    EXPECT_EQ(ri4, 0);
    // Every index passes 255 in this step: 250 + 17 = 267 becomes 11, and the others become 7, 3,
    // 1 and 3. The old sum of 7 is added to, not replaced.
    restore({{250, 240, 230, 220, 240}, 7, 0});
    u32 acc = 7 + (u32(T[3]) + 257u * T[u8(3 + 1)] + 59617u * T[u8(3 + 3)] + 16605227u * T[u8(3 + 7)]);
    u32 want = (u32(T[11]) | u32(T[7]) << 8 | u32(T[3]) << 16 | u32(T[1]) << 24) ^ acc;
    EXPECT_EQ(GetRandom32Bits(), want);
}

TEST(Random, NumberInARange) {
    zero();
    const float v = GetRandomNumber(2.0f, 6.0f);
    const u32 r = RandomNumber;
    // The low half gives the coarse fraction and the high half refines it. With all bits set, f is
    // 1 + 1 / 65535, a little over 1, so a range of width 2 may pass its upper end by 2 / 65535,
    // which the bound below allows for.
    const float f = float(r & 0xFFFF) / 65535.0f + (float(r >> 16) / 65535.0f) / 65535.0f;
    EXPECT_EQ(v, 2.0f + f * 4.0f);
    for (int i = 0; i < 1000; ++i) {
        float x = GetRandomNumber(-1.0f, 1.0f);
        EXPECT_GE(x, -1.0f);
        EXPECT_LE(x, 1.0f + 2.0f / 65535.0f);
    }
}

TEST(Random, EmptyAndReversedRanges) {
    zero();
    EXPECT_EQ(GetRandomNumber(5.0f, 5.0f), 5.0f);
    EXPECT_EQ(ri0, 17); // advanced
    // Taken after the empty range, which does draw a number. Reversed bounds and NaN bounds return
    // the first argument and draw none.
    const State s = save();
    EXPECT_EQ(GetRandomNumber(5.0f, 1.0f), 5.0f);
    EXPECT_TRUE(std::isnan(GetRandomNumber(std::nanf(""), 1.0f)));
    EXPECT_EQ(GetRandomNumber(0.0f, std::nanf("")), 0.0f);
    const State t = save();
    EXPECT_EQ(0, std::memcmp(&s, &t, sizeof s)); // not advanced
}

TEST(Random, UpdateStirsOnlyTheAccumulatorAndRi4) {
    restore({{1, 2, 3, 4, 254}, 100, 55});
    UpdateRandom(0);
    // Four table bytes starting at ri4 are added to the sum, lowest first, and the places wrap
    // from 255 to 0.
    EXPECT_EQ(Randomizer, 100u + (u32(T[254]) | u32(T[255]) << 8 | u32(T[0]) << 16 | u32(T[1]) << 24));
    EXPECT_EQ(ri4, 254);
    EXPECT_EQ(ri0, 1);
    EXPECT_EQ(RandomNumber, 55u);
    const u32 after0 = Randomizer;
    restore({{1, 2, 3, 4, 254}, 100, 55});
    // The argument moves ri4 modulo 256: 256 leaves it at 254, and -254 then brings it to 0.
    UpdateRandom(256);
    EXPECT_EQ(Randomizer, after0);
    UpdateRandom(-254);
    EXPECT_EQ(ri4, 0);
}

TEST(Random, SameCallsSameNumbers) {
    auto run = [] {
        zero();
        std::vector<u32> out;
        for (int i = 0; i < 50; ++i) {
            out.push_back(GetRandom32Bits());
            if (i % 7 == 0) UpdateRandom(i * 13);
            float f = GetRandomNumber(0.0f, 100.0f);
            u32 b;
            // Copies the float's bits, so the two runs must agree exactly and not just nearly.
            std::memcpy(&b, &f, 4);
            out.push_back(b);
        }
        return out;
    };
    auto a = run();
    auto b = run();
    EXPECT_EQ(a, b);
    // Sorting comes after the comparison because it changes a, and before unique, which only drops
    // neighbouring equals. More than 95 of the 100 values must differ.
    std::sort(a.begin(), a.end());
    EXPECT_GT(std::unique(a.begin(), a.end()) - a.begin(), 95);
}
