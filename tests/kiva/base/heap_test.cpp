/*
 * Tests the heap allocator through its block headers, its totals and the text of its dump. Each
 * test starts from a freshly initialised heap whose single free block spans the arena, and many
 * end by freeing everything and checking that the one block is back. The headers form an
 * address-ordered list that the tests walk directly, while FakeFiles records what the allocator
 * prints or writes when a request fails.
 */
#include "base/x_memory.h"

#include "tests/support/fake_files.h"
#include "platform/ee/ee_memory.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <map>
#include <vector>

namespace {

// Block headers hold 32-bit addresses, so pointers are narrowed before they are compared with
// them.
uint32_t addr(const void* p) { return static_cast<uint32_t>(reinterpret_cast<uintptr_t>(p)); }
// The non-null result of a zero-size request; no block stands behind it.
void* const kSentinel = reinterpret_cast<void*>(static_cast<uintptr_t>(ee::kZeroSizeSentinel));

class Heap : public ::testing::Test {
  protected:
    void SetUp() override {
        x_MemoryInit();
        base = addr(ee::arenaBase());
        size = static_cast<int32_t>(ee::arenaSize());
    }
    void* alloc(int n) { return x_fn_malloc(n, "", 0); }
    // The three totals count whole blocks, headers included, not the bytes requested.
    void expectStats(int used, int freeBytes, int largest) {
        EXPECT_EQ(x_TotalMemory(), used);
        EXPECT_EQ(x_TotalMemoryFree(), freeBytes);
        EXPECT_EQ(x_LargestBlockFree(), largest);
    }
    FakeFiles files;
    uint32_t base = 0;
    int32_t size = 0;
};

// A block is a 32-byte header plus the request rounded up to 16, so one byte costs 32 + 16 = 48
// and the next header starts at base + 48.
TEST_F(Heap, FirstAllocationOnAFreshHeap) {
    expectStats(0, size, size);
    void* p = alloc(1);
    EXPECT_EQ(addr(p), base + 32);
    const X_BLOCK_HEADER* h = x_HeapHeader(p);
    EXPECT_EQ(h->BSize, 48);
    EXPECT_EQ(h->USize, 1);
    EXPECT_EQ(h->State, X_BLOCK_USED);
    EXPECT_EQ(h->BlockStart, base);
    EXPECT_EQ(h->AddrPrev, 0u);
    const X_BLOCK_HEADER* rest = reinterpret_cast<const X_BLOCK_HEADER*>(static_cast<uintptr_t>(h->AddrNext));
    EXPECT_EQ(h->AddrNext, base + 48);
    EXPECT_EQ(rest->State, X_BLOCK_FREE);
    EXPECT_EQ(CompFreeHash(rest->BSize), 20);
    expectStats(48, size - 48, size - 48);
}

TEST_F(Heap, ZeroSizeAndNullChangeNothing) {
    void* keep = alloc(100);
    const int used = x_TotalMemory(), freeBytes = x_TotalMemoryFree();
    EXPECT_EQ(alloc(0), kSentinel);
    x_free(kSentinel);
    x_free(nullptr);
    // The free bytes still equal the largest block, so the calls left no hole behind.
    expectStats(used, freeBytes, freeBytes);
    x_free(keep);
}

// Tries all six orders, so a block is freed with a free neighbour before it, after it, on both
// sides or on neither. The sizes are 32 + 32, 32 + 304 and 32 + 5008.
TEST_F(Heap, EveryFreeOrderMergesBackToOneBlock) {
    std::vector<int> order{0, 1, 2};
    do {
        x_MemoryInit();
        void* p[3] = {alloc(24), alloc(300), alloc(5000)};
        EXPECT_EQ(x_TotalMemory(), 64 + 336 + 5040);
        for (int i : order) x_free(p[i]);
        expectStats(0, size, size);
        EXPECT_EQ(addr(alloc(1)), base + 32) << order[0] << order[1] << order[2];
    } while (std::next_permutation(order.begin(), order.end()));
}

TEST_F(Heap, RemainderOfSixteenStaysAsRearWaste) {
    // A 144-byte free block between two allocations; requests carve it.
    struct Case {
        int request, bsize, freeAfter;
    } cases[] = {
        {96, 144, 0},  // 128 + 16 left: kept as rear waste
        {90, 144, 0},  // rounds to 96 as well
        {80, 112, 32}, // 112 + 32 left: its own free block
    };
    for (const Case& c : cases) {
        x_MemoryInit();
        void* hole = alloc(100);
        // Without this block the freed hole would merge with the rest of the arena and no longer
        // be 144 bytes.
        void* guard = alloc(16);
        x_free(hole);
        // Free bytes outside the hole, so the later difference shows what is left of the hole
        // alone.
        const int tailFree = x_TotalMemoryFree() - 144;
        void* p = alloc(c.request);
        EXPECT_EQ(p, hole) << c.request;
        // A remainder of 16 cannot hold a 32-byte header, so it stays with the allocation; a
        // remainder of 32 just can.
        EXPECT_EQ(x_HeapHeader(p)->BSize, c.bsize) << c.request;
        EXPECT_EQ(x_TotalMemoryFree() - tailFree, c.freeAfter) << c.request;
        x_free(p);
        x_free(guard);
        expectStats(0, size, size);
    }
}

// Both blocks are 96 bytes, and the 16-byte allocations keep them from merging. The block freed
// last heads its free list, so b comes back before a.
TEST_F(Heap, EqualSizesReuseTheLastFreedFirst) {
    void* a = alloc(64);
    void* g1 = alloc(16);
    void* b = alloc(64);
    void* g2 = alloc(16);
    x_free(a);
    x_free(b);
    EXPECT_EQ(alloc(64), b);
    EXPECT_EQ(alloc(64), a);
    // Best fit: a smaller hole in a lower class wins over the arena's rest.
    x_free(g1);
    EXPECT_EQ(alloc(16), g1);
    (void)g2;
}

TEST_F(Heap, LargestBlockBoundaryAndTheDumpOnFailure) {
    void* a = alloc(1000);
    const int largest = x_LargestBlockFree();
    EXPECT_EQ(largest, size - 1040);
    const int used = x_TotalMemory();
    EXPECT_EQ(files.opens, 0);
    // After the header is added this asks for 16 bytes more than the largest block, the smallest
    // step by which a request can fail.
    EXPECT_EQ(alloc(largest - 32 + 16), nullptr);
    EXPECT_EQ(files.opens, 1);
    ASSERT_EQ(files.written.count("memfail.txt"), 1u);
    EXPECT_NE(files.written["memfail.txt"].find("Total Allocated Memory : 1040 \n"), std::string::npos);
    EXPECT_EQ(files.openFiles, 0);
    expectStats(used, largest, largest);
    // Exactly fills the largest block, leaving nothing free and no remainder to split.
    void* all = alloc(largest - 32);
    ASSERT_NE(all, nullptr);
    expectStats(size, 0, 0);
    x_free(all);
    x_free(a);
    expectStats(0, size, size);
}

TEST_F(Heap, BadSizesLeaveTheHeapAlone) {
    void* keep = alloc(10);
    const int used = x_TotalMemory(), freeBytes = x_TotalMemoryFree();
    // Negative sizes are refused with a message and no dump. The three near INT32_MAX would each
    // overflow on the way to a block size: the first when 15 is added for rounding, the other two
    // when the 32-byte header is added. An arena-sized request fails for want of room for its
    // header.
    struct Case {
        int size;
        bool dump; // fails as "no block" (dump) rather than refused outright
    } cases[] = {{-1, false},       {-16, false},           {INT32_MIN, false},
                 {INT32_MAX, true}, {INT32_MAX - 15, true}, {INT32_MAX - 40, true},
                 {size, true}};
    for (const Case& c : cases) {
        files.written.clear();
        files.printed.clear();
        EXPECT_EQ(alloc(c.size), nullptr) << c.size;
        EXPECT_EQ(files.written.count("memfail.txt"), c.dump ? 1u : 0u) << c.size;
        if (!c.dump) { EXPECT_NE(files.printed.find("x_fn_malloc"), std::string::npos); }
        expectStats(used, freeBytes, freeBytes);
    }
    x_free(keep);
}

TEST_F(Heap, SmallDonationsAreIgnoredAndLowOnesLeadTheList) {
    alignas(16) static unsigned char small[1024 + 8], low[4096];
    // In whole 16-byte units, 1016 bytes come to 1008, below the 1024 minimum.
    x_DonateBlock(small + 8, 1016); // rounds to under 1024
    EXPECT_EQ(x_TotalMemoryFree(), size);
    x_DonateBlock(low, sizeof low);
    EXPECT_EQ(x_TotalMemoryFree(), size + 4096);
    // The best fit for a small request is the small donated region.
    EXPECT_EQ(addr(alloc(100)), addr(low) + 32);
}

// The dump's text, byte for byte, for a heap with a break, free blocks, rear waste and allocations.
TEST_F(Heap, DumpText) {
    alignas(16) static unsigned char low[2048];
    x_DonateBlock(low, sizeof low);
    // Keep the small requests in the arena: fill the donated region first.
    void* filler = alloc(2048 - 32);
    void* a = alloc(1);   // base,       48
    void* b = alloc(40);  // base + 48,  80
    void* c = alloc(100); // base + 128, 144
    void* d = alloc(8);   // base + 272, 48
    // Leaves an 80-byte hole between two used blocks. The next request needs 64, and the 16 left
    // over are too few for a header.
    x_free(b);
    void* e = alloc(32); // takes b's 80 bytes, 16 of them rear waste
    // The neighbour after it is in use, so this 48-byte block stays separate in the listing.
    x_free(a);
    x_free(filler);
    ASSERT_EQ(addr(e), base + 48 + 32);

    x_DumpHeapInfo("dump.txt");
    const std::string rule(93, '-');
    char buf[4096];
    const uint32_t lowAddr = addr(low);
    // The arena blocks before the tail take 48 + 80 + 144 + 48 = 320 bytes, of which 272 are still
    // allocated. B marks the first block of each separate region, and a free block shows its size
    // class under HI: 11 for 2048, 5 for 48.
    std::snprintf(buf, sizeof buf,
                  "\n"
                  "B: Break   F: Front waste   R: Rear waste   HI: Heap Index\n"
                  "%s\n"
                  "\n"
                  "Total Allocated Memory : 272 \n"
                  "Total Free Memory      : %d \n"
                  "\n"
                  "                       /----------------------------------\\\n"
                  "                       |       BLOCKS IN GLOBAL HEAP      |\n"
                  "%s\n"
                  "BFR |  Address   |  BSize  |  USize  |  State   | HI | SeqNum | LNum | FileName\n"
                  "%s\n"
                  "B.. | 0x%08X |    2048 |       0 | FFFFFFFF | 11 |\n"
                  "B.. | 0x%08X |      48 |       0 | FFFFFFFF |  5 |\n"
                  "..R | 0x%08X |      80 |      32 | AAAAAAAA |  0 |\n"
                  "... | 0x%08X |     144 |     100 | AAAAAAAA |  0 |\n"
                  "... | 0x%08X |      48 |       8 | AAAAAAAA |  0 |\n"
                  "... | 0x%08X | %7d |       0 | FFFFFFFF | 20 |\n"
                  "%s\n",
                  rule.c_str(), 2048 + 48 + size - 320, rule.c_str(), rule.c_str(), lowAddr, base, base + 48,
                  base + 128, base + 272, base + 320, size - 320, rule.c_str());
    EXPECT_EQ(files.written["dump.txt"], buf);
    EXPECT_EQ(files.openFiles, 0);
    (void)c;
    (void)d;
}

TEST_F(Heap, DumpWithoutAFileWritesNothing) {
    // With no file to write to, the dump must give up before its first write and must not close a
    // null handle.
    x_StdioHooks.FnOpen = [](const char*, const char*) -> X_FILE* { return nullptr; };
    x_DumpHeapInfo("memfail.txt");
    EXPECT_EQ(files.writes, 0);
    EXPECT_EQ(files.closes, 0);
}

// Random churn: every allocation takes the smallest free block that fits, whatever its size class.
TEST_F(Heap, ChurnAlwaysTakesTheSmallestFit) {
    unsigned seed = 42;
    // The low bits of such a generator repeat quickly, so they are shifted away. The fixed seed
    // makes a failing step repeatable.
    auto next = [&] { return (seed = seed * 1103515245u + 12345u) >> 8; };
    std::vector<void*> live;
    for (int step = 0; step < 3000; ++step) {
        // Up to 50 live blocks the loop just allocates; beyond that about half the steps free a
        // random one, which breaks the arena into holes.
        if (live.size() > 50 && next() % 2) {
            size_t i = next() % live.size();
            x_free(live[i]);
            live[i] = live.back();
            live.pop_back();
            continue;
        }
        const int n = 1 + static_cast<int>(next() % (next() % 4 ? 600 : 200000));
        // The block size the allocator must find: for n = 100 this is 32 + 112 = 144.
        const int need = 32 + ((n + 15) & ~15);
        int smallest = 0;
        // Free sizes are noted before the allocation, because splitting a block rewrites its
        // header.
        std::map<uint32_t, int> freeSizes;
        for (uint32_t b = base; b;) {
            auto* h = reinterpret_cast<const X_BLOCK_HEADER*>(static_cast<uintptr_t>(b));
            if (h->State == X_BLOCK_FREE) freeSizes[b] = h->BSize;
            if (h->State == X_BLOCK_FREE && h->BSize >= need && (!smallest || h->BSize < smallest))
                smallest = h->BSize;
            b = h->AddrNext;
        }
        void* p = alloc(n);
        ASSERT_NE(p, nullptr);
        // The header sits 32 bytes before the pointer. An address that was not free beforehand
        // looks up as 0 and fails the check.
        ASSERT_EQ(freeSizes[addr(p) - 32], smallest) << step;
        // At most 16 bytes may be wasted, since a larger remainder becomes a block of its own.
        ASSERT_LE(x_HeapHeader(p)->BSize, need + 16) << step;
        live.push_back(p);
    }
    for (void* p : live) x_free(p);
    expectStats(0, size, size);
}

// The class is the position of the highest set bit, capped at 20: 63 gives 5 and 64 gives 6. Zero
// and negative sizes fall into class 0.
TEST(HeapClass, SizeClasses) {
    const int cases[][2] = {{0, 0},  {1, 0},        {2, 1},        {3, 1},          {32, 5}, {63, 5},
                            {64, 6}, {1048575, 19}, {1048576, 20}, {INT32_MAX, 20}, {-5, 0}};
    for (const auto& c : cases) EXPECT_EQ(CompFreeHash(c[0]), c[1]) << c[0];
}

} // namespace
