// The running-average filter.
#include "Bases/VIEW/LowFilter.h"

#include <gtest/gtest.h>

// Traces the average by hand over a length of 2: 1 makes (0 + 1) / 2 = 0.5, the next 1 makes 1,
// then each 0 pushes out a 1 for 0.5 and 0. Halves are exact in binary, so EXPECT_EQ can compare
// the floats.
TEST(LowFilter, WorkedExample) {
    CLowFilter f;
    EXPECT_EQ(f.runningAvg, 0.0f);
    EXPECT_EQ(f.numSamples, 0u);
    f.setUp(2);
    // One slot more than the samples averaged, while the strength is 1 / 2, not 1 / 3.
    EXPECT_EQ(f.numSamples, 3u);
    EXPECT_EQ(f.sampleStrength, 0.5f);
    EXPECT_EQ(f.dropMeIndex, 1u);
    EXPECT_EQ(f.curIndex, 0u);
    const float in[] = {1.0f, 1.0f, 0.0f, 0.0f}, want[] = {0.5f, 1.0f, 0.5f, 0.0f};
    for (int i = 0; i < 4; ++i) {
        f.addSample(in[i]);
        EXPECT_EQ(f.runningAvg, want[i]) << i;
    }
}

TEST(LowFilter, LengthOneFollowsTheLastValue) {
    CLowFilter f;
    f.setUp(1);
    EXPECT_EQ(f.numSamples, 2u);
    EXPECT_EQ(f.sampleStrength, 1.0f);
    for (float v : {3.0f, -2.0f, 7.5f, 0.0f}) {
        f.addSample(v);
        EXPECT_EQ(f.runningAvg, v);
    }
}

TEST(LowFilter, ResetFillsTheHistory) {
    CLowFilter f;
    f.setUp(4);
    f.addSample(100.0f);
    f.reset(2.0f);
    EXPECT_EQ(f.runningAvg, 2.0f);
    // Still 2 only if the 100 is gone from the history as well as from the average.
    f.addSample(2.0f);
    EXPECT_EQ(f.runningAvg, 2.0f);
    for (int i = 0; i < 3; ++i) f.addSample(6.0f);
    EXPECT_EQ(f.runningAvg, 5.0f); // (2 + 6 + 6 + 6) / 4
    f.reset(0.0f);
    f.addSample(4.0f);
    // Three zeros from the reset and the 4 give 4 / 4 = 1.
    EXPECT_EQ(f.runningAvg, 1.0f);
}

TEST(LowFilter, IndicesWrapAndStayOneApart) {
    CLowFilter f;
    f.setUp(3);
    for (int i = 0; i < 11; ++i) {
        f.addSample(float(i));
        EXPECT_LT(f.curIndex, 4u);
        EXPECT_EQ(f.dropMeIndex, (f.curIndex + 1) % 4);
    }
    EXPECT_EQ(f.curIndex, 11u % 4);
    // Only the last three inputs count, so 27 / 3 = 9; a weight of 1/3 is not exact in binary,
    // hence the tolerant compare.
    EXPECT_FLOAT_EQ(f.runningAvg, (8.0f + 9.0f + 10.0f) / 3.0f);
}

TEST(LowFilter, UnsetAndZeroLengthFiltersAreSafe) {
    CLowFilter f;
    f.addSample(5.0f); // never set up: ignored
    EXPECT_EQ(f.runningAvg, 0.0f);
    f.reset(3.0f);
    EXPECT_EQ(f.runningAvg, 3.0f);
    CLowFilter g;
    g.setUp(0); // taken as 1
    g.addSample(9.0f);
    EXPECT_EQ(g.runningAvg, 9.0f);
    g.setUp(2); // a second set-up starts afresh
    g.addSample(4.0f);
    // (0 + 4) / 2; a 9 left from before would give 6.5.
    EXPECT_EQ(g.runningAvg, 2.0f);
}
