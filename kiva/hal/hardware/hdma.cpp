#include "hal/hardware/hdma.h"

#include "base/x_clock.h"
#include "base/x_debug.h"
#include "base/x_printf.h"
#include "base/x_memmap.h"
#include "platform/ee/dmac.h"
#include "platform/ee/kernel.h"
#include "platform/ee/libdma.h"

#include <cstdint>

_kv_dma_tasks kvDmaTaskArray[2];
_kv_dma_tasks* kvDmaBuild = &kvDmaTaskArray[0];
_kv_dma_tasks* volatile kvDmaExecute = &kvDmaTaskArray[1];
sceDmaChan* kvDmaChannels[10];
sceDmaChan* VIF0_DMA;
sceDmaChan* VIF1_DMA;
sceDmaChan* GIF_DMA;
u64 kvDmaBeginCycles, kvDmaEndCycles, kvDmaNumCycles;
u32 kvDmaDroppedTasks;

namespace {
u32 handlerOn = 0;
s32 handlerID[2];

constexpr u32 kChcrTTE = 1u << 6;
constexpr u32 kChcrTIE = 1u << 7;
constexpr u32 kGifModeIMT = 1u << 2;
constexpr u32 kVif1FbrstSTC = 8;
constexpr u32 kStatMaskCh1 = 1u << 17, kStatMaskCh2 = 1u << 18;

// Console address of a chain the caller hands over; the uncached alias is kept as given (the DMA
// controller strips it). A host pointer outside console memory stops the program with a message.
u32 chainAddress(const void* p) {
    uintptr_t v = reinterpret_cast<uintptr_t>(p);
    if (v <= 0xFFFFFFFFu && ee_phys(static_cast<u32>(v)) != v) return static_cast<u32>(v);
    return ee_addr(p);
}

s32 handlerEntry(int channel) { return kvDmaVif1IntHandler(channel); }
} // namespace

s32 kvDmaHardwareInit() {
    sceDevVif0Reset();
    sceDevVu0Reset();
    for (s32 i = 0; i < 10; ++i) kvDmaChannels[i] = sceDmaGetChan(i);
    VIF0_DMA = kvDmaChannels[0];
    VIF1_DMA = kvDmaChannels[1];
    GIF_DMA = kvDmaChannels[2];
    kvDmaTaskArray[0] = _kv_dma_tasks{};
    kvDmaTaskArray[1] = _kv_dma_tasks{};
    kvDmaBuild = &kvDmaTaskArray[0];
    kvDmaExecute = &kvDmaTaskArray[1];
    kvDmaExecute->status = KV_DMA_COMPLETE;
    kvDmaDroppedTasks = 0;
    if (!handlerOn) {
        handlerID[0] = AddDmacHandler(1, handlerEntry, 0);
        EnableDmac(1);
        handlerID[1] = AddDmacHandler(2, handlerEntry, -1);
        EnableDmac(2);
        handlerOn = 1;
    }
    return 1;
}

void kvDmaAddDmaTask(void* dmaAdr, s32 chan, u32 chcr) {
    // Only channels 1 and 2 have the completion handler: a task on another would never finish its list.
    X_ASSERT(chan == 1 || chan == 2);
    if (chan != 1 && chan != 2) {
        x_printf("kvDmaAddDmaTask: no completion on DMA channel %d; task dropped\n", chan);
        return;
    }
    _kv_dma_tasks* list = kvDmaBuild;
    if (list->numTasks >= KV_DMA_MAX_TASKS) {
        if (kvDmaDroppedTasks++ == 0)
            x_printf("kvDmaAddDmaTask: task list full (%d tasks); further tasks of this frame dropped\n",
                     KV_DMA_MAX_TASKS);
        return;
    }
    _kv_dma_task& t = list->dma[list->numTasks];
    t.dmaAdr = chainAddress(dmaAdr);
    t.chcr = chcr;
    t.channel = chan;
    list->numTasks += 1;
}

s32 kvDmaSendVuMicroCode(u32* mcode) {
    kvDmaAddDmaTask(mcode, 1, 1);
    return 1;
}

void kvDmaExecuteTasks() {
    kvDmaBuild->currentId = 0;
    kvDmaBuild->status = KV_DMA_RUNNING;
    _kv_dma_tasks* run = kvDmaBuild;
    kvDmaBuild = kvDmaExecute;
    kvDmaExecute = run;
    FlushCache(0);
    if (run->numTasks > 0) {
        kvDmaBeginCycles = kvClockGetCycles();
        run->lastDmaAdr = run->dma[0].dmaAdr;
        kvDmaStartDmaTransfer(&run->dma[0], run->dma[0].channel);
    } else {
        kvDmaBeginCycles = kvClockGetCycles();
        kvDmaNumCycles = 0;
        run->status = KV_DMA_COMPLETE;
    }
    kvDmaBuild->prevNumTasks = kvDmaBuild->numTasks;
    kvDmaBuild->numTasks = 0;
    kvDmaBuild->status = KV_DMA_BUILDING;
    kvDmaDroppedTasks = 0;
}

s32 kvDmaTasksAreComplete() { return kvDmaExecute->status == KV_DMA_COMPLETE ? 1 : 0; }

f32 kvDmaGetTime() { return static_cast<f32>(kvDmaNumCycles) / kvClockGetCPUClockSpeed(); }

void kvDmaStartDmaTransfer(_kv_dma_task* task, s32 channel) {
    X_ASSERT(channel == 1 || channel == 2);
    if (channel != 1 && channel != 2) {
        x_printf("kvDmaStartDmaTransfer: no completion on DMA channel %d; transfer not started\n", channel);
        return;
    }
    sceDmaChan* ch = kvDmaChannels[channel];
    ch->chcr.value &= ~kChcrTIE;
    // Written only when IMT is clear: with it set, the write would store the value read back.
    const u32 mode = ee::ioRead32(ee::reg::GIF_MODE);
    if (!(mode & kGifModeIMT)) ee::ioWrite32(ee::reg::GIF_MODE, mode | kGifModeIMT);
    if (channel == 1) {
        ch->chcr.value |= kChcrTTE;
    } else {
        ch->chcr.value &= ~kChcrTTE;
        ee::ioWrite32(ee::reg::VIF1_FBRST, kVif1FbrstSTC);
    }
    u32 stat = ee::ioRead32(ee::reg::D_STAT);
    if (!(stat & kStatMaskCh2)) ee::ioWrite32(ee::reg::D_STAT, 0x40004);
    if (!(stat & kStatMaskCh1)) ee::ioWrite32(ee::reg::D_STAT, 0x20002);
    // A bad chain is the DMA controller's to report: it ends the transfer with a message and the usual
    // completion interrupt, so the list goes on with its next task.
    sceDmaSend(ch, host_ptr(task->dmaAdr));
}

s32 kvDmaVif1IntHandler(s32) {
    _kv_dma_tasks* run = kvDmaExecute;
    if (run && run->status == KV_DMA_RUNNING) {
        run->currentId = run->currentId + 1;
        if (run->currentId >= run->numTasks) {
            kvDmaEndCycles = kvClockGetCycles();
            kvDmaNumCycles = kvDmaEndCycles - kvDmaBeginCycles;
            run->status = KV_DMA_COMPLETE;
        } else {
            _kv_dma_task* t = &run->dma[run->currentId];
            run->lastDmaAdr = t->dmaAdr;
            kvDmaStartDmaTransfer(t, t->channel);
        }
    }
    ExitHandler();
    return 1;
}
