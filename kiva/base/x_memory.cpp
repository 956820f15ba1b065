#include "base/x_memory.h"

#include "base/x_memmap.h"
#include "base/x_printf.h"
#include "base/x_stdio.h"

#include <cstdint>

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/asan_interface.h>
// The heap walks headers that may be poisoned (red zones): its own code is not instrumented.
#define KV_HEAP_CODE __attribute__((no_sanitize_address))
#else
#define KV_HEAP_CODE
#endif

namespace {

// Red zones (x_HeapSetRedZones): every allocated block gets kRedZone spare bytes after its user area;
// under the address sanitizer the header in front and everything after the user bytes are poisoned.
constexpr s32 kRedZone = 32;
bool g_redZones = false;
bool g_poisoned = false; // some block was poisoned since the arena was last cleared

KV_HEAP_CODE void poison(u32 at, u32 bytes) {
#if defined(__SANITIZE_ADDRESS__)
    ASAN_POISON_MEMORY_REGION(reinterpret_cast<void*>(static_cast<uintptr_t>(at)), bytes);
    g_poisoned = true;
#else
    (void)at, (void)bytes;
#endif
}
KV_HEAP_CODE void unpoison(u32 at, u32 bytes) {
#if defined(__SANITIZE_ADDRESS__)
    if (g_poisoned) ASAN_UNPOISON_MEMORY_REGION(reinterpret_cast<void*>(static_cast<uintptr_t>(at)), bytes);
#else
    (void)at, (void)bytes;
#endif
}

// A list node: the first two words of a header, or a head/tail sentinel.
struct Link {
    u32 Next, Prev;
};

// Free blocks of 64 KiB and more are filed in their size class. Smaller ones are filed by exact size
// (a refinement of their class): the smallest fitting size is then the first non-empty bin at or above
// the request, found through two bitmap levels, and the head of a bin is the block of that size filed
// last, which is the one the class scan would meet first. Same choice, no scan.
constexpr s32 kExactLimit = 65536;
constexpr s32 kBins = kExactLimit / 16;
Link FreeHead[X_HEAP_NUM_CLASSES], FreeTail[X_HEAP_NUM_CLASSES];
Link g_binHead[kBins], g_binTail[kBins];
u64 g_binBits[kBins / 64]; // bit i: bin i holds a block
u64 g_binWords;            // bit w: g_binBits[w] is not zero
Link HeapHead[X_HEAP_NUM_INDEXES], HeapTail[X_HEAP_NUM_INDEXES];
u32 GlobalHead = 0; // lowest block in address order
s32 MinUsefulBlockSize = 32;
// End of the arena (its console address plus its length). The console's value is the top of main memory,
// 0x02000000; on the host the arena is a fixed low mapping and this is where it ends.
u32 memoryTop = 0;
bool g_ready = false;  // the lists are set up: x_DonateBlock and x_fn_malloc work
bool g_heapUp = false; // x_MemoryInit has donated the arena

// Heap addresses are console addresses by construction; following them needs no check.
inline X_BLOCK_HEADER* H(u32 a) { return reinterpret_cast<X_BLOCK_HEADER*>(static_cast<uintptr_t>(a)); }
inline Link* L(u32 a) { return reinterpret_cast<Link*>(static_cast<uintptr_t>(a)); }
inline u32 A(const void* p) { return static_cast<u32>(reinterpret_cast<uintptr_t>(p)); }

KV_HEAP_CODE void listInit(Link* head, Link* tail) {
    head->Next = A(tail);
    head->Prev = 0;
    tail->Next = 0;
    tail->Prev = A(head);
}

KV_HEAP_CODE void listPushHead(Link* head, u32 node) {
    Link* n = L(node);
    n->Next = head->Next;
    n->Prev = A(head);
    L(head->Next)->Prev = node;
    head->Next = node;
}

KV_HEAP_CODE void listRemove(u32 node) {
    Link* n = L(node);
    L(n->Prev)->Next = n->Next;
    L(n->Next)->Prev = n->Prev;
}

KV_HEAP_CODE void fileFree(u32 b) {
    const s32 size = H(b)->BSize;
    if (size >= kExactLimit) {
        listPushHead(&FreeHead[CompFreeHash(size)], b);
        return;
    }
    const s32 bin = size >> 4;
    listPushHead(&g_binHead[bin], b);
    g_binBits[bin >> 6] |= 1ull << (bin & 63);
    g_binWords |= 1ull << (bin >> 6);
}

// Takes a free block off its list; its BSize must still be the one it was filed with.
KV_HEAP_CODE void unfileFree(u32 b) {
    listRemove(b);
    const s32 size = H(b)->BSize;
    if (size >= kExactLimit) return;
    const s32 bin = size >> 4;
    if (g_binHead[bin].Next != A(&g_binTail[bin])) return;
    g_binBits[bin >> 6] &= ~(1ull << (bin & 63));
    if (!g_binBits[bin >> 6]) g_binWords &= ~(1ull << (bin >> 6));
}

// First non-empty bin at or above `from`, or -1.
KV_HEAP_CODE s32 firstBinFrom(s32 from) {
    s32 w = from >> 6;
    u64 bits = g_binBits[w] & (~0ull << (from & 63));
    if (bits) return (w << 6) + __builtin_ctzll(bits);
    if (w == kBins / 64 - 1) return -1;
    const u64 words = g_binWords & (~0ull << (w + 1));
    if (!words) return -1;
    w = __builtin_ctzll(words);
    return (w << 6) + __builtin_ctzll(g_binBits[w]);
}

// Points the address neighbours of a header that now lives at `at` back at it.
KV_HEAP_CODE void relinkAddress(u32 at) {
    X_BLOCK_HEADER* h = H(at);
    if (h->AddrPrev)
        H(h->AddrPrev)->AddrNext = at;
    else
        GlobalHead = at;
    if (h->AddrNext) H(h->AddrNext)->AddrPrev = at;
}

KV_HEAP_CODE void writeFreeHeader(u32 at, s32 bsize) {
    X_BLOCK_HEADER* h = H(at);
    h->ListNext = h->ListPrev = 0;
    h->AddrNext = h->AddrPrev = 0;
    h->BlockStart = at;
    h->BSize = bsize;
    h->USize = 0;
    h->State = X_BLOCK_FREE;
    h->HeapIndex = 0;
}

// b is free and not yet filed. Returns the merged block, still unfiled.
KV_HEAP_CODE u32 MergeNeighboringFrees(u32 b) {
    X_BLOCK_HEADER* h = H(b);
    if (h->AddrPrev) {
        X_BLOCK_HEADER* p = H(h->AddrPrev);
        if (p->State == X_BLOCK_FREE && p->BlockStart + static_cast<u32>(p->BSize) == h->BlockStart) {
            unfileFree(h->AddrPrev);
            p->BSize += h->BSize;
            p->AddrNext = h->AddrNext;
            if (h->AddrNext) H(h->AddrNext)->AddrPrev = h->AddrPrev;
            b = h->AddrPrev;
            h = p;
        }
    }
    if (h->AddrNext) {
        X_BLOCK_HEADER* n = H(h->AddrNext);
        if (n->State == X_BLOCK_FREE && h->BlockStart + static_cast<u32>(h->BSize) == n->BlockStart) {
            unfileFree(h->AddrNext);
            h->BSize += n->BSize;
            h->AddrNext = n->AddrNext;
            if (n->AddrNext) H(n->AddrNext)->AddrPrev = b;
        }
    }
    return b;
}

// Best fit: the smallest fitting block, the first visited among equals (nearest the head of the lowest
// class). Classes are ordered by size, so the first class holding a fit holds the winner, and a block of
// exactly r + 32 bytes cannot be beaten.
KV_HEAP_CODE u32 FindAlignedMemory(s64 r, u32* userOut) {
    const s64 need = r + X_HEAP_HEADER_SIZE;
    if (need < kExactLimit) {
        const s32 bin = firstBinFrom(static_cast<s32>(need >> 4));
        if (bin >= 0) {
            const u32 b = g_binHead[bin].Next;
            *userOut = b + X_HEAP_HEADER_SIZE; // free headers are 16-aligned: no front gap
            return b;
        }
    }
    u32 best = 0, bestUser = 0;
    s32 bestSize = 0;
    const s32 startClass = CompFreeHash(static_cast<s32>(need < kExactLimit ? kExactLimit : need));
    for (s32 c = startClass; c < X_HEAP_NUM_CLASSES && !best; ++c) {
        const u32 tail = A(&FreeTail[c]);
        for (u32 b = FreeHead[c].Next; b != tail; b = L(b)->Next) {
            const X_BLOCK_HEADER* h = H(b);
            if (static_cast<s64>(h->BSize) - X_HEAP_HEADER_SIZE < r) continue;
            const u32 u = (b + X_HEAP_HEADER_SIZE + 15) & ~15u;
            if (static_cast<s64>(u) + r > static_cast<s64>(h->BlockStart) + h->BSize) continue;
            if (!best || h->BSize < bestSize) {
                best = b;
                bestUser = u;
                bestSize = h->BSize;
                if (bestSize == need) break;
            }
        }
    }
    *userOut = bestUser;
    return best;
}

KV_HEAP_CODE u32 AllocateBlock(u32 block, u32 u, s32 size, s32 r, u16 heapIndex) {
    unfileFree(block);
    const X_BLOCK_HEADER old = *H(block);
    const u32 at = u - X_HEAP_HEADER_SIZE;
    X_BLOCK_HEADER* h = H(at);
    *h = old;
    relinkAddress(at);
    h->USize = size;
    h->State = X_BLOCK_USED;
    h->HeapIndex = heapIndex;
    listPushHead(&HeapHead[heapIndex], at);

    const u32 front = at - old.BlockStart;
    if (static_cast<s32>(front) >= MinUsefulBlockSize) {
        writeFreeHeader(old.BlockStart, static_cast<s32>(front));
        X_BLOCK_HEADER* f = H(old.BlockStart);
        f->AddrPrev = h->AddrPrev;
        f->AddrNext = at;
        h->AddrPrev = old.BlockStart;
        relinkAddress(old.BlockStart);
        h->BlockStart = at;
        h->BSize -= static_cast<s32>(front);
        fileFree(old.BlockStart);
    }
    const u32 rearAt = u + static_cast<u32>(r);
    const s32 rear = static_cast<s32>(old.BlockStart + static_cast<u32>(old.BSize) - rearAt);
    if (rear >= MinUsefulBlockSize) {
        writeFreeHeader(rearAt, rear);
        X_BLOCK_HEADER* t = H(rearAt);
        t->AddrPrev = at;
        t->AddrNext = h->AddrNext;
        if (h->AddrNext) H(h->AddrNext)->AddrPrev = rearAt;
        h->AddrNext = rearAt;
        h->BSize -= rear;
        fileFree(rearAt);
    }
    return u;
}

KV_HEAP_CODE void FreeBlock(u32 at) {
    X_BLOCK_HEADER* h = H(at);
    h->State = X_BLOCK_FREE;
    listRemove(at);
    const X_BLOCK_HEADER old = *h;
    writeFreeHeader(old.BlockStart, old.BSize);
    X_BLOCK_HEADER* f = H(old.BlockStart);
    f->AddrNext = old.AddrNext;
    f->AddrPrev = old.AddrPrev;
    relinkAddress(old.BlockStart);
    fileFree(MergeNeighboringFrees(old.BlockStart));
}

KV_HEAP_CODE inline bool isZeroSizeSentinel(const void* p) {
    return reinterpret_cast<uintptr_t>(p) == X_ZERO_SIZE_SENTINEL;
}

} // namespace

