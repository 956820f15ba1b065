// The global allocation operators over the heap, linked into this test program.
#include "Common/rqnew.h"

#include "base/x_memory.h"
#include "platform/ee/ee_memory.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>

namespace {

bool inArena(const void* p) {
    auto a = reinterpret_cast<uintptr_t>(p), b = reinterpret_cast<uintptr_t>(ee::arenaBase());
    return a >= b && a - b < ee::arenaSize();
}

// Made before the heap exists: the operators fall back to the host allocator.
int* const g_early = new int(42);

struct HeapEnvironment : ::testing::Environment {
    void SetUp() override { x_MemoryInit(); }
};
const auto* const kEnvironment = ::testing::AddGlobalTestEnvironment(new HeapEnvironment);

int g_constructed = 0;
struct Huge {
    char bytes[120u << 20]; // more than the whole 96 MiB arena
    Huge() { ++g_constructed; }
};
struct alignas(16) Small {
    float v[5];
    Small() { ++g_constructed; }
};

} // namespace

TEST(GlobalNew, BlocksBeforeTheHeapAreHostBlocks) {
    EXPECT_FALSE(inArena(g_early));
    EXPECT_EQ(*g_early, 42);
    delete g_early; // back to free(), not x_free
}

TEST(GlobalNew, ObjectsComeFromTheHeapAndReturnToIt) {
    const s32 freeBefore = x_TotalMemoryFree();
    Small* s = new Small;
    ASSERT_NE(s, nullptr);
    EXPECT_TRUE(inArena(s));
    EXPECT_EQ(reinterpret_cast<uintptr_t>(s) % 16, 0u);
    const s32 block = x_HeapHeader(s)->BSize;
    EXPECT_EQ(x_TotalMemoryFree(), freeBefore - block);
    delete s;
    EXPECT_EQ(x_TotalMemoryFree(), freeBefore);
    char* a = new char[100];
    EXPECT_TRUE(inArena(a));
    EXPECT_EQ(reinterpret_cast<uintptr_t>(a) % 16, 0u);
    delete[] a;
    EXPECT_EQ(x_TotalMemoryFree(), freeBefore);
}

TEST(GlobalNew, ExhaustedHeapGivesNullWithoutConstructing) {
    g_constructed = 0;
    Huge* h = new Huge;
    EXPECT_EQ(h, nullptr);
    EXPECT_EQ(g_constructed, 0);
    // just past the largest free block
    const size_t tooBig = size_t(x_LargestBlockFree()) - 32 + 16;
    char* c = new char[tooBig];
    EXPECT_EQ(c, nullptr);
    // take every block that could hold a Small, then ask for one
    char* taken[4096];
    int n = 0;
    while (n < 4096 && x_LargestBlockFree() - 32 >= s32(sizeof(Small))) {
        taken[n] = new char[size_t(x_LargestBlockFree()) - 32];
        ASSERT_NE(taken[n], nullptr);
        ++n;
    }
    Small* s = new Small;
    EXPECT_EQ(s, nullptr);
    EXPECT_EQ(g_constructed, 0);
    while (n > 0) delete[] taken[--n];
    delete static_cast<Huge*>(nullptr);
}

TEST(GlobalNew, ZeroSizeAndNull) {
    const s32 used = x_TotalMemory();
    char* z1 = new char[0];
    char* z2 = new char[0];
    EXPECT_NE(z1, nullptr);
    EXPECT_EQ(z1, z2);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(z1), ee::kZeroSizeSentinel);
    delete[] z1;
    delete[] static_cast<char*>(nullptr);
    EXPECT_EQ(x_TotalMemory(), used);
    setFileAndLine(z2, "globalnew_test.cpp", __LINE__);
}

TEST(GlobalNew, HostBlocksAreFreedByTheHost) {
    // a block that did not come from the heap (a host library's, say) goes back to free()
    void* volatile p = std::malloc(64);
    ASSERT_FALSE(inArena(p));
    ::operator delete(p);
}
