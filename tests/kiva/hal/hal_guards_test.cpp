// Engine start-ups one after another in one process, as each test's set-up and a restarted program do:
// every start empties the heap, so what an earlier start allocated (primitive buffers, texture nodes,
// fonts) is forgotten rather than freed into the new heap.
#include "base/x_memory.h"
#include "tests/support/hal_fixture.h"

namespace {

TEST_F(HalTest, EachStartLeavesTheFreshHeapAsTheFirstStartDid) {
    s32 used[3], free[3];
    for (int i = 0; i < 3; ++i) {
        consoleOf([] { kvEngineInit(0, nullptr); });
        used[i] = x_TotalMemory();
        free[i] = x_TotalMemoryFree();
        runFields(2); // the started engine draws
    }
    for (int i = 1; i < 3; ++i) {
        EXPECT_EQ(used[i], used[0]) << "start " << i + 1;
        EXPECT_EQ(free[i], free[0]) << "start " << i + 1;
    }
    // The largest free block can still be had and given back.
    void* p = x_fn_malloc(x_LargestBlockFree() - 32, "", 0);
    EXPECT_NE(p, nullptr);
    x_free(p);
}

} // namespace