KV_HEAP_CODE s32 CompFreeHash(s32 s) {
    s32 c = 0;
    s >>= 1;
    while (s > 0 && c < X_HEAP_NUM_CLASSES - 1) {
        ++c;
        s >>= 1;
    }
    return c;
}

static u32 g_generation;
u32 x_MemoryGeneration() { return g_generation; }

KV_HEAP_CODE void x_MemoryInit() {
    ++g_generation;
    for (s32 c = 0; c < X_HEAP_NUM_CLASSES; ++c) listInit(&FreeHead[c], &FreeTail[c]);
    for (s32 i = 0; i < kBins; ++i) listInit(&g_binHead[i], &g_binTail[i]);
    for (u64& w : g_binBits) w = 0;
    g_binWords = 0;
    for (s32 i = 0; i < X_HEAP_NUM_INDEXES; ++i) listInit(&HeapHead[i], &HeapTail[i]);
    GlobalHead = 0;
    MinUsefulBlockSize = 32;
    g_ready = true;
    if (ee::memoryReady()) unpoison(ee_addr(ee::arenaBase()), static_cast<u32>(ee::arenaSize()));
    g_poisoned = false;
    // On the host the arena is the fixed low mapping of console memory rather than the console's
    // "everything above the program image" formula.
    if (!ee::memoryReady()) ee::memoryInit();
    memoryTop = ee_addr(ee::arenaBase()) + ee::arenaSize();
    x_DonateBlock(ee::arenaBase(), static_cast<s32>(memoryTop - ee_addr(ee::arenaBase())));
    g_heapUp = true;
}

