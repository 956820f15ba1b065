/*
 * Checks frame pacing and the begin-frame / end-frame pairing, along with the vsync callback and
 * the on-screen readouts. Simulated fields drive the display, and the results are read from the
 * engine's frame counter and its FPS meter, which counts flips.
 */
#include "tests/support/hal_fixture.h"

#include "base/x_stdio.h"

namespace {

// The cap is not a rate but the number of extra fields a frame is held: flips are 60 / (cap + 1),
// so cap 2 gives 20.
struct CapCase {
    u32 cap;
    u32 flips;
};

class FrameCapTest : public HalTest, public ::testing::WithParamInterface<CapCase> {};

TEST_P(FrameCapTest, FlipsInSixtyFields) {
    kvEngineSetMaxFPS(GetParam().cap);
    runFields(62); // the meter's whole window in steady frames
    EXPECT_EQ(kvEngineGetFPS(), GetParam().flips);
}

INSTANTIATE_TEST_SUITE_P(Caps, FrameCapTest,
                         ::testing::Values(CapCase{0, 60}, CapCase{1, 30}, CapCase{2, 20}));

TEST_F(HalTest, FirstBeginFrameDoesNotBlockAndCountsFrames) {
    const u32 before = kvDisplayVSyncCounter;
    kvEngineBeginFrame();
    EXPECT_LE(kvDisplayVSyncCounter - before, 1u);
    EXPECT_EQ(kvEngineBeginFrameOccured, 1u);
    EXPECT_EQ(kvDisplayGetActiveView(), nullptr);
    kvEngineEndFrame();
    EXPECT_EQ(kvEngineFrame, 1u);
    EXPECT_EQ(kvDisplayReadyToRender, 1u);
    kvEngineEndFrame(); // without a begin-frame: nothing
    EXPECT_EQ(kvEngineFrame, 1u);
}

// The second begin closes the open frame itself, so the counter is already 1 before any end-frame
// call.
TEST_F(HalTest, MissingEndFrameIsRepairedByTheNextBegin) {
    kvEngineBeginFrame();
    kvEngineBeginFrame();
    EXPECT_EQ(kvEngineFrame, 1u);
    kvEngineEndFrame();
    EXPECT_EQ(kvEngineFrame, 2u);
}

TEST_F(HalTest, DisabledDisplayRecordsNoFlipsButFramesRun) {
    runFields(2);
    kvDisplayDisableDisplay();
    runFields(60);
    EXPECT_EQ(kvEngineGetFPS(), 0u);
    kvEngineBeginFrame(); // still returns once the DMA list completes
    kvEngineEndFrame();
    ee::pump();
    EXPECT_EQ(kvDisplayReadyToRender, 0u);
    kvDisplayEnableDisplay();
    runFields(3);
    EXPECT_GE(kvEngineGetFPS(), 2u);
}

TEST_F(HalTest, VsyncCallbackRunsEveryField) {
    static u32 calls;
    // The callback is a plain function pointer and its lambda cannot capture, hence the static
    // counter, which must be cleared on each run.
    calls = 0;
    kvDisplaySetVSyncBeginCallback([] { ++calls; });
    const u32 before = kvDisplayVSyncCounter;
    runFields(5);
    kvDisplaySetVSyncBeginCallback(nullptr);
    EXPECT_EQ(calls, kvDisplayVSyncCounter - before);
}

TEST_F(HalTest, ReadoutsPrintAtTheirPlacesWhenSwitchedOn) {
    static std::vector<std::string> lines;
    lines.clear();
    auto saved = x_StdioHooks.FnPrintAt;
    x_StdioHooks.FnPrintAt = [](const char* t, s32 x, s32 y) {
        lines.push_back(std::to_string(x) + "," + std::to_string(y) + ":" + t);
    };
    runFields(3);
    kvDisplayAdjustTimingPosition(0, 360);
    kvDisplaySetDebugTiming(0, 1);
    kvDisplaySetDebugTiming(2, 1);
    kvEngineBeginFrame();
    kvEngineEndFrame();
    // Restored before the assertions, because a failing ASSERT_EQ returns at once and would leave
    // the hook in place.
    x_StdioHooks.FnPrintAt = saved;
    kvDisplaySetDebugTimings(0);
    // The adjustment is relative, so -360 undoes the earlier 360. With that shift, readout 0
    // prints at y 370 and readout 2 at y 390.
    kvDisplayAdjustTimingPosition(0, -360);
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0], "8,370:FPS=" + std::to_string(kvEngineGetFPS()) + "\n");
    EXPECT_EQ(lines[1], "8,390:DMA=0.00");
}

} // namespace
