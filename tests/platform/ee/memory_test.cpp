#include "platform/ee/ee_memory.h"

#include <gtest/gtest.h>

#include <cstdint>

namespace {
int g_staticData = 42;

TEST(ConsoleMemory, EverythingTheSystemTouchesIsBelowTheConsoleLimit) {
    int local = 0;
    const void* places[] = {ee::arenaBase(), &g_staticData, &local, ee::scratchpad()};
    for (const void* p : places) EXPECT_TRUE(ee::isConsoleAddress(p)) << p;
    EXPECT_LT(reinterpret_cast<uintptr_t>(&g_staticData), 0x10000000u);
    EXPECT_LT(reinterpret_cast<uintptr_t>(&local), 0x10000000u);
    EXPECT_TRUE(ee::onSystemStack());
    EXPECT_EQ(reinterpret_cast<uintptr_t>(ee::scratchpad()), 0x70000000u);
}

TEST(ConsoleMemory, ArenaAndScratchpadAreWritable) {
    auto* a = static_cast<volatile uint8_t*>(ee::arenaBase());
    a[0] = 1;
    a[ee::arenaSize() - 1] = 2;
    auto* s = static_cast<volatile uint8_t*>(ee::scratchpad());
    s[0] = 3;
    s[ee::kScratchpadSize - 1] = 4;
    EXPECT_EQ(a[0] + a[ee::arenaSize() - 1] + s[0] + s[ee::kScratchpadSize - 1], 10);
}

TEST(ConsoleMemory, ConversionsRoundTripAndStripSegments) {
    void* p = static_cast<char*>(ee::arenaBase()) + 0x40;
    uint32_t a = ee_addr(p);
    EXPECT_EQ(host_ptr(a), p);
    EXPECT_EQ(host_ptr(a | 0x20000000u), p); // uncached alias
    EXPECT_EQ(host_ptr(a | 0x30000000u), p); // accelerated alias
    EXPECT_EQ(ee_addr(nullptr), 0u);
    EXPECT_EQ(host_ptr(0), nullptr);
    EXPECT_EQ(ee_addr(reinterpret_cast<void*>(uintptr_t{ee::kZeroSizeSentinel})), ee::kZeroSizeSentinel);
    EXPECT_EQ(host_ptr(0x70000010u), static_cast<char*>(ee::scratchpad()) + 0x10);
}

// ee_addr and host_ptr test main memory inline and hand the rest on: both sides of each edge.
TEST(ConsoleMemory, ConversionsAtTheEdgesOfMainMemory) {
    const struct {
        uint32_t addr; // as a host pointer for ee_addr, as a console address for host_ptr
        uintptr_t host;
    } cases[] = {
        {0x0FFFFFF0u, 0x0FFFFFF0u},                     // the last qword of main memory
        {0x2FFFFFF0u, 0x0FFFFFF0u},                     // its uncached alias (host_ptr only)
        {0x3FFFFFF0u, 0x0FFFFFF0u},                     // and its accelerated alias
        {0x70000000u, 0x70000000u},                     // the scratchpad's first qword
        {0x70003FF0u, 0x70003FF0u},                     // and its last
        {ee::kZeroSizeSentinel, ee::kZeroSizeSentinel}, // the heap's answer to 0 bytes
    };
    for (const auto& c : cases) {
        EXPECT_EQ(reinterpret_cast<uintptr_t>(host_ptr(c.addr)), c.host) << std::hex << c.addr;
        if ((c.addr >> 28) == 2 || (c.addr >> 28) == 3) continue; // aliases are host_ptr's only
        EXPECT_EQ(ee_addr(reinterpret_cast<const void*>(c.host)), c.addr) << std::hex << c.addr;
    }
}

TEST(ConsoleMemoryDeathTest, AddressesJustPastMainMemoryAndTheScratchpadStop) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_DEATH(ee_addr(reinterpret_cast<const void*>(uintptr_t{0x10000000u})), "outside console memory");
    EXPECT_DEATH(host_ptr(0x10000000u), "0x10000000 is outside console memory");
    EXPECT_DEATH(host_ptr(0x70004000u), "0x70004000 is outside console memory");
}

// What a DMA tag may name: the arena and the image are checked inline before the rest, so their edges,
// the aliases and the other places all give what the whole check gives.
TEST(ConsoleMemory, MappedRangesAreTheArenaStackScratchpadAndImage) {
    const uint32_t arena = ee_addr(ee::arenaBase()), size = ee::arenaSize();
    int local = 0; // on the system stack
    const struct {
        const char* what;
        uint32_t addr, bytes;
        bool mapped;
    } cases[] = {
        {"arena start", arena, 16, true},
        {"arena end", arena + size - 16, 16, true},
        {"across the arena end", arena + size - 16, 32, false},
        {"nothing at the arena end", arena + size, 0, true},
        {"below the arena", arena - 16, 32, false},
        {"uncached arena", arena | 0x20000000u, 16, true},
        {"accelerated arena", arena | 0x30000000u, 16, true},
        {"the whole arena", arena, size, true},
        {"past the top of memory", arena, 0xFFFFFFFFu, false},
        {"static data", ee_addr(&g_staticData), sizeof g_staticData, true},
        {"uncached static data", ee_addr(&g_staticData) | 0x20000000u, sizeof g_staticData, true},
        {"system stack", ee_addr(&local), sizeof local, true},
        {"scratchpad", ee::kScratchpadBase, ee::kScratchpadSize, true},
        {"across the scratchpad end", ee::kScratchpadBase + ee::kScratchpadSize - 16, 32, false},
        {"address 0", 0, 16, false},
        {"another segment", 0x40000000u | arena, 16, false},
    };
    for (const auto& c : cases) EXPECT_EQ(ee::isMappedConsoleRange(c.addr, c.bytes), c.mapped) << c.what;
}

TEST(ConsoleMemoryDeathTest, HighHostPointerStopsWithAClearMessage) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    static int* high = nullptr;
    high = static_cast<int*>(malloc(64 << 20)); // large blocks come from mmap, far above console memory
    ASSERT_FALSE(ee::isConsoleAddress(high));
    EXPECT_DEATH(ee_addr(high), "outside console memory");
    EXPECT_DEATH(host_ptr(0x40000000u), "0x40000000 is outside console memory");
    free(high);
}
} // namespace

namespace {
TEST(TestEnvironment, EveryVariableReachesTheTests) {
    for (const char* v : {"KV_TEST_DISC", "KV_BUILD_DIR", "SDL_VIDEODRIVER", "SDL_AUDIODRIVER"})
        EXPECT_NE(getenv(v), nullptr) << v;
    EXPECT_STREQ(getenv("SDL_VIDEODRIVER"), "dummy");
}
} // namespace