bool x_MemoryReady() { return g_heapUp; }

KV_HEAP_CODE bool x_InHeap(const void* p) {
    if (!g_heapUp) return false;
    const uintptr_t a = reinterpret_cast<uintptr_t>(p);
    return a >= reinterpret_cast<uintptr_t>(ee::arenaBase()) && a < memoryTop;
}

KV_HEAP_CODE void x_DonateBlock(void* p, s32 n) {
    if (!g_ready || n <= 0) return;
    const u32 start = (ee_addr(p) + 15) & ~15u;
    const u32 end = (ee_addr(p) + static_cast<u32>(n)) & ~15u;
    if (end <= start) return;
    const s32 len = static_cast<s32>(end - start);
    if (len < 1024 || len < MinUsefulBlockSize) return;
    writeFreeHeader(start, len);
    X_BLOCK_HEADER* h = H(start);
    if (!GlobalHead || start < GlobalHead) {
        h->AddrNext = GlobalHead;
        if (GlobalHead) H(GlobalHead)->AddrPrev = start;
        GlobalHead = start;
    } else {
        u32 b = GlobalHead;
        while (H(b)->AddrNext && H(b)->AddrNext < start) b = H(b)->AddrNext;
        h->AddrPrev = b;
        h->AddrNext = H(b)->AddrNext;
        if (h->AddrNext) H(h->AddrNext)->AddrPrev = start;
        H(b)->AddrNext = start;
    }
    fileFree(MergeNeighboringFrees(start));
}

