/*
 * Checks the DMA task lists by queuing tiny chains that each carry an id and reading the ids back
 * from what reached the GS. Tasks go into the build list; the next begin-frame makes it the
 * execute list and starts its first transfer, and the completion handler starts the following
 * ones. Tests therefore let the earlier list finish and clear the sent list before the begin-frame
 * they measure.
 */
#include "tests/support/hal_fixture.h"

#include "platform/ee/dmac.h"
#include "platform/ee/vif1.h"

namespace {

// A one-quadword chain whose GIF tag (NLOOP 0, EOP) carries its id in the register word.
struct alignas(16) IdChain {
    u64 tag;
    u32 vif[2];
    u64 gifLo, gifHi;
};
IdChain chains[4];

// Refills the same static entry at each call, so one chain can be queued many times and its
// address stays valid while the list runs.
IdChain* chain(u32 i) {
    IdChain& c = chains[i];
    c.tag = dmaTag(DMA_TAG_END, 1, 0);
    c.vif[0] = 0;
    // DIRECT with a count of 1 passes the one quadword after it, the GIF tag, on to the GS.
    c.vif[1] = vif1::vifCode(vif1::VIF_DIRECT, 0, 1);
    c.gifLo = 0x8000;
    c.gifHi = 0x1000 + i;
    return &c;
}

// Keeps only single-quadword packets marked 0x1000, which leaves out the engine's own. Chains sent
// through VIF1 arrive on path 2, those on channel 2 on path 3.
std::vector<u32> idsSent() {
    std::vector<u32> ids;
    for (const GsPiece& p : HalTest::sent)
        if ((p.path == 2 || p.path == 3) && p.words.size() == 4 && (p.words[2] & 0xFFFFF000u) == 0x1000)
            ids.push_back(p.words[2] - 0x1000);
    return ids;
}

TEST_F(HalTest, TasksRunInOrderChainedByTheCompletionHandler) {
    kvEngineBeginFrame(); // runs start-up's list
    kvDmaAddDmaTask(chain(2), 1, 1);
    kvDmaAddDmaTask(chain(0), 1, 1);
    kvDmaAddDmaTask(chain(3), 2, 1); // channel 2 also completes through the handler
    kvDmaAddDmaTask(chain(1), 1, 0);
    EXPECT_EQ(kvDmaBuild->numTasks, 4);
    kvEngineEndFrame();
    pumpUntilComplete();
    sent.clear();
    kvEngineBeginFrame();
    // The first transfer starts inside begin-frame; each next one from the completion handler.
    EXPECT_EQ(idsSent(), (std::vector<u32>{2}));
    EXPECT_EQ(kvDmaExecute->status, KV_DMA_RUNNING);
    EXPECT_EQ(kvDmaTasksAreComplete(), 0);
    pumpUntilComplete();
    EXPECT_EQ(idsSent(), (std::vector<u32>{2, 0, 3, 1}));
    // The index has moved past the last of the four tasks.
    EXPECT_EQ(kvDmaExecute->currentId, 4);
    EXPECT_EQ(kvDmaExecute->lastDmaAdr, ee_addr(&chains[1]));
    EXPECT_EQ(kvDmaGetTime(), 0.0f); // no virtual time passes while the lists run
}

TEST_F(HalTest, EmptyListIsCompleteAtOnce) {
    kvEngineBeginFrame();
    kvEngineEndFrame();
    pumpUntilComplete();
    kvEngineBeginFrame();
    EXPECT_EQ(kvDmaExecute->numTasks, 0);
    EXPECT_EQ(kvDmaTasksAreComplete(), 1);
    EXPECT_EQ(kvDmaGetTime(), 0.0f);
}

TEST_F(HalTest, FullListDropsTasksWithOneMessage) {
    kvEngineBeginFrame();
    IdChain* c = chain(0);
    const std::string out = consoleOf([&] {
        for (s32 i = 0; i < KV_DMA_MAX_TASKS + 4; ++i) kvDmaAddDmaTask(c, 1, 1);
    });
    EXPECT_EQ(kvDmaBuild->numTasks, KV_DMA_MAX_TASKS);
    EXPECT_EQ(kvDmaDroppedTasks, 4u);
    EXPECT_NE(out.find("task list full"), std::string::npos);
    // Searches again from one character after the first match, so a second message would be found.
    EXPECT_EQ(out.find("task list full", out.find("task list full") + 1), std::string::npos);
    kvEngineEndFrame();
    pumpUntilComplete();
    sent.clear();
    kvEngineBeginFrame();
    pumpUntilComplete();
    EXPECT_EQ(idsSent().size(), size_t(KV_DMA_MAX_TASKS));
    EXPECT_EQ(kvDmaBuild->prevNumTasks, 1); // the list that ran before it held start-up's program
}

TEST_F(HalTest, SecondInitResetsListsWithoutASecondHandler) {
    kvEngineBeginFrame();
    kvDmaAddDmaTask(chain(0), 1, 1);
    kvDmaHardwareInit();
    EXPECT_EQ(kvDmaBuild->numTasks, 0);
    EXPECT_EQ(kvDmaTasksAreComplete(), 1);
    kvDmaAddDmaTask(chain(0), 1, 1);
    kvDmaAddDmaTask(chain(1), 1, 1);
    sent.clear();
    kvDmaExecuteTasks();
    pumpUntilComplete();
    // A handler registered twice would advance the index twice per transfer and not stop at 2.
    EXPECT_EQ(kvDmaExecute->currentId, 2); // one handler call per transfer
}

TEST_F(HalTest, BadChainEndsThroughTheControllerAndTheListGoesOn) {
    kvEngineBeginFrame();
    kvDmaAddDmaTask(chain(0), 1, 1);
    // Placed between two good chains, so ids 0 and 1 show that the list ran on past it.
    kvDmaAddDmaTask(reinterpret_cast<void*>(uintptr_t{0x0FFFFFF0}), 1, 1); // console memory, not mapped
    kvDmaAddDmaTask(chain(1), 1, 1);
    kvEngineEndFrame();
    pumpUntilComplete();
    sent.clear();
    const std::string out = consoleOf([] {
        kvEngineBeginFrame();
        pumpUntilComplete();
    });
    EXPECT_NE(out.find("0x0FFFFFF0"), std::string::npos) << out;
    EXPECT_EQ(idsSent(), (std::vector<u32>{0, 1}));
    EXPECT_EQ(kvDmaExecute->currentId, 3); // the bad task's transfer completed like the others
}

TEST_F(HalTest, TaskOnAChannelWithoutCompletionIsRefused) {
#ifdef NDEBUG
    // Without assertions the task is refused with a message and the list stays as it was.
    kvEngineBeginFrame();
    const s32 before = kvDmaBuild->numTasks;
    const std::string out = consoleOf([] { kvDmaAddDmaTask(chain(0), 0, 1); });
    EXPECT_NE(out.find("no completion on DMA channel 0"), std::string::npos) << out;
    EXPECT_EQ(kvDmaBuild->numTasks, before);
#else
    // The death test runs the call in a child process, so the abort does not end this one.
    EXPECT_DEATH(kvDmaAddDmaTask(chain(0), 0, 1), "Assertion failed: chan == 1 \\|\\| chan == 2");
#endif
}

} // namespace
