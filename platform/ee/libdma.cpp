#include "platform/ee/libdma.h"
#include "platform/ee/dmac_control.h"

#include "platform/ee/ee_memory.h"
#include "platform/ee/ee_pump.h"

sceDmaChan* sceDmaGetChan(int n) { return ee::dmac::channel(n); }

namespace {
// Channel number of a register block, or -1. The ten blocks lie in one array, channel 0's first.
int channelOf(const sceDmaChan* d) {
    const auto at = reinterpret_cast<uintptr_t>(d) - reinterpret_cast<uintptr_t>(ee::dmac::channel(0));
    const uintptr_t ch = at / sizeof(sceDmaChan);
    return ch < 10 && ee::dmac::channel(int(ch)) == d ? int(ch) : -1;
}

// A console address as the DMA controller's address registers hold it.
uint32_t dmacAddress(uint32_t a) {
    a = ee_phys(a);
    return a >= ee::kScratchpadBase ? 0x80000000u | (a & 0x3FF0u) : a; // the DMAC's scratchpad form
}

bool checkedAddress(const void* p, uint32_t bytes, uint32_t* out) {
    if (!ee::isConsoleAddress(p)) {
        ee::dmac::fault("DMAC: %p is not a console address; transfer not started", p);
        return false;
    }
    uint32_t a = ee_addr(p);
    if (!ee::isMappedConsoleRange(a, bytes)) {
        ee::dmac::fault("DMAC: 0x%08X lies outside console memory; transfer not started", a);
        return false;
    }
    *out = dmacAddress(a);
    return true;
}
} // namespace

int sceDmaSend(sceDmaChan* d, const void* tag) {
    int ch = channelOf(d);
    if (ch < 0) return -1;
    if (!ee::isConsoleAddress(tag)) {
        ee::dmac::fault("DMAC: %p is not a console address; transfer not started", tag);
        return -1;
    }
    // A tag at an unmapped console address is the chain walker's to meet: the transfer stops there with
    // its message and ends as usual (D_STAT bit, completion interrupt), as any bad chain does.
    d->tadr = dmacAddress(ee_addr(tag));
    d->qwc = 0;
    d->chcr.DIR = 1;
    d->chcr.MOD = 1;
    d->chcr.ASP = 0;
    ee::dmac::start(ch);
    return 0;
}

int sceDmaSendN(sceDmaChan* d, const void* addr, int qwc) {
    int ch = channelOf(d);
    uint32_t a;
    if (ch < 0 || qwc < 0 || qwc > 0xFFFF || !checkedAddress(addr, uint32_t(qwc) * 16, &a)) return -1;
    d->madr = a;
    d->qwc = static_cast<uint32_t>(qwc);
    d->chcr.DIR = 1;
    d->chcr.MOD = 0;
    ee::dmac::start(ch);
    return 0;
}

int sceDmaSync(sceDmaChan* d, int, int) {
    if (channelOf(d) < 0) return -1;
    ee::pumpDue(); // transfers are synchronous: only the completion interrupt can be pending
    return d->chcr.STR ? 1 : 0;
}

int sceDmaReset(int mode) {
    ee::dmac::reset(mode != 0);
    return 0;
}

int sceDevVif0Reset() { return 0; }
int sceDevVu0Reset() { return 0; }

int sceDevGifPutImtMode(int enable) {
    uint32_t m = ee::ioRead32(ee::reg::GIF_MODE);
    ee::ioWrite32(ee::reg::GIF_MODE, enable ? (m | 4u) : (m & ~4u));
    return (m >> 2) & 1;
}
