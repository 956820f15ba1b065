/*
 * Keeps the I/O processor's memory as one host buffer and hands out blocks of it by first fit. The
 * bookkeeping is a list of runs outside that buffer, created on first use; allocating splits a
 * free run and freeing merges it with its free neighbours.
 */
#include "platform/iop/iopheap.h"
#include "platform/iop/iopheap_control.h"

#include "platform/common/host_alloc.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace iop {
namespace {

// Address-ordered runs covering the heap; adjacent free runs are always merged.
struct Run {
    uint32_t addr;
    uint32_t size;
    bool used;
};

struct Heap {
    uint8_t* mem = nullptr;
    host::vector<Run> runs;
};

Heap& heap() {
    static Heap* h = [] {
        Heap* p = host::make<Heap>();
        p->mem = static_cast<uint8_t*>(std::calloc(kIopMemSize, 1));
        if (!p->mem) {
            std::fprintf(stderr, "iop: cannot allocate the 2 MiB of IOP memory\n");
            std::abort();
        }
        p->runs.push_back(Run{kIopHeapBase, kIopMemSize - kIopHeapBase, false});
        return p;
    }();
    return *h;
}

constexpr uint32_t kAlign = 64; // DMA-friendly, like the IOP heap's own granularity

} // namespace

uint8_t* iopPtr(uint32_t addr, uint32_t size) {
    // Subtracting instead of adding avoids overflow: at 0x1FFFFF one byte is left, so size 2 gives
    // null.
    if (addr > kIopMemSize || size > kIopMemSize - addr) return nullptr;
    return heap().mem + addr;
}

uint32_t iopHeapFree() {
    uint32_t n = 0;
    for (const Run& r : heap().runs)
        if (!r.used) n += r.size;
    return n;
}

} // namespace iop

using iop::heap;

int sceSifInitIopHeap() {
    heap();
    return 0;
}

void* sceSifAllocIopHeap(unsigned int size) {
    if (size == 0 || size > iop::kIopMemSize) return nullptr;
    // Rounds up to a multiple of 64, so 100 becomes 128; the size check above keeps the sum from
    // overflowing.
    uint32_t want = (size + iop::kAlign - 1) & ~(iop::kAlign - 1);
    auto& runs = heap().runs;
    for (size_t i = 0; i < runs.size(); ++i) {
        if (runs[i].used || runs[i].size < want) continue;
        uint32_t addr = runs[i].addr;
        // The rest becomes a free run right behind, computed before the size below is cut.
        if (runs[i].size > want)
            runs.insert(runs.begin() + i + 1, iop::Run{addr + want, runs[i].size - want, false});
        runs[i].size = want;
        runs[i].used = true;
        return reinterpret_cast<void*>(static_cast<uintptr_t>(addr));
    }
    return nullptr;
}

int sceSifFreeIopHeap(void* p) {
    uint32_t addr = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(p));
    auto& runs = heap().runs;
    for (size_t i = 0; i < runs.size(); ++i) {
        if (runs[i].addr != addr) continue;
        if (!runs[i].used) return -1;
        runs[i].used = false;
        // The following run is merged first, as erasing it leaves index i valid for the merge with
        // the previous one.
        if (i + 1 < runs.size() && !runs[i + 1].used) {
            runs[i].size += runs[i + 1].size;
            runs.erase(runs.begin() + i + 1);
        }
        if (i > 0 && !runs[i - 1].used) {
            runs[i - 1].size += runs[i].size;
            runs.erase(runs.begin() + i);
        }
        return 0;
    }
    // Reached for null and for addresses inside a block, as only the start of a run matches.
    return -1;
}
