/*
 * Tests the string, memory block and sorting routines, including where they differ from the C
 * library. Buffers are filled with a marker first, so bytes written outside the requested range
 * show up. The sort is checked against std::sort and then on whole records.
 */
#include "base/x_string.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <vector>

namespace {

TEST(Strings, CopyAndCompare) {
    char buf[8];
    std::memset(buf, '#', sizeof buf);
    // The count is 5, so two letters are followed by three zeros and the last three markers
    // survive.
    x_strncpy(buf, "ab", 5);
    EXPECT_EQ(std::memcmp(buf, "ab\0\0\0###", 8), 0);
    std::memset(buf, '#', sizeof buf);
    // When the count cuts the source short, no terminator is written.
    x_strncpy(buf, "abc", 2);
    EXPECT_EQ(std::memcmp(buf, "ab######", 8), 0);
    x_strncpy(buf, "zz", 0);
    EXPECT_EQ(buf[0], 'a');
    EXPECT_EQ(x_strlen("hello"), 5);
    EXPECT_STREQ(x_strcat(x_strcpy(buf, "ab"), "cde"), "abcde");
    EXPECT_LT(x_strcmp("\x61", "\xE9"), 0); // unsigned bytes
    EXPECT_EQ(x_strcmp("same", "same"), 0);
    // The result is the difference of the first unequal bytes, here the terminator minus 'c'.
    EXPECT_EQ(x_strcmp("ab", "abc"), -'c');
    EXPECT_EQ(x_strncmp("abcX", "abcY", 3), 0);
    EXPECT_EQ(x_strncmp("x", "y", 0), 0);
    EXPECT_GT(x_strncmp("abd", "abc", 3), 0);
    // The byte 0xE9 lies outside ASCII and must pass through both conversions unchanged.
    char s[] = "Lap 3: gO!\xE9z";
    EXPECT_STREQ(x_strtoupper(s), "LAP 3: GO!\xE9Z");
    EXPECT_STREQ(x_strtolower(s), "lap 3: go!\xE9z");
    EXPECT_EQ(x_strtoupper(nullptr), nullptr);
    EXPECT_EQ(x_strtolower(nullptr), nullptr);
}

TEST(MemoryBlocks, SetAndCopyExactly) {
    unsigned char buf[40];
    // Unaligned starts and odd lengths exercise the edges of any word-sized filling.
    for (int start : {1, 3, 4}) {
        for (int n : {0, 1, 6, 13, 30}) {
            std::memset(buf, 0, sizeof buf);
            // Just the low byte of the value, 0xA7, is stored.
            EXPECT_EQ(x_memset(buf + start, 0x1A7, n), buf + start);
            for (int i = 0; i < 40; ++i)
                EXPECT_EQ(buf[i], (i >= start && i < start + n) ? 0xA7 : 0) << start << n;
        }
    }
    const char src[] = "0123456789abcdef0123";
    char dst[24] = {};
    // Returns the end of the copy, 1 + 17 = 18, where standard memcpy returns its start.
    EXPECT_EQ(x_memcpy(dst + 1, src + 3, 17), dst + 18);
    EXPECT_EQ(std::memcmp(dst + 1, src + 3, 17), 0);
    EXPECT_EQ(dst[18], 0);
    EXPECT_EQ(x_memcpy(dst, src, 0), dst);
}

int g_calls = 0;
int compareInt(const void* a, const void* b) {
    ++g_calls;
    return *static_cast<const int*>(a) - *static_cast<const int*>(b);
}

struct Rec {
    int key;
    char tag[7];
};
int compareRec(const void* a, const void* b) {
    return static_cast<const Rec*>(a)->key - static_cast<const Rec*>(b)->key;
}

TEST(Sorting, SortsEveryShape) {
    int one = 5;
    g_calls = 0;
    x_qsort(&one, 1, sizeof one, compareInt);
    x_qsort(&one, 0, sizeof one, compareInt);
    // Zero or one element needs no comparison.
    EXPECT_EQ(g_calls, 0);
    std::vector<std::vector<int>> inputs = {
        {2, 1},
        {3, 1, 2},
        {1, 2, 3, 4, 5, 6, 7},
        {9, 8, 7, 6, 5, 4, 3, 2, 1, 0},
        {5, 5, 5, 1, 5, 5},
        {4, -3, 17, 0, 8, 8, -20, 3, 11, 2, 6, 6, 1, 99, -1, 7, 5, 12, 13, 0, 4},
    };
    unsigned seed = 12345;
    std::vector<int> big(1000);
    // A thousand values drawn from 200 guarantee many duplicates.
    for (int& v : big) v = static_cast<int>((seed = seed * 1103515245u + 12345u) >> 16) % 200;
    inputs.push_back(big);
    // Each input is copied, since the sort works in place.
    for (auto v : inputs) {
        auto want = v;
        std::sort(want.begin(), want.end());
        x_qsort(v.data(), static_cast<int>(v.size()), sizeof(int), compareInt);
        EXPECT_EQ(v, want);
    }
    // Elements of odd size move whole.
    Rec recs[] = {{3, "three"}, {1, "one"}, {2, "two"}, {0, "zero"}, {5, "five"}, {4, "four"}, {-1, "minus"}};
    x_qsort(recs, 7, sizeof(Rec), compareRec);
    const char* order[] = {"minus", "zero", "one", "two", "three", "four", "five"};
    // The keys are distinct, so just one order is right, and a tag in the wrong place means a
    // record was split.
    for (int i = 0; i < 7; ++i) EXPECT_STREQ(recs[i].tag, order[i]);
}

} // namespace