KV_HEAP_CODE void* x_fn_malloc(s32 size, const char*, s32) {
    if (size == 0) return reinterpret_cast<void*>(static_cast<uintptr_t>(X_ZERO_SIZE_SENTINEL));
    if (size < 0) {
        // Sizes come from file data; a negative one would pass the signed fit test and wreck the heap.
        x_printf("x_fn_malloc: refused a request of %d bytes\n", size);
        return nullptr;
    }
    const s64 r = ((static_cast<s64>(size) + 15) & ~static_cast<s64>(15)) + (g_redZones ? kRedZone : 0);
    u32 u = 0;
    // Requests whose block would not fit a 32-bit size (2^31 - 48 bytes and up) find no block.
    const u32 block = (g_ready && r + X_HEAP_HEADER_SIZE <= INT32_MAX) ? FindAlignedMemory(r, &u) : 0;
    if (!block) {
        x_DumpHeapInfo("memfail.txt");
        return nullptr;
    }
    AllocateBlock(block, u, size, static_cast<s32>(r), 0);
    if (g_redZones) {
        const X_BLOCK_HEADER* h = H(u - X_HEAP_HEADER_SIZE);
        const u32 end = h->BlockStart + static_cast<u32>(h->BSize);
        poison(u - X_HEAP_HEADER_SIZE, X_HEAP_HEADER_SIZE);
        poison(u + static_cast<u32>(size), end - u - static_cast<u32>(size));
    }
    return reinterpret_cast<void*>(static_cast<uintptr_t>(u));
}

