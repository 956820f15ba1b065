// The DMA task queue: every chain the engine sends to VU1 and the GS during a frame is one task of the
// build list. At begin-frame the lists swap and the finished list runs on its own, one task at a time in
// the order added: the main thread starts the first transfer, the completion handler each next one.
// Handlers run from the pump on the host, so the list is walked iteratively, never recursively.
#pragma once
#include "base/x_types.h"

struct sceDmaChan;

// One queued chain. Addresses are 32-bit console addresses.
struct _kv_dma_task {
    u32 startTime; // not used
    u32 endTime;   // not used
    u32 dmaAdr;    // first DMA tag of the chain (quadword aligned)
    u32 id;        // not used
    u32 chcr;      // the caller's channel-control value; recorded, not applied
    s32 channel;   // 1 VIF1, 2 GIF
};

constexpr s32 KV_DMA_MAX_TASKS = 4096;

enum { KV_DMA_BUILDING = 0, KV_DMA_RUNNING = 1, KV_DMA_COMPLETE = 2 };

struct _kv_dma_tasks {
    _kv_dma_task dma[KV_DMA_MAX_TASKS];
    s32 numTasks;
    s32 prevNumTasks;       // the count of the list's previous use (statistics)
    volatile s32 currentId; // index of the task being transferred
    volatile s32 status;    // KV_DMA_BUILDING, KV_DMA_RUNNING or KV_DMA_COMPLETE
    u32 lastDmaAdr;         // dmaAdr of the task being transferred
};

extern _kv_dma_tasks kvDmaTaskArray[2];
extern _kv_dma_tasks* kvDmaBuild;            // appended to on the main thread
extern _kv_dma_tasks* volatile kvDmaExecute; // owned by the completion handler while running
extern sceDmaChan* kvDmaChannels[10];
extern sceDmaChan* VIF0_DMA;
extern sceDmaChan* VIF1_DMA;
extern sceDmaChan* GIF_DMA;
extern u64 kvDmaBeginCycles, kvDmaEndCycles, kvDmaNumCycles;
extern u32 kvDmaDroppedTasks; // tasks refused this frame because the build list was full

s32 kvDmaHardwareInit(); // resets both lists (the executing one complete); installs the handler once
// Appends {dmaAdr, chan, chcr} to the build list. A full list (4096 tasks) drops the task with one console
// message per frame: the chain is not sent. chan must be 1 or 2 (the channels with the completion
// handler); another is the caller's fault (asserted in debug builds; dropped with a message).
void kvDmaAddDmaTask(void* dmaAdr, s32 chan, u32 chcr);
s32 kvDmaSendVuMicroCode(u32* mcode); // a ready VU1 program chain as a channel-1 task; returns 1
void kvDmaExecuteTasks();             // begin-frame only: swap the lists and start the finished one
s32 kvDmaTasksAreComplete();          // 1 when the running list is complete
f32 kvDmaGetTime();                   // seconds the last completed list took
void kvDmaStartDmaTransfer(_kv_dma_task* task, s32 channel);
s32 kvDmaVif1IntHandler(s32 channel); // DMA completion, channels 1 and 2