KV_HEAP_CODE void x_free(void* p) {
    if (!p || isZeroSizeSentinel(p)) return;
    const X_BLOCK_HEADER* h = H(ee_addr(p) - X_HEAP_HEADER_SIZE);
    unpoison(h->BlockStart, static_cast<u32>(h->BSize));
    FreeBlock(ee_addr(p) - X_HEAP_HEADER_SIZE);
}

KV_HEAP_CODE s32 x_HeapSetRedZones(s32 on) {
    const s32 was = g_redZones ? 1 : 0;
    g_redZones = on != 0;
    return was;
}

KV_HEAP_CODE s32 x_TotalMemory() {
    s32 sum = 0;
    for (u32 b = GlobalHead; b; b = H(b)->AddrNext) {
        if (H(b)->State == X_BLOCK_USED) sum += H(b)->BSize;
    }
    return sum;
}

KV_HEAP_CODE s32 x_TotalMemoryFree() {
    s32 sum = 0;
    for (u32 b = GlobalHead; b; b = H(b)->AddrNext) {
        if (H(b)->State == X_BLOCK_FREE) sum += H(b)->BSize;
    }
    return sum;
}

KV_HEAP_CODE s32 x_LargestBlockFree() {
    u32 largest = 0;
    for (u32 b = GlobalHead; b; b = H(b)->AddrNext) {
        const X_BLOCK_HEADER* h = H(b);
        if (h->State == X_BLOCK_FREE && static_cast<u32>(h->BSize) > largest)
            largest = static_cast<u32>(h->BSize);
    }
    return static_cast<s32>(largest);
}

const X_BLOCK_HEADER* x_HeapHeader(const void* p) { return H(ee_addr(p) - X_HEAP_HEADER_SIZE); }

KV_HEAP_CODE s32 x_HeapUserSize(const void* p) { return x_HeapHeader(p)->USize; }

KV_HEAP_CODE void x_DumpHeapInfo(const char* fileName) {
    X_FILE* f = x_fopen(fileName, "wt");
    if (!f) return;
    static const char kRule[] =
        "---------------------------------------------------------------------------------------------\n";
    static_assert(sizeof kRule == 93 + 2);
    x_fprintf(f, "\n");
    x_fprintf(f, "B: Break   F: Front waste   R: Rear waste   HI: Heap Index\n");
    x_fprintf(f, "%s", kRule);
    x_fprintf(f, "\n");
    x_fprintf(f, "Total Allocated Memory : %d \n", x_TotalMemory());
    x_fprintf(f, "Total Free Memory      : %d \n", x_TotalMemoryFree());
    x_fprintf(f, "\n");
    x_fprintf(f, "                       /----------------------------------\\\n");
    x_fprintf(f, "                       |       BLOCKS IN GLOBAL HEAP      |\n");
    x_fprintf(f, "%s", kRule);
    x_fprintf(f, "BFR |  Address   |  BSize  |  USize  |  State   | HI | SeqNum | LNum | FileName\n");
    x_fprintf(f, "%s", kRule);
    u32 prevEnd = 0;
    for (u32 b = GlobalHead; b; b = H(b)->AddrNext) {
        const X_BLOCK_HEADER* h = H(b);
        x_fprintf(f, h->BlockStart != prevEnd ? "B" : ".");
        if (h->State == X_BLOCK_FREE) {
            x_fprintf(f, ".. |");
        } else {
            const u32 used = b + X_HEAP_HEADER_SIZE + ((static_cast<u32>(h->USize) + 15) & ~15u);
            x_fprintf(f, h->BlockStart != b ? "F" : ".");
            x_fprintf(f, h->BlockStart + static_cast<u32>(h->BSize) != used ? "R |" : ". |");
        }
        x_fprintf(f, " 0x%8.8X | %7d | %7d |", h->BlockStart, h->BSize, h->USize);
        if (h->State == X_BLOCK_FREE)
            x_fprintf(f, " FFFFFFFF | %2d |", CompFreeHash(h->BSize));
        else
            x_fprintf(f, " AAAAAAAA | %2d |", h->HeapIndex);
        x_fprintf(f, "\n");
        prevEnd = h->BlockStart + static_cast<u32>(h->BSize);
    }
    x_fprintf(f, "%s", kRule);
    x_fclose(f);
}
